#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace editor_test
{
// An ARGB image of the given size, filled with one colour, to draw into.
juce::Image blankImage (int width, int height, juce::Colour fill = juce::Colours::white);

// Saves the image as <build folder>/snapshots/<name>.png for a person to look at.
void saveSnapshot (const juce::Image& image, const juce::String& name);

// The pixel at (x, y) as 0xAARRGGBB.
std::uint32_t argbAt (const juce::Image& image, int x, int y);

// True when the pixel is within `tolerance` of `expected` on every channel.
::testing::AssertionResult pixelNear (const juce::Image& image, int x, int y, juce::Colour expected, int tolerance = 2);

// One element of a path as juce::Path::Iterator reports it, with its first point.
struct PathElement
{
    juce::Path::Iterator::PathElementType type;
    float x, y;

    bool operator== (const PathElement& other) const { return type == other.type && x == other.x && y == other.y; }
};

void PrintTo (const PathElement& element, std::ostream* os);

std::vector<PathElement> elementsOf (const juce::Path& path);

// Runs the message loop for about `milliseconds`, so timers and async updates happen.
void pumpMessages (int milliseconds);
} // namespace editor_test
