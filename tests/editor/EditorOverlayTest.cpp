#include "EditorTestSupport.h"

#include "CustomColors.h"
#include "PluginEditor.h"
#include "PluginProcessor.h"
#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

using namespace editor_test;
using quarimel_test::setParameter;

namespace
{
// The window as the host shows it.
juce::Image renderWindow (QuarimelAudioProcessorEditor& editor)
{
    return editor.createComponentSnapshot (editor.getLocalBounds());
}

::testing::AssertionResult samePixels (const juce::Image& actual, const juce::Image& expected)
{
    if (actual.getBounds() != expected.getBounds())
        return ::testing::AssertionFailure() << "sizes differ";

    int differing = 0;
    juce::Point<int> first;

    for (int y = 0; y < actual.getHeight(); ++y)
        for (int x = 0; x < actual.getWidth(); ++x)
            if (actual.getPixelAt (x, y) != expected.getPixelAt (x, y) && differing++ == 0)
                first = { x, y };

    if (differing == 0)
        return ::testing::AssertionSuccess();

    return ::testing::AssertionFailure() << differing << " pixels differ, the first at (" << first.x << ", " << first.y << ")";
}

// Pixels of the logo's colour within the rectangle.
int logoPixelsIn (const juce::Image& image, juce::Rectangle<int> area)
{
    int count = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (pixelNear (image, x, y, juce::Colour (0xff46b29e), 3))
                ++count;

    return count;
}

// What a colour drawn over the green panel with the palette's translucent black looks like.
juce::Colour trackOverGreen()
{
    return CustomColors::green.overlaidWith (CustomColors::black);
}

class EditorOverlay : public ::testing::Test
{
protected:
    QuarimelAudioProcessor processor;
};
} // namespace

TEST (FrequencyAxis, PlacesFrequenciesOnTheCompressedAxis)
{
    const struct
    {
        float frequency;
        int x;
    } cases[] {
        { 20.0f, 28 }, { 100.0f, 77 }, { 500.0f, 113 }, { 1000.0f, 133 }, { 5000.0f, 200 },
        { 10000.0f, 240 }, { 14990.0f, 268 }, { 15000.0f, 268 }, { 15804.264f, 271 },
        // Below the axis (never produced by the bank) and NaN stay at its start.
        { 19.0f, 28 }, { -5.0f, 28 }, { std::numeric_limits<float>::quiet_NaN(), 28 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (QuarimelAudioProcessorEditor::frequencyPosition (c.frequency), c.x) << c.frequency << " Hz";
}

TEST_F (EditorOverlay, DisplayModelFollowsTheParametersAtEachPaint)
{
    QuarimelAudioProcessorEditor editor (processor, processor.valueTreeState);

    // Before any paint: Low/High at the selector's default.
    EXPECT_EQ (editor.displayModel.parameters.bandMode, Quarimel::LowHigh);
    EXPECT_FLOAT_EQ (editor.displayModel.parameters.bandSelector, 0.3f);
    EXPECT_NEAR (editor.displayModel.bandGains[0], 0.82f, 1e-6f);

    renderWindow (editor);

    const float frequencies[] { 500.0f, 750.0f, 1125.0f, 1687.0f, 2531.0f, 3796.0f };
    const float gains[] { 0.82f, 0.66f, 0.5f, 0.34f, 0.18f, 0.02f };
    const int lines[] { 113, 124, 137, 152, 168, 186 };

    for (size_t i = 0; i < 6; ++i)
    {
        EXPECT_EQ (editor.displayModel.bandFrequencies[i], frequencies[i]) << "band " << i;
        EXPECT_NEAR (editor.displayModel.bandGains[i], gains[i], 1e-5f) << "band " << i;
        EXPECT_EQ (QuarimelAudioProcessorEditor::frequencyPosition (editor.displayModel.bandFrequencies[i]), lines[i]) << "band " << i;
    }

    setParameter (processor, "BANDMODE", 2.0f);
    setParameter (processor, "band_selector", 0.0f);
    setParameter (processor, "A", 1.0f);
    renderWindow (editor);

    EXPECT_EQ (editor.displayModel.parameters.bandMode, Quarimel::Peak);
    EXPECT_EQ (editor.displayModel.bandGains[0], 1.0f);

    for (size_t i = 1; i < 6; ++i)
        EXPECT_EQ (editor.displayModel.bandGains[i], 0.0f) << "band " << i;

    // With A locked, the 500 Hz root moves up to A4's octave neighbour 880 Hz.
    EXPECT_FLOAT_EQ (editor.displayModel.bandFrequencies[0], 880.0f);
}

TEST_F (EditorOverlay, WindowInEffectModeShowsPanelsWidgetsAndLogo)
{
    QuarimelAudioProcessorEditor editor (processor, processor.valueTreeState);
    const auto image = renderWindow (editor);
    saveSnapshot (image, "window-effect-mode");

    EXPECT_FALSE (editor.attackSlider.isVisible());
    EXPECT_FALSE (editor.decaySlider.isVisible());
    EXPECT_TRUE (editor.rootFrequencySlider.isVisible());

    // Motif-free blue panel, and the green top panel beside the frequency lines.
    EXPECT_TRUE (pixelNear (image, 60, 300, CustomColors::blue));
    EXPECT_TRUE (pixelNear (image, 40, 150, CustomColors::green));

    // The root band's line, 5 pixels wide at x 113, in the colour of its gain.
    for (const int x : { 111, 113, 114 })
        EXPECT_TRUE (pixelNear (image, x, 130, CustomColors::getGradient (editor.displayModel.bandGains[0])));

    // The first bar reaches up to about y 442.6: bar colour below, bare track above.
    EXPECT_TRUE (pixelNear (image, 50, 460, CustomColors::getGradient (editor.displayModel.bandGains[0])));
    EXPECT_TRUE (pixelNear (image, 50, 437, trackOverGreen()));

    // The logo, in its colour, inside the square (132, 550) to (168, 586) and nowhere around it.
    EXPECT_GT (logoPixelsIn (image, { 132, 550, 36, 36 }), 100);
    EXPECT_EQ (logoPixelsIn (image, { 100, 540, 100, 60 }), logoPixelsIn (image, { 132, 550, 36, 36 }));
}

TEST_F (EditorOverlay, WindowInMidiModeSwapsTheTopPanelForAttackAndRelease)
{
    setParameter (processor, "MIDIMODE", 1.0f);
    QuarimelAudioProcessorEditor editor (processor, processor.valueTreeState);
    const auto image = renderWindow (editor);
    saveSnapshot (image, "window-midi-mode");

    EXPECT_TRUE (editor.attackSlider.isVisible());
    EXPECT_TRUE (editor.decaySlider.isVisible());
    EXPECT_FALSE (editor.rootFrequencySlider.isVisible());

    // No frequency line where the root band's stood; the bars are still there.
    EXPECT_TRUE (pixelNear (image, 113, 100, CustomColors::green));
    EXPECT_TRUE (pixelNear (image, 50, 460, CustomColors::getGradient (editor.displayModel.bandGains[0])));
    EXPECT_GT (logoPixelsIn (image, { 132, 550, 36, 36 }), 100);

    // Leaving MIDI mode brings the frequency display back at the next paint.
    editor.parameterValueChanged (0, 0.0f);
    renderWindow (editor);
    EXPECT_TRUE (editor.rootFrequencySlider.isVisible());
    EXPECT_FALSE (editor.attackSlider.isVisible());
}

// A window that has just opened shows the controls of its mode in its very first frame, the
// same picture as every frame after it.
TEST_F (EditorOverlay, FirstFrameShowsTheControlsOfTheMode)
{
    for (const bool midi : { false, true })
    {
        SCOPED_TRACE (midi ? "MIDI mode" : "effect mode");
        setParameter (processor, "MIDIMODE", midi ? 1.0f : 0.0f);
        QuarimelAudioProcessorEditor editor (processor, processor.valueTreeState);

        EXPECT_EQ (editor.attackSlider.isVisible(), midi);
        EXPECT_EQ (editor.decaySlider.isVisible(), midi);
        EXPECT_EQ (editor.rootFrequencySlider.isVisible(), ! midi);

        const auto first = renderWindow (editor);
        EXPECT_TRUE (samePixels (first, renderWindow (editor)));

        // The centres of the attack and release controls: bare green panel in effect mode,
        // covered by the two bars in MIDI mode.
        for (const auto& centre : { juce::Point<int> (80, 130), juce::Point<int> (215, 130) })
            EXPECT_EQ (pixelNear (first, centre.x, centre.y, CustomColors::green), ! midi) << "at (" << centre.x << ", " << centre.y << ")";
    }
}

TEST_F (EditorOverlay, BandModeIsTruncatedForTheDisplay)
{
    QuarimelAudioProcessorEditor editor (processor, processor.valueTreeState);

    // The choice parameter only holds whole indices; a raw 1.9 reaches the paint only when
    // something writes the atomic directly, as a careless host wrapper might.
    processor.valueTreeState.getRawParameterValue ("BANDMODE")->store (1.9f);
    renderWindow (editor);
    EXPECT_EQ (editor.displayModel.parameters.bandMode, Quarimel::OddEven);
}
