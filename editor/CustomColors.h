#pragma once

#include <juce_graphics/juce_graphics.h>

// The editor's palette. Namespace-scope constants have internal linkage, so every file that
// includes this header builds its own copies and never waits on another file's initialisation.
namespace CustomColors
{
const juce::Colour red = juce::Colour::fromString ("FFef3d59");
const juce::Colour orange = juce::Colour::fromString ("FFe17a47");
const juce::Colour yellow = juce::Colour::fromString ("FFEFC958");
const juce::Colour green = juce::Colour::fromString ("FF4AB19D");
const juce::Colour blue = juce::Colour::fromString ("FF344E5C");
// Translucent, unlike juce::Colours::black.
const juce::Colour black = juce::Colour::fromString ("88000000");

// green, yellow, orange, red over 0..1; NaN gives black.
juce::Colour getGradient (float value);

// yellow, orange, red over 0..1.
juce::Colour getGradientWithoutGreen (float value);
} // namespace CustomColors
