#pragma once

#include "BackgroundComponent.h"
#include "LookAndFeel.h"
#include "PluginProcessor.h"
#include "Quarimel.h"
#include "RadioButtonAttachment.h"
#include "SerifFontFallback.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <memory>
#include <vector>

// The plug-in's fixed 300 by 600 window. It binds every control to its parameter, draws the
// live band frequencies and gains over its children, and repaints at most 30 times a second
// when parameters change.
class QuarimelAudioProcessorEditor : public juce::AudioProcessorEditor,
                                     public juce::AudioProcessorParameter::Listener,
                                     public juce::Timer
{
public:
    QuarimelAudioProcessorEditor (QuarimelAudioProcessor& p, juce::AudioProcessorValueTreeState& vts);
    ~QuarimelAudioProcessorEditor() override;

    void paintOverChildren (juce::Graphics& g) override;
    void resized() override;
    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int parameterIndex, bool gestureIsStarting) override;
    void timerCallback() override;

    std::vector<juce::Component*> getComps();
    std::vector<juce::Slider*> getSliderComps();
    std::vector<juce::ToggleButton*> getButtonComps();
    void setButtonParameters();
    void setSlidersParameters();

    void drawFrequencyWidget (juce::Graphics& g);
    void drawBandSelectionWidget (juce::Graphics& g);

    // Effect mode shows the root-frequency drag area, MIDI mode the attack and release controls.
    void showControlsFor (bool midi);

    // The x position of a band frequency on the frequency widget's compressed axis.
    static int frequencyPosition (float frequency);

    // Kept before the looks: the labels' font resolves through it while they paint.
    juce::SharedResourcePointer<SerifFontFallback> serifFontFallback;

    OtherLookAndFeel otherLookAndFeel;
    RatioLookAndFeel ratioLookAndFeel;
    ResonanceLookAndFeel resonanceLookAndFeel;
    AttackLookAndFeel attackLookAndFeel;
    DecayLookAndFeel decayLookAndFeel;
    EmptyLookAndFeel emptyLookAndFeel;
    DryWetLookAndFeel dryWetLookAndFeel;

    QuarimelAudioProcessor& audioProcessor;
    juce::AudioProcessorValueTreeState& valueTreeState;

    BackgroundComponent background;

    juce::Slider bandSelectorSlider;
    juce::Slider ratioSlider;
    juce::Slider resonanceSlider;
    juce::Slider rootFrequencySlider;
    juce::Slider attackSlider;
    juce::Slider decaySlider;
    juce::Slider dryWetSlider;

    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;
    std::unique_ptr<SliderAttachment> bandSelectorAttachment;
    std::unique_ptr<SliderAttachment> ratioAttachment;
    std::unique_ptr<SliderAttachment> rootFrequencyAttachment;
    std::unique_ptr<SliderAttachment> attackAttachment;
    std::unique_ptr<SliderAttachment> decayAttachment;
    std::unique_ptr<SliderAttachment> resonanceAttachment;
    std::unique_ptr<SliderAttachment> dryWetAttachment;

    juce::ToggleButton lowHighButton { "L | H" };
    juce::ToggleButton oddEvenButton { "O | E" };
    juce::ToggleButton peakButton { "Peak" };

    using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;
    juce::ToggleButton midiButton { "MIDI" };
    std::unique_ptr<ButtonAttachment> midiAttachment;

    std::array<juce::ToggleButton, 12> noteButtons;
    std::array<std::unique_ptr<ButtonAttachment>, 12> noteAttachments;

    std::unique_ptr<RadioButtonAttachment> bandModeAttachment;

    std::atomic<bool> needsRepaint { false };
    Quarimel displayModel;

    // Written by parameter callbacks on whichever thread reports the change, read while
    // painting; relaxed atomics keep the writer wait-free.
    std::array<std::atomic<bool>, 12> activeNotes {};
    std::atomic<bool> midiMode { false };

    // Parsed once per editor rather than at every paint.
    std::unique_ptr<juce::Drawable> logo;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuarimelAudioProcessorEditor)
};
