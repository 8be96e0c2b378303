// The sound a host gets back from the loaded bundle, block by block, compared bit for bit with
// the resonator bank driven as the processor drives it: effect mode with defaults and with
// automation, the mono layout, the host's bypass and MIDI-mode voices played by host events.

#include "HostSupport.h"

#include <vector>

namespace
{
struct Automation
{
    int block;  // applied before this block is processed
    int index;  // parameter index
    float real; // the value as the user means it; the host sends it normalised
};

struct EffectCase
{
    const char* name;
    std::vector<Automation> automation;
    bool withNotes; // note events in every block, which effect mode must not hear
};

void PrintTo (const EffectCase& c, std::ostream* os) { *os << c.name; }

constexpr float on = 1.0f;

const EffectCase effectCases[] {
    { "Defaults", {}, false },
    { "NotesInEffectMode", {}, true },
    { "ChangedBeforeFirstBlock",
      { { 0, host::bandModeIndex, 2.0f },
        { 0, host::rootFrequencyIndex, 1234.5f },
        { 0, host::ratioIndex, 1.25f },
        { 0, host::resonanceIndex, 55.5f },
        { 0, host::bandSelectorIndex, 0.73f },
        { 0, host::dryWetIndex, 0.6f },
        { 0, host::firstNoteIndex + 0, on },  // C
        { 0, host::firstNoteIndex + 4, on },  // E
        { 0, host::firstNoteIndex + 7, on } }, // G
      false },
    { "AutomatedWhilePlaying",
      { { 2, host::rootFrequencyIndex, 2000.0f },
        { 2, host::bandModeIndex, 1.0f },
        { 3, host::bandSelectorIndex, 1.0f },
        { 5, host::dryWetIndex, 0.25f },
        { 5, host::ratioIndex, 0.75f },
        { 5, host::resonanceIndex, 0.7f },
        { 5, host::firstNoteIndex + 9, on }, // A
        { 6, host::firstNoteIndex + 9, 0.0f },
        { 6, host::rootFrequencyIndex, 87.3f } },
      true },
    { "RangeEnds",
      { { 0, host::rootFrequencyIndex, 15000.0f },
        { 0, host::ratioIndex, 2.0f },
        { 0, host::resonanceIndex, 100.0f },
        { 0, host::bandSelectorIndex, 0.0f },
        { 0, host::dryWetIndex, 0.0f },
        { 4, host::rootFrequencyIndex, 20.0f },
        { 4, host::ratioIndex, 0.5f },
        { 4, host::dryWetIndex, 1.0f } },
      false },
};

class HostedEffect : public ::testing::TestWithParam<EffectCase>
{
};

juce::MidiBuffer notesFor (int block)
{
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60 + block, (juce::uint8) 100), 5);
    midi.addEvent (juce::MidiMessage::noteOff (1, 59 + block), 100);
    return midi;
}
} // namespace

TEST_P (HostedEffect, OutputMatchesTheBankReference)
{
    const auto& c = GetParam();
    const auto instance = host::createPreparedInstance();
    ASSERT_NE (instance, nullptr);

    host::ParameterMirror mirror;
    auto raw = mirror.defaults();
    host::EffectReference reference;

    constexpr int numBlocks = 8;
    const auto signal = host::testSignal (2, numBlocks);

    for (int block = 0; block < numBlocks; ++block)
    {
        for (const auto& a : c.automation)
        {
            if (a.block != block)
                continue;

            const auto normalised = mirror.normalisedFor (a.index, a.real);
            host::automate (*instance, a.index, normalised);
            raw[(size_t) a.index] = mirror.rawAfterHostSets (a.index, normalised);
        }

        const auto midi = c.withNotes ? notesFor (block) : juce::MidiBuffer {};
        ASSERT_TRUE (host::blockMatchesReference (*instance, reference, signal, block, raw, midi)) << "block " << block;
    }
}

INSTANTIATE_TEST_SUITE_P (Cases, HostedEffect, ::testing::ValuesIn (effectCases),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (HostedEffectMono, MonoLayoutProcessesItsOneChannel)
{
    const auto instance = host::createInstance();
    ASSERT_NE (instance, nullptr);

    juce::AudioProcessor::BusesLayout mono;
    mono.inputBuses.add (juce::AudioChannelSet::mono());
    mono.outputBuses.add (juce::AudioChannelSet::mono());
    ASSERT_TRUE (instance->setBusesLayout (mono));
    instance->prepareToPlay (host::sampleRate, host::blockSize);

    host::ParameterMirror mirror;
    auto raw = mirror.defaults();

    for (const auto& [index, real] : { std::pair { (int) host::rootFrequencyIndex, 700.0f },
                                       std::pair { (int) host::dryWetIndex, 0.8f },
                                       std::pair { (int) host::bandModeIndex, 1.0f } })
    {
        const auto normalised = mirror.normalisedFor (index, real);
        host::automate (*instance, index, normalised);
        raw[(size_t) index] = mirror.rawAfterHostSets (index, normalised);
    }

    host::EffectReference reference;
    constexpr int numBlocks = 4;
    const auto signal = host::testSignal (1, numBlocks);

    for (int block = 0; block < numBlocks; ++block)
        ASSERT_TRUE (host::blockMatchesReference (*instance, reference, signal, block, raw)) << "block " << block;
}

TEST (HostedBypass, BypassPassesTheInputAndLeavesTheBanksAlone)
{
    const auto instance = host::createPreparedInstance();
    ASSERT_NE (instance, nullptr);
    auto* bypass = instance->getBypassParameter();
    ASSERT_NE (bypass, nullptr);

    constexpr int numBlocks = 6;
    const auto signal = host::testSignal (2, numBlocks);
    host::EffectReference reference;
    const auto raw = host::ParameterMirror().defaults();

    bypass->setValueNotifyingHost (1.0f);

    for (int block = 0; block < 3; ++block)
    {
        auto actual = host::blockOf (signal, block);
        juce::MidiBuffer midi;
        instance->processBlock (actual, midi);
        ASSERT_TRUE (host::sameSamples (actual, host::blockOf (signal, block))) << "bypassed block " << block;
    }

    // Back in circuit, the banks start from where they were before the bypass: here, fresh.
    bypass->setValueNotifyingHost (0.0f);

    for (int block = 3; block < numBlocks; ++block)
        ASSERT_TRUE (host::blockMatchesReference (*instance, reference, signal, block, raw)) << "block " << block;
}

//==============================================================================
namespace
{
struct VoiceBlock
{
    juce::MidiBuffer events;
    float frequency; // voice 0's tuning during the block
    float level;     // voice 0's envelope level during the block
};

// Plays the blocks into a hosted instance in MIDI mode and checks each against one sounding voice.
void playVoice (juce::AudioPluginInstance& instance, const host::RawValues& raw, std::vector<VoiceBlock>& blocks)
{
    const auto signal = host::testSignal (2, (int) blocks.size());
    host::VoiceReference reference;

    for (int block = 0; block < (int) blocks.size(); ++block)
    {
        auto& b = blocks[(size_t) block];
        auto actual = host::blockOf (signal, block);
        instance.processBlock (actual, b.events);

        auto expected = host::blockOf (signal, block);
        reference.process (expected, raw, b.frequency, b.level);

        auto dryOnly = host::blockOf (signal, block);
        host::applyDryOnly (dryOnly, raw[host::dryWetIndex]);

        // Guards the reference itself: a sounding voice must change the output.
        ASSERT_EQ (b.level == 0.0f, host::sameSamples (expected, dryOnly)) << "block " << block;
        ASSERT_TRUE (host::sameSamples (actual, expected)) << "block " << block << ", level " << b.level;
    }
}

host::RawValues enterMidiMode (juce::AudioPluginInstance& instance, float attack, float release)
{
    host::ParameterMirror mirror;
    auto raw = mirror.defaults();

    for (const auto& [index, real] : { std::pair { (int) host::midiModeIndex, 1.0f },
                                       std::pair { (int) host::attackIndex, attack },
                                       std::pair { (int) host::releaseIndex, release } })
    {
        const auto normalised = mirror.normalisedFor (index, real);
        host::automate (instance, index, normalised);
        raw[(size_t) index] = mirror.rawAfterHostSets (index, normalised);
    }

    return raw;
}

juce::MidiBuffer eventsOf (std::initializer_list<std::pair<juce::MidiMessage, int>> events)
{
    juce::MidiBuffer midi;

    for (const auto& [message, position] : events)
        midi.addEvent (message, position);

    return midi;
}
} // namespace

TEST (HostedMidi, NoteOnSoundsAVoiceAtItsPitchAndNoteOffSilencesIt)
{
    const auto instance = host::createPreparedInstance();
    ASSERT_NE (instance, nullptr);

    // The shortest attack and release reach full level and silence within one block.
    const auto raw = enterMidiMode (*instance, 0.0001f, 0.0001f);
    const auto middleC = static_cast<float> (juce::MidiMessage::getMidiNoteInHertz (60));

    std::vector<VoiceBlock> blocks;
    blocks.push_back ({ {}, 440.0f, 0.0f }); // no note yet: the wet voice sum is exactly 0
    blocks.push_back ({ eventsOf ({ { juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 17 } }), middleC, 1.0f });
    blocks.push_back ({ {}, middleC, 1.0f });
    blocks.push_back ({ eventsOf ({ { juce::MidiMessage::noteOff (1, 60), 200 } }), middleC, 0.0f });
    blocks.push_back ({ {}, middleC, 0.0f });

    playVoice (*instance, raw, blocks);
}

TEST (HostedMidi, PitchBendRetunesAndEnvelopesStepOncePerBlock)
{
    const auto instance = host::createPreparedInstance();
    ASSERT_NE (instance, nullptr);

    const auto raw = enterMidiMode (*instance, 0.005f, 0.006f);
    const auto rate = static_cast<float> (host::sampleRate);
    const auto attackStep = 100.0f / (raw[host::attackIndex] * rate);
    const auto releaseStep = 100.0f / (rate * raw[host::releaseIndex]);

    // Wheel fully down lowers the reference A from 440 Hz to 392 Hz.
    const auto bentA = static_cast<float> (juce::MidiMessage::getMidiNoteInHertz (69, 392.0));

    std::vector<VoiceBlock> blocks;
    auto level = 0.0f;
    const auto add = [&] (juce::MidiBuffer events, bool held)
    {
        level = juce::jlimit (0.0f, 1.0f, held ? level + attackStep : level - releaseStep);
        blocks.push_back ({ std::move (events), bentA, level });
    };

    add (eventsOf ({ { juce::MidiMessage::pitchWheel (1, 0), 0 }, { juce::MidiMessage::noteOn (1, 69, (juce::uint8) 64), 3 } }), true);
    add ({}, true);
    add ({}, true);
    add (eventsOf ({ { juce::MidiMessage::noteOff (1, 69), 0 } }), false);
    // A released voice keeps its pitch when the wheel moves back.
    add (eventsOf ({ { juce::MidiMessage::pitchWheel (1, 8192), 0 } }), false);
    add ({}, false);
    add ({}, false);

    ASSERT_LT (attackStep, 0.5f);   // several blocks of fade-in...
    ASSERT_LT (releaseStep, 0.5f);  // ...and of fade-out
    ASSERT_EQ (blocks.back().level, 0.0f);

    playVoice (*instance, raw, blocks);
}
