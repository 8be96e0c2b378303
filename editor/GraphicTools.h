#pragma once

#include <juce_graphics/juce_graphics.h>

namespace GraphicTools
{
// Adds a separate open segment from (x1, y1) to (x2, y2); earlier sub-paths stay as they are.
void addLine (juce::Path& path, int x1, int y1, int x2, int y2);
} // namespace GraphicTools
