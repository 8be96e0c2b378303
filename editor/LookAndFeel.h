#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The editor's looks. None holds state, so one instance can draw any number of controls.

// Draws nothing: its sliders are invisible drag areas over pictures the editor paints itself.
class EmptyLookAndFeel : public juce::LookAndFeel_V4
{
public:
    ~EmptyLookAndFeel() override = default;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;
};

// Every toggle button of the editor: a rounded box with its label in italic serif.
class OtherLookAndFeel : public juce::LookAndFeel_V4
{
public:
    ~OtherLookAndFeel() override = default;
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool shouldDrawButtonAsHighlighted,
                           bool shouldDrawButtonAsDown) override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;
};

// Six vertical lines fanning left below the ratio 1.0 and right above it.
class RatioLookAndFeel : public juce::LookAndFeel_V4
{
public:
    ~RatioLookAndFeel() override = default;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;
};

// A peak of two curves whose apex rises with the value.
class ResonanceLookAndFeel : public juce::LookAndFeel_V4
{
public:
    ~ResonanceLookAndFeel() override = default;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;
};

// An upright bar turning clockwise as the value rises.
class AttackLookAndFeel : public juce::LookAndFeel_V4
{
public:
    ~AttackLookAndFeel() override = default;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;
};

// The attack bar, turning anticlockwise.
class DecayLookAndFeel : public juce::LookAndFeel_V4
{
public:
    ~DecayLookAndFeel() override = default;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;
};

// A short pill that slides to the right and turns over as the value rises.
class DryWetLookAndFeel : public juce::LookAndFeel_V4
{
public:
    ~DryWetLookAndFeel() override = default;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;
};
