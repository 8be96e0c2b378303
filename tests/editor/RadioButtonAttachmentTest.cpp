/*
 * Checks that RadioButtonAttachment keeps three toggle buttons and the BANDMODE parameter in step,
 * and that the host hears only what it should. The fixture builds a processor, three toggle
 * buttons under one parent, and a listener that records every gesture and value the processor
 * reports. Each test attaches the buttons, drives them by clicks, by host-style automation or by
 * the attachment's own setValue, and then compares the toggle states and the recorded messages
 * with what it expects.
 */
#include "EditorTestSupport.h"

#include "PluginProcessor.h"
#include "RadioButtonAttachment.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace editor_test;

namespace
{
// What the host hears from the plug-in: gestures and values, in order.
class HostRecorder : public juce::AudioProcessorListener
{
public:
    // One entry per notification, in arrival order, such as "begin 1", "value 1 0.5" or "end 1",
    // so a test can compare the whole sequence at once.
    std::vector<std::string> messages;

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        // juce::String formats the float, so 0.5 reads "0.5" and 1.0 reads "1", as the expected
        // strings assume.
        messages.push_back ("value " + std::to_string (index) + " " + juce::String (value).toStdString());
    }

    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        messages.push_back ("begin " + std::to_string (index));
    }

    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
    {
        messages.push_back ("end " + std::to_string (index));
    }

    // Processor-wide changes are ignored; only parameter traffic is recorded.
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
};

// The parameter index that BANDMODE carries in the recorded messages: the "1" in "begin 1".
constexpr int bandModeIndex = 1;
// An empty record, the expected result whenever the host must hear nothing.
const std::vector<std::string> nothing;

class RadioButtonAttachmentTest : public ::testing::Test
{
protected:
    QuarimelAudioProcessor processor;
    // Declared after processor, so the processor already exists when this reference is bound,
    // because members initialise in declaration order.
    juce::RangedAudioParameter& bandMode = *processor.valueTreeState.getParameter ("BANDMODE");
    // A radio group is the buttons of one parent that share the group's id.
    juce::Component parent;
    // Passed to the attachment in this order, the buttons stand for indices 0, 1 and 2.
    juce::ToggleButton lowHigh { "L | H" }, oddEven { "O | E" }, peak { "Peak" };
    HostRecorder host;

    void SetUp() override
    {
        for (auto* button : { &lowHigh, &oddEven, &peak })
            parent.addAndMakeVisible (button);

        // Added after the processor is built, so the recorder hears only what the tests cause.
        processor.addListener (&host);
    }

    // host is destroyed before processor, in reverse declaration order, so it is removed here and
    // the processor keeps no pointer to it.
    void TearDown() override { processor.removeListener (&host); }

    // Group id 2 by default, the id that the first test expects on every button.
    std::unique_ptr<RadioButtonAttachment> attach (juce::Array<juce::Button*> buttons, int radioGroupId = 2)
    {
        return std::make_unique<RadioButtonAttachment> (bandMode, buttons, "BANDMODE", radioGroupId, nullptr);
    }

    std::unique_ptr<RadioButtonAttachment> attachBandMode() { return attach ({ &lowHigh, &oddEven, &peak }); }

    // The host moves the parameter, as a host's automation does, and hears that value once.
    void automate (int index)
    {
        // Index to normalised value: with indices 0 to 2, index 2 gives 1.0 and index 1 gives 0.5.
        const auto value = bandMode.convertTo0to1 ((float) index);
        // setValue alone informs no listener; the next call then tells the host and the attachment
        // once, with no begin or end around it.
        bandMode.setValue (value);
        bandMode.sendValueChangedMessageToListeners (value);
    }

    std::vector<bool> states() const
    {
        return { lowHigh.getToggleState(), oddEven.getToggleState(), peak.getToggleState() };
    }

    static void click (juce::Button& button)
    {
        button.triggerClick();
        // The click arrives as a message; the button's pressed look ends after 100 ms.
        pumpMessages (200);
    }
};

TEST_F (RadioButtonAttachmentTest, ShowsTheCurrentIndexWhenMadeAndTellsTheHostNothing)
{
    // Set before attaching and then cleared, so the record holds only what making the attachment
    // sends.
    bandMode.setValueNotifyingHost (bandMode.convertTo0to1 (2.0f));
    host.messages.clear();

    const auto attachment = attachBandMode();

    EXPECT_EQ (states(), (std::vector<bool> { false, false, true }));
    EXPECT_EQ (host.messages, nothing);

    for (auto* button : { &lowHigh, &oddEven, &peak })
    {
        EXPECT_EQ (button->getRadioGroupId(), 2);
        EXPECT_EQ (button->getComponentID(), "BANDMODE");
        EXPECT_TRUE (button->getClickingTogglesState());
    }
}

TEST_F (RadioButtonAttachmentTest, ClickSendsOneCompleteGesture)
{
    const auto attachment = attachBandMode();
    // The parameter starts at index 0, so the first button is on before any click.
    ASSERT_EQ (states(), (std::vector<bool> { true, false, false }));

    // Selecting index 1 must send 1 / 2 = 0.5, wrapped in exactly one begin and end pair.
    click (oddEven);

    EXPECT_EQ (states(), (std::vector<bool> { false, true, false }));
    EXPECT_EQ (host.messages, (std::vector<std::string> { "begin 1", "value 1 0.5", "end 1" }));
    EXPECT_EQ (bandMode.convertFrom0to1 (bandMode.getValue()), 1.0f);
}

TEST_F (RadioButtonAttachmentTest, ClickOnTheSelectedButtonKeepsItOnAndSendsNothing)
{
    const auto attachment = attachBandMode();
    // The button is already selected, so the index is unchanged and neither a gesture nor a value
    // may reach the host.
    click (lowHigh);

    EXPECT_EQ (states(), (std::vector<bool> { true, false, false }));
    EXPECT_EQ (host.messages, nothing);
}

TEST_F (RadioButtonAttachmentTest, HoverAndPressSendNothing)
{
    const auto attachment = attachBandMode();

    // setState only changes how a button looks (hover, pressed, normal); none of it may count as a
    // selection.
    for (auto* button : { &lowHigh, &oddEven, &peak })
        for (const auto state : { juce::Button::buttonOver, juce::Button::buttonDown, juce::Button::buttonNormal })
            button->setState (state);

    EXPECT_EQ (states(), (std::vector<bool> { true, false, false }));
    EXPECT_EQ (host.messages, nothing);
}

TEST_F (RadioButtonAttachmentTest, AutomationMovesTheButtonsAndIsNotSentBack)
{
    const auto attachment = attachBandMode();

    // On the message thread the buttons follow at once, without pumping messages.
    automate (2);
    EXPECT_EQ (states(), (std::vector<bool> { false, false, true }));

    // From the audio thread the change reaches the buttons through the message loop.
    std::thread audioThread ([this] { automate (0); });
    audioThread.join();
    // Lets the update posted from the other thread be delivered before the states are read.
    pumpMessages (50);
    EXPECT_EQ (states(), (std::vector<bool> { true, false, false }));

    automate (1);
    EXPECT_EQ (states(), (std::vector<bool> { false, true, false }));

    // Each automated value once, and no gesture from the plug-in.
    EXPECT_EQ (host.messages, (std::vector<std::string> { "value 1 1", "value 1 0", "value 1 0.5" }));
}

TEST_F (RadioButtonAttachmentTest, ButtonListedTwiceIsHeldOnce)
{
    bandMode.setValueNotifyingHost (bandMode.convertTo0to1 (1.0f));
    host.messages.clear();

    // A, A, B: B stands for index 1.
    const auto attachment = attach ({ &lowHigh, &lowHigh, &oddEven });
    EXPECT_TRUE (oddEven.getToggleState());
    EXPECT_FALSE (lowHigh.getToggleState());

    // The x position steps by the fifth argument per held button: 10, then 10 + 50 = 60; the
    // duplicate takes no second slot.
    attachment->setBounds (10, 20, 30, 40, 50);
    EXPECT_EQ (lowHigh.getBounds(), juce::Rectangle<int> (10, 20, 30, 40));
    EXPECT_EQ (oddEven.getBounds(), juce::Rectangle<int> (60, 20, 30, 40));

    // oddEven is selected, so clicking lowHigh sends 0 and clicking oddEven sends 0.5, each as its
    // own gesture.
    click (lowHigh);
    click (oddEven);
    EXPECT_EQ (host.messages, (std::vector<std::string> { "begin 1", "value 1 0", "end 1", "begin 1", "value 1 0.5", "end 1" }));
}

TEST_F (RadioButtonAttachmentTest, WithoutARadioGroupTheButtonsDoNotSwitchEachOtherOff)
{
    // Id 0 puts the buttons in no radio group, so turning one on leaves the others as they were.
    const auto attachment = attach ({ &lowHigh, &oddEven, &peak }, 0);
    ASSERT_EQ (states(), (std::vector<bool> { true, false, false }));

    automate (1);

    EXPECT_EQ (states(), (std::vector<bool> { true, true, false }));
    EXPECT_EQ (lowHigh.getRadioGroupId(), 0);
    EXPECT_EQ (host.messages, (std::vector<std::string> { "value 1 0.5" }));
}

TEST_F (RadioButtonAttachmentTest, ValueOutsideTheHeldButtonsSelectsNothing)
{
    struct Case
    {
        float value;
        int selected; // -1: the selection stays on "O | E"
    };

    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // NaN, infinities and values such as -1.0 or 3.0 keep the selection; -0.5 selects index 0 and
    // 2.9 selects index 2.
    const Case cases[] {
        { -1.0f, -1 }, { -1.5f, -1 }, { nan, -1 }, { 3.0f, -1 },   { 3.5f, -1 },  { 1.0e9f, -1 },
        { -1.0e9f, -1 }, { inf, -1 }, { -inf, -1 }, { 2.9f, 2 }, { -0.5f, 0 },
    };

    const auto attachment = attachBandMode();

    for (const auto& c : cases)
    {
        // Each case starts at index 1 with an empty record, so any change of selection or any
        // message comes from setValue alone.
        automate (1);
        host.messages.clear();
        attachment->setValue (c.value);

        std::vector<bool> expected { false, true, false };

        if (c.selected >= 0)
            expected = { c.selected == 0, c.selected == 1, c.selected == 2 };

        EXPECT_EQ (states(), expected) << "value " << c.value;
        EXPECT_EQ (host.messages, nothing) << "value " << c.value;
    }
}

TEST_F (RadioButtonAttachmentTest, DeletedButtonsAreLeftAlone)
{
    auto first = std::make_unique<juce::ToggleButton> ("L | H");
    auto second = std::make_unique<juce::ToggleButton> ("O | E");
    auto third = std::make_unique<juce::ToggleButton> ("Peak");

    for (auto* button : { first.get(), second.get(), third.get() })
        parent.addAndMakeVisible (button);

    auto attachment = attach ({ first.get(), second.get(), third.get() });
    third.reset();

    // Index 2 names the deleted button, so the selection stays on the first one.
    attachment->setValue (2.0f);
    EXPECT_TRUE (first->getToggleState());

    automate (1);
    EXPECT_TRUE (second->getToggleState());
    EXPECT_FALSE (first->getToggleState());

    attachment->setBounds (0, 0, 10, 10, 20);
    // The second button lands one step of 20 from the first at 0.
    EXPECT_EQ (second->getX(), 20);

    // With the first and third buttons gone, automation and destroying the attachment must still
    // work; the record holds only the two automated values.
    first.reset();
    automate (0);
    attachment.reset();
    EXPECT_EQ (host.messages, (std::vector<std::string> { "value 1 0.5", "value 1 0" }));
}
} // namespace
