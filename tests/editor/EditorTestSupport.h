#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <cstdint>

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

// Runs the message loop for about `milliseconds`, so timers and async updates happen.
void pumpMessages (int milliseconds);
} // namespace editor_test
