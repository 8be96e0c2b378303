// The processor used from three threads at once, as a host uses it: the audio thread processes
// blocks in both modes, another thread automates every parameter, and the message thread saves
// and restores the state. Run under ThreadSanitizer, this also proves the absence of data races.

#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <set>
#include <string>
#include <thread>

using namespace quarimel_test;

namespace
{
// Every parameter moves between two values under automation; the two restored states hold a
// third and a fourth.
struct Values
{
    const char* id;
    float automatedA;
    float automatedB;
    float restoredA;
    float restoredB;
};

const Values parameterValues[] {
    { "MIDIMODE", 0.0f, 1.0f, 1.0f, 0.0f },
    { "BANDMODE", 0.0f, 2.0f, 1.0f, 2.0f },
    { "root_frequency", 220.0f, 3000.0f, 1234.5f, 87.25f },
    { "RATIO", 1.25f, 0.75f, 1.5f, 2.0f },
    { "RESONANCE", 10.0f, 55.5f, 0.7f, 100.0f },
    { "band_selector", 0.25f, 0.75f, 0.5f, 1.0f },
    { "ATTACK", 0.01f, 1.0f, 0.25f, 5.0f },
    { "DECAY", 0.5f, 0.01f, 2.0f, 0.0001f },
    { "DRYWET", 0.5f, 1.0f, 0.0f, 0.75f },
    { "C", 0.0f, 1.0f, 1.0f, 0.0f },
    { "CSHARP", 1.0f, 0.0f, 0.0f, 1.0f },
    { "D", 0.0f, 1.0f, 1.0f, 1.0f },
    { "DSHARP", 1.0f, 0.0f, 0.0f, 0.0f },
    { "E", 0.0f, 1.0f, 1.0f, 0.0f },
    { "F", 1.0f, 0.0f, 0.0f, 1.0f },
    { "FSHARP", 0.0f, 1.0f, 1.0f, 1.0f },
    { "G", 1.0f, 0.0f, 0.0f, 0.0f },
    { "GSHARP", 0.0f, 1.0f, 1.0f, 0.0f },
    { "A", 1.0f, 0.0f, 0.0f, 1.0f },
    { "ASHARP", 0.0f, 1.0f, 1.0f, 1.0f },
    { "B", 1.0f, 0.0f, 0.0f, 0.0f },
};

// The value a parameter holds once it has been set to v, and once that is saved and restored.
float heldValue (QuarimelAudioProcessor& scratch, const char* id, float v)
{
    setParameter (scratch, id, v);
    return rawValue (scratch, id);
}

juce::MemoryBlock stateWith (bool second)
{
    QuarimelAudioProcessor source;

    for (const auto& p : parameterValues)
        setParameter (source, p.id, second ? p.restoredB : p.restoredA);

    juce::MemoryBlock block;
    source.getStateInformation (block);
    return block;
}

// A saved state must name every parameter exactly once, each with a value that one of the
// threads set: a torn or mixed-up value would be neither.
::testing::AssertionResult holdsOnlyKnownValues (const juce::MemoryBlock& block,
                                                 const std::map<std::string, std::set<float>>& known)
{
    const auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());

    if (xml == nullptr)
        return ::testing::AssertionFailure() << "the saved state does not parse";

    std::set<std::string> seen;

    for (const auto* element : xml->getChildIterator())
    {
        const auto id = element->getStringAttribute ("id").toStdString();
        const auto value = static_cast<float> (element->getDoubleAttribute ("value"));
        const auto allowed = known.find (id);

        if (allowed == known.end() || ! seen.insert (id).second)
            return ::testing::AssertionFailure() << "unexpected or repeated element " << id;

        if (allowed->second.count (value) == 0)
            return ::testing::AssertionFailure() << id << " = " << value << " was never set";
    }

    if (seen.size() != std::size (parameterValues))
        return ::testing::AssertionFailure() << seen.size() << " parameters saved";

    return ::testing::AssertionSuccess();
}
} // namespace

TEST (Concurrency, StateCallsAndAutomationWhileTheAudioThreadProcesses)
{
    std::map<std::string, std::set<float>> known;

    {
        QuarimelAudioProcessor scratch;

        for (const auto& p : parameterValues)
        {
            auto& values = known[p.id];
            values.insert (rawValue (scratch, p.id));

            for (const float v : { p.automatedA, p.automatedB, p.restoredA, p.restoredB })
            {
                const auto held = heldValue (scratch, p.id, v);
                // A saved value restores to itself, so these stay the only values there can be.
                ASSERT_EQ (heldValue (scratch, p.id, held), held) << p.id;
                values.insert (held);
            }
        }
    }

    const juce::MemoryBlock restored[] { stateWith (false), stateWith (true) };

    QuarimelAudioProcessor processor;
    processor.prepareToPlay (48000.0, 256);

    std::atomic<bool> running { true };
    std::atomic<int> blocksProcessed { 0 };
    std::atomic<int> parameterChanges { 0 };

    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (2, 256);
        const auto signal = testSignal (256, 7);

        for (int block = 0; running; ++block)
        {
            fill (buffer, { signal, signal });
            juce::MidiBuffer midi;
            const int note = 48 + block % 24;
            midi.addEvent (block % 2 == 0 ? juce::MidiMessage::noteOn (1, note, (juce::uint8) 100)
                                          : juce::MidiMessage::noteOff (1, note - 1),
                           block % 256);
            processor.processBlock (buffer, midi);
            ++blocksProcessed;
        }
    });

    std::thread automation ([&] {
        for (int round = 0; running; ++round)
        {
            for (const auto& p : parameterValues)
                setParameter (processor, p.id, round % 2 == 0 ? p.automatedA : p.automatedB);

            ++parameterChanges;
        }
    });

    while (blocksProcessed < 10 || parameterChanges < 10)
        std::this_thread::yield();

    juce::MemoryBlock saved;

    for (int cycle = 0; cycle < 500; ++cycle)
    {
        processor.setStateInformation (restored[cycle % 2].getData(), (int) restored[cycle % 2].getSize());
        processor.getStateInformation (saved);
        EXPECT_TRUE (holdsOnlyKnownValues (saved, known)) << "cycle " << cycle;

        processor.setStateInformation (saved.getData(), (int) saved.getSize());
        processor.getStateInformation (saved);
        EXPECT_TRUE (holdsOnlyKnownValues (saved, known)) << "cycle " << cycle;
    }

    running = false;
    audio.join();
    automation.join();

    EXPECT_GE (blocksProcessed.load(), 10);
    EXPECT_GE (parameterChanges.load(), 10);

    // Once the threads are gone, the last saved state brings a new instance to the same values.
    processor.getStateInformation (saved);
    QuarimelAudioProcessor copy;
    copy.setStateInformation (saved.getData(), (int) saved.getSize());

    for (const auto& p : parameterValues)
        EXPECT_EQ (rawValue (copy, p.id), rawValue (processor, p.id)) << p.id;
}

// A host may save from a background thread (autosave) while another thread restores or saves. A
// block that a fresh instance kept is handed back, replaced and let go from several threads at
// once: every save is either that block, whole, or a state of the instance's own values.
TEST (Concurrency, SavesAndRestoresFromSeveralThreadsAtOnce)
{
    const std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <PRESET><PARAM id=\"RATIO\" value=\"0.75\"/></PRESET>";
    juce::MemoryOutputStream out;
    out.writeInt (0x21324356);
    out.writeInt ((int) text.size());
    out.write (text.data(), text.size() + 1);
    const auto refused = out.getMemoryBlock();

    const auto isOwnState = [] (const juce::MemoryBlock& block)
    {
        const auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
        return xml != nullptr && xml->hasTagName ("PARAMETERS") && xml->getNumChildElements() == (int) std::size (parameterValues);
    };

    for (int round = 0; round < 50; ++round)
    {
        QuarimelAudioProcessor processor;
        processor.setStateInformation (refused.getData(), (int) refused.getSize());

        std::atomic<bool> changed { false };
        std::atomic<int> unexpected { 0 }, keptAfterTheChange { 0 };

        const auto save = [&] {
            for (int i = 0; i < 200; ++i)
            {
                const bool changedBefore = changed;
                juce::MemoryBlock saved;
                processor.getStateInformation (saved);

                if (saved == refused)
                    keptAfterTheChange += changedBefore ? 1 : 0;
                else if (! isOwnState (saved))
                    ++unexpected;
            }
        };

        std::thread autosave (save), otherSave (save);
        std::thread restorer ([&] {
            for (int i = 0; i < 200; ++i)
                processor.setStateInformation (refused.getData(), (int) refused.getSize());
        });

        for (int i = 0; i < 1000; ++i)
            std::this_thread::yield();

        setParameter (processor, "RESONANCE", 42.0f + (float) round);
        changed = true;

        autosave.join();
        otherSave.join();
        restorer.join();

        EXPECT_EQ (unexpected.load(), 0) << "round " << round;
        EXPECT_EQ (keptAfterTheChange.load(), 0) << "round " << round;

        juce::MemoryBlock saved;
        processor.getStateInformation (saved);
        EXPECT_TRUE (isOwnState (saved)) << "round " << round;
    }
}
