/*
 * Converts the integer end points to float and starts a fresh sub-path for every segment.
 */
#include "GraphicTools.h"

namespace GraphicTools
{
void addLine (juce::Path& path, int x1, int y1, int x2, int y2)
{
    path.startNewSubPath (static_cast<float> (x1), static_cast<float> (y1));
    path.lineTo (static_cast<float> (x2), static_cast<float> (y2));
}
} // namespace GraphicTools
