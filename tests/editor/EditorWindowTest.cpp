/*
 * Tests the plug-in's editor window: its fixed size, the stacking order and bounds of its
 * children, which control takes the mouse, slider looks and styles, two-way binding of controls to
 * parameters, and the mirrors that parameter callbacks feed (needsRepaint, midiMode, activeNotes).
 * CountingEditor forwards the callback, the timer tick and the paint over the children to the real
 * editor while counting them. This lets the on-screen tests, which need a display and drive the
 * message loop through pumpMessages, check that a burst of changes between two ticks produces one
 * repaint. The last tests open and close windows while other threads change parameters and process
 * audio.
 */
#include "EditorTestSupport.h"

#include "LookAndFeel.h"
#include "PluginEditor.h"
#include "PluginProcessor.h"
#include "ProcessorTestSupport.h"
#include "ScreenCheck.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <thread>
#include <typeinfo>

using namespace editor_test;
using quarimel_test::rawValue;
using quarimel_test::setParameter;

namespace
{
// Counts what reaches the editor: parameter callbacks, the timer's repaint requests, and
// full-window paints (the timer's repaint asks for the whole window; a control that redraws
// itself asks only for its area).
class CountingEditor : public QuarimelAudioProcessorEditor
{
public:
    using QuarimelAudioProcessorEditor::QuarimelAudioProcessorEditor;

    // Counted before forwarding, so the count includes callbacks the base class ignores.
    void parameterValueChanged (int index, float value) override
    {
        ++callbacks;
        QuarimelAudioProcessorEditor::parameterValueChanged (index, value);
    }

    // Parameters change on the message thread in these tests, so the request cannot move
    // between the two reads.
    void timerCallback() override
    {
        const bool requested = needsRepaint.load();
        QuarimelAudioProcessorEditor::timerCallback();

        // A tick counts as one repaint request only when the flag was raised before it and lowered
        // after it; a tick with nothing pending leaves the count alone.
        if (requested && ! needsRepaint.load())
            ++repaintRequests;
    }

    void paintOverChildren (juce::Graphics& g) override
    {
        // The timer's repaint clips to the whole window; a control repainting itself clips to its
        // own area and is not counted here.
        if (g.getClipBounds() == getLocalBounds())
            ++fullPaints;

        QuarimelAudioProcessorEditor::paintOverChildren (g);
    }

    // Atomic because parameter callbacks can arrive on whatever thread changes the parameter; the
    // other two counters change only on the message thread.
    std::atomic<int> callbacks { 0 };
    int repaintRequests = 0;
    int fullPaints = 0;
};

class EditorWindow : public ::testing::Test
{
protected:
    QuarimelAudioProcessor processor;
};

using EditorWindowOnScreen = EditorWindow;
using EditorConcurrency = EditorWindow;
} // namespace

TEST_F (EditorWindow, IsAFixedWindowOfThreeHundredBySixHundred)
{
    // The editor is created the way a host would create it, and the unique_ptr owns and deletes
    // it.
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());

    ASSERT_NE (dynamic_cast<QuarimelAudioProcessorEditor*> (editor.get()), nullptr);
    EXPECT_EQ (editor->getWidth(), 300);
    EXPECT_EQ (editor->getHeight(), 600);
    EXPECT_FALSE (editor->isResizable());
}

TEST_F (EditorWindow, ChildrenStackFromTheBackgroundUpAtTheirBounds)
{
    QuarimelAudioProcessorEditor editor (processor, processor.valueTreeState);

    struct Expected
    {
        juce::Component* child;
        juce::Rectangle<int> bounds;
    };

    const Expected expected[] {
        { &editor.background, { 0, 0, 300, 600 } },
        { &editor.attackSlider, { 45, 95, 70, 70 } },
        { &editor.decaySlider, { 180, 95, 70, 70 } },
        { &editor.rootFrequencySlider, { 20, 90, 260, 80 } },
        { &editor.resonanceSlider, { 24, 180, 117, 80 } },
        { &editor.bandSelectorSlider, { 20, 425, 260, 83 } },
        { &editor.ratioSlider, { 25, 330, 250, 70 } },
        { &editor.dryWetSlider, { 25, 280, 260, 40 } },
        { &editor.lowHighButton, { 65, 505, 56, 30 } },
        { &editor.oddEvenButton, { 121, 505, 56, 30 } },
        { &editor.peakButton, { 177, 505, 56, 30 } },
        { &editor.midiButton, { 122, 60, 56, 30 } },
    };

    // Twelve named controls followed by twelve note buttons; getChildComponent indexes the
    // z-order, so the background at index 0 is drawn first and covered by everything after it.
    ASSERT_EQ (editor.getNumChildComponents(), 24);

    for (int i = 0; i < (int) std::size (expected); ++i)
    {
        EXPECT_EQ (editor.getChildComponent (i), expected[i].child) << "child " << i;
        EXPECT_EQ (expected[i].child->getBounds(), expected[i].bounds) << "child " << i;
    }

    // The keys at indices 1, 3, 6, 8 and 10 sit 16 pixels higher (y 209) than the others (y 225),
    // in the layout of a keyboard's raised keys.
    const int keyX[12] { 173, 179, 186, 192, 199, 212, 218, 225, 231, 238, 244, 251 };
    const int keyY[12] { 225, 209, 225, 209, 225, 225, 209, 225, 209, 225, 209, 225 };

    for (int key = 0; key < 12; ++key)
    {
        EXPECT_EQ (editor.getChildComponent (12 + key), &editor.noteButtons[(size_t) key]);
        EXPECT_EQ (editor.noteButtons[(size_t) key].getBounds(), juce::Rectangle<int> (keyX[key], keyY[key], 13, 16)) << "key " << key;
        EXPECT_EQ (editor.noteButtons[(size_t) key].getName(), "");
    }

    // Only the attack and release controls wait for MIDI mode.
    for (int i = 0; i < editor.getNumChildComponents(); ++i)
    {
        auto* child = editor.getChildComponent (i);
        // At construction, every child is visible except the attack and release sliders.
        EXPECT_EQ (child->isVisible(), child != &editor.attackSlider && child != &editor.decaySlider) << "child " << i;
    }

    // A second layout pass leaves the bounds as they were, and the background keeps a cached image
    // so it is not redrawn with every paint.
    editor.resized();
    EXPECT_EQ (editor.ratioSlider.getBounds(), juce::Rectangle<int> (25, 330, 250, 70));
    EXPECT_NE (editor.background.getCachedComponentImage(), nullptr);
}

// Which control a click or a drag at a point reaches, with every control visible.
TEST_F (EditorWindow, OverlappingControlsTakeTheMouseInStackingOrder)
{
    QuarimelAudioProcessorEditor editor (processor, processor.valueTreeState);
    // getComponentAt skips invisible components, so the window and both MIDI-mode sliders are
    // shown so that every control competes for the point.
    editor.setVisible (true);
    editor.attackSlider.setVisible (true);
    editor.decaySlider.setVisible (true);

    const struct
    {
        int x, y;
        juce::Component* expected;
    } cases[] {
        { 80, 130, &editor.rootFrequencySlider },
        { 100, 506, &editor.lowHighButton },
        { 100, 500, &editor.bandSelectorSlider },
        { 150, 89, &editor.midiButton },
        { 150, 90, &editor.rootFrequencySlider },
        { 186, 215, &editor.noteButtons[1] },
        { 186, 230, &editor.noteButtons[2] },
        { 205, 215, &editor.background },
    };

    // Later children win where they overlap. At (80, 130) the root frequency slider covers the
    // attack slider. (100, 506) is on the Low/High button but (100, 500) lies above it, on the
    // band selector. Bottom edges are exclusive, so y 89 is the MIDI button's last row and y 90 is
    // the root slider's first. (205, 215) falls in the gap between the keys at x 199 and x 212.
    for (const auto& c : cases)
        EXPECT_EQ (editor.getComponentAt (c.x, c.y), c.expected) << "at (" << c.x << ", " << c.y << ")";
}

TEST_F (EditorWindow, SlidersHaveTheirLooksAndDragStylesAndNoTextBox)
{
    QuarimelAudioProcessorEditor editor (processor, processor.valueTreeState);

    const struct
    {
        juce::Slider* slider;
        const std::type_info& look;
        juce::Slider::SliderStyle style;
    } cases[] {
        { &editor.resonanceSlider, typeid (ResonanceLookAndFeel), juce::Slider::RotaryVerticalDrag },
        { &editor.ratioSlider, typeid (RatioLookAndFeel), juce::Slider::RotaryHorizontalDrag },
        { &editor.dryWetSlider, typeid (DryWetLookAndFeel), juce::Slider::RotaryHorizontalDrag },
        { &editor.bandSelectorSlider, typeid (EmptyLookAndFeel), juce::Slider::RotaryHorizontalDrag },
        { &editor.attackSlider, typeid (AttackLookAndFeel), juce::Slider::RotaryVerticalDrag },
        { &editor.decaySlider, typeid (DecayLookAndFeel), juce::Slider::RotaryVerticalDrag },
        { &editor.rootFrequencySlider, typeid (EmptyLookAndFeel), juce::Slider::RotaryHorizontalDrag },
    };

    for (const auto& c : cases)
    {
        // typeid of a reference to a polymorphic LookAndFeel gives its dynamic type, so each
        // slider must hold exactly the named class.
        EXPECT_EQ (typeid (c.slider->getLookAndFeel()), c.look) << c.look.name();
        EXPECT_EQ (c.slider->getSliderStyle(), c.style) << c.look.name();
        EXPECT_EQ (c.slider->getTextBoxPosition(), juce::Slider::NoTextBox) << c.look.name();
    }

    // Both sliders share one EmptyLookAndFeel object, not just the same type.
    EXPECT_EQ (&editor.bandSelectorSlider.getLookAndFeel(), &editor.rootFrequencySlider.getLookAndFeel());

    for (auto* button : editor.getButtonComps())
    {
        EXPECT_EQ (&button->getLookAndFeel(), &editor.otherLookAndFeel);
        EXPECT_TRUE (button->getClickingTogglesState());
    }
}

// Every control shows the project's values from the moment the window opens, and follows
// them both ways afterwards.
TEST_F (EditorWindow, ControlsShowAndSetTheirParameters)
{
    // The values are set before the editor exists, so the controls must pick them up at
    // construction rather than from later change messages.
    setParameter (processor, "RATIO", 0.75f);
    setParameter (processor, "root_frequency", 1234.5f);
    setParameter (processor, "band_selector", 0.8f);
    setParameter (processor, "BANDMODE", 2.0f);
    setParameter (processor, "MIDIMODE", 1.0f);
    // "E" is the note at index 4, checked against noteButtons[4] below.
    setParameter (processor, "E", 1.0f);

    QuarimelAudioProcessorEditor editor (processor, processor.valueTreeState);

    EXPECT_FLOAT_EQ ((float) editor.ratioSlider.getValue(), 0.75f);
    EXPECT_NEAR (editor.rootFrequencySlider.getValue(), 1234.5, 1e-3);
    EXPECT_FLOAT_EQ ((float) editor.bandSelectorSlider.getValue(), 0.8f);
    EXPECT_TRUE (editor.peakButton.getToggleState());
    EXPECT_FALSE (editor.lowHighButton.getToggleState());
    EXPECT_FALSE (editor.oddEvenButton.getToggleState());
    EXPECT_TRUE (editor.midiButton.getToggleState());
    EXPECT_TRUE (editor.noteButtons[4].getToggleState());
    EXPECT_FALSE (editor.noteButtons[5].getToggleState());

    editor.oddEvenButton.triggerClick();
    // triggerClick is delivered asynchronously in JUCE, so the loop is pumped before the parameter
    // is read; the slider below uses a synchronous notification and needs no pumping.
    pumpMessages (50);
    // Band mode index 1 is Odd/Even; the Peak button drops out because the mode buttons are
    // exclusive.
    EXPECT_EQ (rawValue (processor, "BANDMODE"), 1.0f);
    EXPECT_FALSE (editor.peakButton.getToggleState());

    editor.dryWetSlider.setValue (0.25, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (rawValue (processor, "DRYWET"), 0.25f);

    editor.noteButtons[11].triggerClick();
    pumpMessages (50);
    EXPECT_EQ (rawValue (processor, "B"), 1.0f);
}

TEST_F (EditorWindow, ParameterCallbacksRaiseTheRepaintRequestAndFeedTheMirrors)
{
    QuarimelAudioProcessorEditor editor (processor, processor.valueTreeState);
    // A freshly built editor has not raised the repaint flag.
    EXPECT_FALSE (editor.needsRepaint.load());

    // Index 0 is "MIDIMODE" and indices 9 to 20 are the notes from "C" to "B". A value counts as
    // on only above 0.5, so 0.51 turns "C" on and 0.5 turns the mode off; NaN leaves the mirror
    // unchanged. Each case starts from the state the previous case left behind.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct
    {
        int index;
        float value;
        bool midiMode;
        int note; // -1: no note entry changes
        bool noteOn;
    } cases[] {
        { 3, 1.0f, false, -1, false },   // "RATIO": no mirror
        { 0, 1.0f, true, -1, false },    // "MIDIMODE" on
        { 0, 0.5f, false, -1, false },   // 0.5 itself counts as off
        { 0, 1.0f, true, -1, false },
        { 0, nan, true, -1, false },     // NaN leaves it as it was
        { 0, 0.0f, false, -1, false },
        { 15, 1.0f, false, 6, true },    // "FSHARP"
        { 15, 0.0f, false, 6, false },
        { 20, 0.75f, false, 11, true },  // "B"
        { 20, nan, false, 11, true },
        { 9, 0.51f, false, 0, true },    // "C"
    };

    for (const auto& c : cases)
    {
        // Lowered before each case, so that each case must raise the flag again on its own.
        editor.needsRepaint = false;
        // Snapshot of the notes, so that only the one note a case names may change.
        bool notesBefore[12];

        for (size_t i = 0; i < 12; ++i)
            notesBefore[i] = editor.activeNotes[i].load();

        editor.parameterValueChanged (c.index, c.value);

        EXPECT_TRUE (editor.needsRepaint.load()) << "index " << c.index;
        EXPECT_EQ (editor.midiMode.load(), c.midiMode) << "index " << c.index << ", value " << c.value;

        for (int i = 0; i < 12; ++i)
            EXPECT_EQ (editor.activeNotes[(size_t) i].load(), i == c.note ? c.noteOn : notesBefore[i]) << "index " << c.index << ", note " << i;
    }

    // Gesture callbacks neither raise the flag nor touch the notes; "C" is still on from the last
    // case.
    editor.needsRepaint = false;
    editor.parameterGestureChanged (0, true);
    editor.parameterGestureChanged (15, false);
    EXPECT_FALSE (editor.needsRepaint.load());
    EXPECT_TRUE (editor.activeNotes[0].load());
}

TEST_F (EditorWindow, MirrorsStartFromTheStateTheWindowOpensOn)
{
    // The mirrors are read from the parameters when the window is built, without raising the
    // repaint flag.
    setParameter (processor, "MIDIMODE", 1.0f);
    setParameter (processor, "C", 1.0f);
    setParameter (processor, "FSHARP", 1.0f);

    QuarimelAudioProcessorEditor editor (processor, processor.valueTreeState);

    EXPECT_TRUE (editor.midiMode.load());

    for (size_t i = 0; i < 12; ++i)
        EXPECT_EQ (editor.activeNotes[i].load(), i == 0 || i == 6) << "note " << i;

    EXPECT_FALSE (editor.needsRepaint.load());
}

TEST_F (EditorWindowOnScreen, ParameterChangesBetweenTwoTicksGiveOneRepaint)
{
    // Skips the test where no display is available.
    REQUIRE_SCREEN();
    CountingEditor editor (processor, processor.valueTreeState);
    editor.addToDesktop (0);
    editor.setVisible (true);
    // Gives the window time to settle its first paints before anything is counted.
    pumpMessages (400);

    // Nothing changes: the timer asks for nothing.
    editor.fullPaints = 0;
    pumpMessages (300);
    EXPECT_EQ (editor.repaintRequests, 0);
    EXPECT_EQ (editor.fullPaints, 0);

    // All on the message thread without returning to the loop, so no tick falls in between.
    auto* ratio = processor.valueTreeState.getParameter ("RATIO");

    // Every change happens without returning to the loop, so no tick falls between them and they
    // all collapse into a single raised flag.
    for (int i = 0; i < 1000; ++i)
        ratio->setValueNotifyingHost ((float) (i % 100) / 100.0f);

    // One request, painted. JUCE may have left the window's own expose events queued until
    // this paint's X traffic, and then paints the window once more for them.
    EXPECT_TRUE (editor.needsRepaint.load());
    pumpMessages (300);
    EXPECT_EQ (editor.repaintRequests, 1);
    EXPECT_GE (editor.fullPaints, 1);
    EXPECT_FALSE (editor.needsRepaint.load());

    editor.removeFromDesktop();
}

// A project loaded while the window is open: one tick later the window has switched to the
// MIDI-mode controls and locks its display to the restored note.
TEST_F (EditorWindowOnScreen, StateRestoredWhileOpenShowsAfterOneTick)
{
    REQUIRE_SCREEN();

    QuarimelAudioProcessor project;
    setParameter (project, "MIDIMODE", 1.0f);
    setParameter (project, "C", 1.0f);
    juce::MemoryBlock state;
    project.getStateInformation (state);

    CountingEditor editor (processor, processor.valueTreeState);
    // With the timer stopped, only the manual tick below can act on the restored state.
    editor.stopTimer(); // ticked by hand below
    editor.addToDesktop (0);
    editor.setVisible (true);
    pumpMessages (400);
    ASSERT_TRUE (editor.rootFrequencySlider.isVisible());
    ASSERT_FALSE (editor.attackSlider.isVisible());

    // Restoring the state turns MIDI mode and "C" on while the window stays open.
    processor.setStateInformation (state.getData(), (int) state.getSize());
    const int paintsBefore = editor.fullPaints;
    editor.timerCallback();

    // Waits up to two seconds, in 10 ms steps, for the paint that the tick asked for.
    for (int waited = 0; editor.fullPaints == paintsBefore && waited < 2000; waited += 10)
        pumpMessages (10);

    EXPECT_GT (editor.fullPaints, paintsBefore);
    EXPECT_TRUE (editor.attackSlider.isVisible());
    EXPECT_TRUE (editor.decaySlider.isVisible());
    EXPECT_FALSE (editor.rootFrequencySlider.isVisible());

    // C5, the lowest C above the 500 Hz root.
    EXPECT_EQ (editor.displayModel.bandFrequencies[0], Tools::equal_temperament_frequencies[60]);

    editor.removeFromDesktop();
}

TEST_F (EditorWindow, OnlyOpenWindowsListenAndEachExactlyOnce)
{
    // Two hundred windows are opened and closed, and a second window is destroyed, so that every
    // parameter change afterwards must reach only `first`.
    for (int i = 0; i < 200; ++i)
        std::unique_ptr<juce::AudioProcessorEditor> (processor.createEditor()).reset();

    auto first = std::make_unique<CountingEditor> (processor, processor.valueTreeState);
    auto second = std::make_unique<CountingEditor> (processor, processor.valueTreeState);
    second.reset();

    const auto& parameters = processor.getParameters();
    // All 21 parameters are checked, each for exactly one callback.
    ASSERT_EQ (parameters.size(), 21);

    for (auto* parameter : parameters)
    {
        const int before = first->callbacks;
        // Each parameter moves to the far end from where it stands (0.3 goes to 1, 0.8 goes to 0),
        // so every one of them really changes.
        parameter->setValueNotifyingHost (parameter->getValue() > 0.5f ? 0.0f : 1.0f);
        EXPECT_EQ (first->callbacks - before, 1) << parameter->getName (64);
    }
}

// The host automates and plays on other threads while windows open and close on the message
// thread; once a window is gone nothing reaches it (a sanitizer build reports any use).
TEST_F (EditorConcurrency, OpensAndClosesWhileTheHostAutomatesAndPlays)
{
    // The processor is prepared before the audio thread calls processBlock.
    processor.prepareToPlay (48000.0, 64);
    std::atomic<bool> running { true };

    std::thread automation ([this, &running] {
        auto* ratio = processor.valueTreeState.getParameter ("RATIO");
        auto* note = processor.valueTreeState.getParameter ("FSHARP");
        auto* mode = processor.valueTreeState.getParameter ("MIDIMODE");

        // Ratio cycles through 97 steps, "FSHARP" flips every step and MIDI mode flips every 7
        // steps, so callbacks of every mirrored kind keep arriving.
        for (int step = 0; running; ++step)
        {
            ratio->setValueNotifyingHost ((float) (step % 97) / 96.0f);
            note->setValueNotifyingHost ((float) (step % 2));
            mode->setValueNotifyingHost ((float) ((step / 7) % 2));
        }
    });

    std::thread audio ([this, &running] {
        juce::AudioBuffer<float> buffer (2, 64);
        juce::MidiBuffer midi;

        while (running)
        {
            // Each block is cleared and given a single impulse on channel 0, so processing sees
            // the same input every time.
            buffer.clear();
            buffer.setSample (0, 0, 1.0f);
            processor.processBlock (buffer, midi);
        }
    });

    // The editor itself, not a subclass: a callback may arrive while the window is still being
    // built or already being taken down, which only the most derived class can take.
    int windowsThatHeard = 0;

    for (int i = 0; i < 1000; ++i)
    {
        // Each window is built and destroyed on this thread while callbacks keep arriving from the
        // automation thread.
        QuarimelAudioProcessorEditor editor (processor, processor.valueTreeState);
        // Painting the top 120 rows makes the paint code run while other threads keep changing
        // parameters.
        editor.createComponentSnapshot ({ 0, 0, 300, 120 });
        // Counts the windows that heard at least one callback from the automation thread during
        // their lifetime.
        windowsThatHeard += editor.needsRepaint.load() ? 1 : 0;
    }

    // Both threads are stopped and joined before the processor they use goes out of scope.
    running = false;
    automation.join();
    audio.join();
    EXPECT_GT (windowsThatHeard, 0);
}
