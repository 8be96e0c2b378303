/*
 * Helpers shared by the editor tests: images filled with one colour to draw into, PNG snapshots
 * written under the QUARIMEL_SNAPSHOT_DIR folder, pixel checks with a per-channel tolerance, a
 * path flattened into its elements with a gtest printer, and a message loop pumped one queued
 * message at a time until a deadline. No function keeps state between calls.
 */
#include "EditorTestSupport.h"

#include <cstdlib>

namespace juce
{
// The message loop's single step on Linux. The plug-in's JUCE is built without modal loops, so
// MessageManager::runDispatchLoopUntil is not there to call.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace editor_test
{
juce::Image blankImage (int width, int height, juce::Colour fill)
{
    // The true argument clears the image to transparent black first, so a translucent fill ends up
    // blended over nothing rather than over leftover memory.
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    g.fillAll (fill);
    return image;
}

void saveSnapshot (const juce::Image& image, const juce::String& name)
{
    const juce::File folder (QUARIMEL_SNAPSHOT_DIR);
    folder.createDirectory();
    const auto file = folder.getChildFile (name + ".png");
    // JUCE's FileOutputStream writes after the end of an existing file, so the old snapshot is
    // deleted first to keep each PNG a single image.
    file.deleteFile();

    juce::FileOutputStream stream (file);
    // An ASSERT in a void helper returns only from this function; the calling test is marked
    // failed but keeps running.
    ASSERT_TRUE (stream.openedOk()) << file.getFullPathName();
    juce::PNGImageFormat png;
    ASSERT_TRUE (png.writeImageToStream (image, stream));
}

std::uint32_t argbAt (const juce::Image& image, int x, int y)
{
    return image.getPixelAt (x, y).getARGB();
}

::testing::AssertionResult pixelNear (const juce::Image& image, int x, int y, juce::Colour expected, int tolerance)
{
    const auto actual = image.getPixelAt (x, y);
    // The tolerance is inclusive: with the default 2, a red of 100 against an expected 102 passes
    // and 103 fails.
    const auto close = [tolerance] (int a, int b) { return std::abs (a - b) <= tolerance; };

    if (close (actual.getAlpha(), expected.getAlpha()) && close (actual.getRed(), expected.getRed())
        && close (actual.getGreen(), expected.getGreen()) && close (actual.getBlue(), expected.getBlue()))
        return ::testing::AssertionSuccess();

    return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is " << actual.toDisplayString (true)
                                         << ", expected " << expected.toDisplayString (true);
}

void PrintTo (const PathElement& element, std::ostream* os)
{
    // The names are indexed by Path::Iterator's element type, in its order: start, line,
    // quadratic, cubic, close.
    static const char* const names[] { "start", "line", "quadratic", "cubic", "close" };
    *os << names[element.type] << " (" << element.x << ", " << element.y << ")";
}

std::vector<PathElement> elementsOf (const juce::Path& path)
{
    std::vector<PathElement> elements;

    // Only the first point of each element is kept, so the control points of curves are dropped.
    for (juce::Path::Iterator it (path); it.next();)
        elements.push_back ({ it.elementType, it.x1, it.y1 });

    return elements;
}

void pumpMessages (int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;

    // When nothing is queued the call returns false at once, and the loop sleeps a millisecond
    // instead of spinning; one long message can carry it past the deadline.
    while (juce::Time::getMillisecondCounter() < end)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
}
} // namespace editor_test
