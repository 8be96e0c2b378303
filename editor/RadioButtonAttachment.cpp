/*
 * Keeps a choice parameter and a group of toggle buttons in step in both directions. Parameter
 * changes arrive through the ParameterAttachment's callback into setValue, which switches on the
 * button at that index. Clicks and state changes go through sendIndexOf, which writes the index of
 * the switched-on button back to the parameter. The ignoreCallbacks flag stops the notifications
 * that setValue itself raises from being echoed back.
 */
#include "RadioButtonAttachment.h"

RadioButtonAttachment::RadioButtonAttachment (juce::RangedAudioParameter& parameter,
                                              juce::Array<juce::Button*>& buttonsToAttach,
                                              juce::String componentID,
                                              int radioGroupId,
                                              juce::UndoManager* undoManager)
    : attachment (parameter, [this] (float value) { setValue (value); }, undoManager)
{
    for (auto* button : buttonsToAttach)
    {
        // A button passed twice is held once, so indices stay unique: passing A, B, A holds A at 0
        // and B at 1.
        const auto alreadyHeld = std::any_of (buttons.begin(), buttons.end(),
                                              [button] (const auto& held) { return held.getComponent() == button; });

        if (alreadyHeld)
            continue;

        // A radioGroupId of 0 or less leaves the buttons' existing grouping untouched.
        if (radioGroupId > 0)
            button->setRadioGroupId (radioGroupId, juce::sendNotification);

        button->setComponentID (componentID);
        button->setClickingTogglesState (true);
        buttons.add (button);
        button->addListener (this);
    }

    // Sent only after every button is held and listened to, so the parameter's current value
    // switches on its matching button.
    attachment.sendInitialUpdate();
}

RadioButtonAttachment::~RadioButtonAttachment()
{
    for (auto& button : buttons)
        if (button != nullptr)
            button->removeListener (this);
}

void RadioButtonAttachment::setValue (float newValue)
{
    const auto wasIgnoring = ignoreCallbacks;
    ignoreCallbacks = true;
    // Restores the earlier flag rather than clearing it, so a nested call leaves an outer call
    // still ignoring.
    const juce::ScopeGuard restore { [this, wasIgnoring] { ignoreCallbacks = wasIgnoring; } };

    // Tested before truncating, so that NaN and values beyond int's range select nothing
    // rather than converting out of range; -0.5 still truncates to the first button.
    if (! (newValue > -1.0f && newValue < static_cast<float> (buttons.size())))
        return;

    // Truncation picks the button, e.g. 1.7 selects index 1.
    const auto index = static_cast<int> (newValue);

    // The SafePointer yields null once its button is deleted, and then nothing is toggled.
    if (auto* button = buttons.getReference (index).getComponent())
        button->setToggleState (true, juce::sendNotification);
}

void RadioButtonAttachment::setBounds (int x, int y, int width, int height, int step)
{
    for (int i = 0; i < buttons.size(); ++i)
        if (auto* button = buttons.getReference (i).getComponent())
            button->setBounds (x + i * step, y, width, height);
}

void RadioButtonAttachment::buttonClicked (juce::Button* button)
{
    sendIndexOf (button);
}

// Also fires when the mouse enters, leaves or presses a button; the parameter then already
// holds that button's index and the attachment sends nothing.
void RadioButtonAttachment::buttonStateChanged (juce::Button* button)
{
    sendIndexOf (button);
}

void RadioButtonAttachment::sendIndexOf (juce::Button* button)
{
    if (ignoreCallbacks || buttons.isEmpty() || button == nullptr)
        return;

    // Only a button that is now on sends its index; one switched off by its radio group sends
    // nothing.
    for (int i = 0; i < buttons.size(); ++i)
        if (buttons.getReference (i).getComponent() == button && button->getToggleState())
            attachment.setValueAsCompleteGesture (static_cast<float> (i));
}
