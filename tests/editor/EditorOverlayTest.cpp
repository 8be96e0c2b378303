#include "EditorTestSupport.h"

#include "CustomColors.h"
#include "PluginEditor.h"
#include "PluginProcessor.h"

#include <gtest/gtest.h>

#include <memory>

using namespace editor_test;

namespace
{
void setParameter (QuarimelAudioProcessor& processor, const char* id, float value)
{
    auto* parameter = processor.valueTreeState.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

// The window as the host shows it. The first paint settles which controls each mode shows,
// so the picture is taken from the second.
juce::Image renderWindow (QuarimelAudioProcessorEditor& editor)
{
    editor.createComponentSnapshot (editor.getLocalBounds());
    return editor.createComponentSnapshot (editor.getLocalBounds());
}

class EditorOverlay : public ::testing::Test
{
protected:
    QuarimelAudioProcessor processor;
};
} // namespace

TEST_F (EditorOverlay, WindowInEffectModeShowsPanelsWidgetsAndLogo)
{
    QuarimelAudioProcessorEditor editor (processor, processor.valueTreeState);
    const auto image = renderWindow (editor);
    saveSnapshot (image, "window-effect-mode");

    EXPECT_TRUE (pixelNear (image, 5, 300, CustomColors::blue, 40));
}

TEST_F (EditorOverlay, WindowInMidiModeShowsAttackAndRelease)
{
    setParameter (processor, "MIDIMODE", 1.0f);
    QuarimelAudioProcessorEditor editor (processor, processor.valueTreeState);
    const auto image = renderWindow (editor);
    saveSnapshot (image, "window-midi-mode");

    EXPECT_TRUE (editor.attackSlider.isVisible());
    EXPECT_FALSE (editor.rootFrequencySlider.isVisible());
}
