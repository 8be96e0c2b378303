#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// Binds a group of toggle buttons to a choice parameter: the button at the parameter's index
// is on, and switching a button on sets the parameter to its index as one complete gesture.
class RadioButtonAttachment : private juce::Button::Listener
{
public:
    RadioButtonAttachment (juce::RangedAudioParameter& parameter, juce::Array<juce::Button*>& buttonsToAttach,
                           juce::String componentID, int radioGroupId, juce::UndoManager* undoManager);
    ~RadioButtonAttachment() override;

    // Parameter to buttons; the attachment calls it on the message thread.
    void setValue (float newValue);

    // Places held button i at (x + i × step, y, width, height).
    void setBounds (int x, int y, int width, int height, int step);

private:
    void buttonClicked (juce::Button* button) override;
    void buttonStateChanged (juce::Button* button) override;
    void sendIndexOf (juce::Button* button);

    juce::ParameterAttachment attachment;
    juce::Array<juce::Component::SafePointer<juce::Button>> buttons;
    bool ignoreCallbacks = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RadioButtonAttachment)
};
