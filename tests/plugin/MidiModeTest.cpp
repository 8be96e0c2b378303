/*
 * Checks the processor's MIDI mode, in which up to six held notes each drive a voice whose two
 * channel banks are tuned to the note and the pitch wheel and weighted by a per-voice envelope
 * level. Blocks are built from short lists of MIDI messages and processed. The processor's note
 * slots, voice frequencies, envelope levels and bank parameters are then read back and compared
 * exactly with values worked out here. A reference renderer built from the same banks replays each
 * block so the audio can be matched too. Further cases cover note bookkeeping within one block,
 * envelope step sizes, unusable sample rates, non-finite levels and the switch to and from effect
 * mode.
 */
#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

using namespace quarimel_test;

namespace
{
using Slots = std::array<int, 6>;

// Rate and block length for the rendered script; the reference banks and the expected envelope
// steps are worked out from the same rate.
constexpr double testRate = 44100.0;
constexpr int blockSize = 64;

// Note-ons carry velocity 100, a real press rather than the velocity-0 release tested further
// down; the channel defaults to 1.
juce::MidiMessage on (int note, int channel = 1) { return juce::MidiMessage::noteOn (channel, note, (juce::uint8) 100); }
juce::MidiMessage off (int note, int channel = 1) { return juce::MidiMessage::noteOff (channel, note, (juce::uint8) 64); }
// Wheel positions are the 14-bit value 0..16383 with 8192 as the centre, always sent on channel 1.
juce::MidiMessage wheel (int position) { return juce::MidiMessage::pitchWheel (1, position); }

// Puts each message at its own sample position 0, 1, 2 and so on, so the buffer keeps the listed
// order; positions may run past the block's length, as in the zero-length blocks used below.
juce::MidiBuffer midiOf (const std::vector<juce::MidiMessage>& events)
{
    juce::MidiBuffer buffer;
    int position = 0;

    for (const auto& event : events)
        buffer.addEvent (event, position++);

    return buffer;
}

// Reads the six note slots of the processor's voice table, where 0 marks a free slot.
Slots slotsOf (const QuarimelAudioProcessor& processor)
{
    Slots slots {};

    for (int v = 0; v < 6; ++v)
        slots[(size_t) v] = processor.polyMidiBuffer[v];

    return slots;
}

// Tuning reference of A4 for a 14-bit wheel position: 392 Hz fully down, 440 Hz at the centre,
// steeper upwards than downwards.
double referenceA (int wheelPosition)
{
    // Maps the wheel to -1 at 0, to 0 at 8192 and to 8191/8192 at 16383, so the top is a hair
    // short of +1.
    const float position = (static_cast<float> (wheelPosition) - 8192.0f) * (1.0f / 8192.0f);
    // Downward the offset is formed in float, upward in double; the tests compare with EXPECT_EQ,
    // so this mix of precisions must stay as it is. Example: 0 gives 440 - 48 = 392 Hz, 16383
    // gives about 440 + 53.8734 = 493.8734 Hz.
    const double bend = position < 0.0f ? static_cast<double> (position * 48.0f) : static_cast<double> (position) * 53.88;
    return 440.0 + bend;
}

float noteFrequency (int note, int wheelPosition)
{
    // Equal temperament around note 69: note 57 at the centre gives 440 / 2 = 220 Hz, note 81
    // fully down gives 392 × 2 = 784 Hz.
    return static_cast<float> (referenceA (wheelPosition) * std::pow (2.0, (note - 69) / 12.0));
}

void processEmptyBlock (QuarimelAudioProcessor& processor, const std::vector<juce::MidiMessage>& events)
{
    // Two channels and no samples: MIDI is read and envelopes and tuning move, but there is no
    // audio to check.
    juce::AudioBuffer<float> buffer (2, 0);
    auto midi = midiOf (events);
    processor.processBlock (buffer, midi);
}

// MIDI mode rendered from the banks directly: six voices per channel, every bank fed the
// block's snapshot and then its voice frequency, each voice weighted by its level squared.
class MidiReference
{
public:
    // Two banks per voice, indexed by channel; a mono render only runs the first bank of each
    // voice, though the second is still tuned.
    explicit MidiReference (float rate)
    {
        for (auto& voice : banks)
            for (auto& bank : voice)
                bank.setSampleRate (rate);
    }

    std::vector<std::vector<float>> render (QuarimelAudioProcessor& processor,
                                            const std::vector<std::vector<float>>& input,
                                            const std::array<float, 6>& frequencies,
                                            const std::array<float, 6>& levels)
    {
        // Read after the processor's block, when the script's changes for this block are already
        // in place.
        const auto parameters = bankParametersFrom (processor);
        const auto dryWet = rawValue (processor, "DRYWET");

        // Released voices are passed their last held frequency, as the test keeps frequencies[v]
        // unchanged once a note ends.
        for (size_t v = 0; v < 6; ++v)
            for (auto& bank : banks[v])
            {
                bank.setParameters (parameters);
                bank.setFrequency (frequencies[v]);
            }

        // The banks keep filter state between calls, so render must be called once for every
        // processed block, in order, with that block's input.
        auto output = input;

        for (size_t c = 0; c < input.size(); ++c)
            for (auto& sample : output[c])
            {
                float sum = 0.0f;

                // All six voices run on every sample, held or not, so every bank's state advances
                // alike; a level of 0 only takes it out of the sum.
                for (size_t v = 0; v < 6; ++v)
                {
                    const float y = banks[v][c].processQuarimel (sample);
                    const double level = levels[v];
                    // Each voice adds level² times its output: a level of 0.5 contributes a
                    // quarter of its bank's output.
                    sum = static_cast<float> (static_cast<double> (sum) + (level * level) * static_cast<double> (y));
                }

                // The six-voice sum is scaled by 0.2 before the dry/wet mix; six voices at full
                // level each giving 1.0 make a wet sample of 1.2.
                const float wet = static_cast<float> (static_cast<double> (sum) * 0.2);
                sample = Tools::equalGainCrossfade (sample, wet, dryWet);
            }

        return output;
    }

private:
    // Indexed [voice][channel]; state persists across render calls.
    std::array<std::array<Quarimel, 2>, 6> banks;
};

// One scripted block: change runs before the block, events are its MIDI, heldAfter the expected
// slots and wheelAfter the wheel position once the block is done.
struct ScriptedBlock
{
    std::function<void (QuarimelAudioProcessor&)> change;
    std::vector<juce::MidiMessage> events;
    Slots heldAfter;
    int wheelAfter;
};
} // namespace

class MidiModeRenderTest : public ::testing::TestWithParam<int>
{
};

TEST_P (MidiModeRenderTest, VoicesFollowTheNotesWithTheirEnvelopes)
{
    const int numChannels = GetParam();
    QuarimelAudioProcessor processor;
    setChannelLayout (processor, numChannels);
    processor.prepareToPlay (testRate, blockSize);
    MidiReference reference ((float) testRate);

    const auto none = [] (QuarimelAudioProcessor&) {};
    // Block 2 presses 48 before releasing 76, so 48 cannot reuse slot 1 and goes to slot 2; block
    // 4 sends two wheel moves and only the last, 2000, counts; block 5 puts 64 into the first free
    // slot, 0.
    const std::vector<ScriptedBlock> script {
        { [] (auto& p) { setParameter (p, "MIDIMODE", 1.0f); setParameter (p, "ATTACK", 0.01f); setParameter (p, "DECAY", 0.03f); },
          { on (69), on (76, 2) }, { 69, 76, 0, 0, 0, 0 }, 8192 },
        { [] (auto& p) { setParameter (p, "RATIO", 1.3f); }, {}, { 69, 76, 0, 0, 0, 0 }, 8192 },
        { none, { on (48), off (76, 2) }, { 69, 0, 48, 0, 0, 0 }, 8192 },
        { none, { wheel (12000) }, { 69, 0, 48, 0, 0, 0 }, 12000 },
        { [] (auto& p) { setParameter (p, "RESONANCE", 70.0f); setParameter (p, "band_selector", 0.9f); setParameter (p, "BANDMODE", 2.0f); },
          { off (69), wheel (9000), wheel (2000) }, { 0, 0, 48, 0, 0, 0 }, 2000 },
        { [] (auto& p) { setParameter (p, "E", 1.0f); setParameter (p, "DRYWET", 0.5f); },
          { on (64) }, { 64, 0, 48, 0, 0, 0 }, 2000 },
        { [] (auto& p) { setParameter (p, "DECAY", 0.5f); setParameter (p, "root_frequency", 5000.0f); },
          {}, { 64, 0, 48, 0, 0, 0 }, 2000 },
    };

    // Voices start at 440 Hz with level 0 and keep their last frequency after release; the
    // assertions below hold the processor to this.
    std::array<float, 6> frequencies { 440.0f, 440.0f, 440.0f, 440.0f, 440.0f, 440.0f };
    std::array<float, 6> levels {};

    for (size_t block = 0; block < script.size(); ++block)
    {
        SCOPED_TRACE ("block " + std::to_string (block));
        const auto& step = script[block];
        // Applied before the block so that the block already runs with the new values.
        step.change (processor);

        const auto input = [&] {
            std::vector<std::vector<float>> channels;
            for (int c = 0; c < numChannels; ++c)
                channels.push_back (testSignal (blockSize, (std::uint32_t) (10 * block + (size_t) c + 3)));
            return channels;
        }();

        juce::AudioBuffer<float> buffer (numChannels, blockSize);
        fill (buffer, input);
        auto midi = midiOf (step.events);
        processor.processBlock (buffer, midi);

        // Envelopes move once per block, not per sample: with ATTACK 0.01 s at 44.1 kHz the step
        // is 100 / 441 ≈ 0.227, so a held note reaches the clamp at 1 in its fifth block.
        const float attackStep = 100.0f / (rawValue (processor, "ATTACK") * (float) testRate);
        // With DECAY 0.03 s the release step is 100 / 1323 ≈ 0.076; block 6 sets DECAY to 0.5 s
        // and the step falls to about 0.0045.
        const float releaseStep = 100.0f / ((float) testRate * rawValue (processor, "DECAY"));

        for (size_t v = 0; v < 6; ++v)
        {
            const int note = step.heldAfter[v];

            // Only held voices are retuned, from the wheel position after the block.
            if (note != 0)
                frequencies[v] = noteFrequency (note, step.wheelAfter);

            // Levels rise while a note is held and fall otherwise, clamped to 0..1 after the step.
            levels[v] = juce::jlimit (0.0f, 1.0f, note != 0 ? levels[v] + attackStep : levels[v] - releaseStep);
        }

        // ASSERT so the per-voice checks never run against a different voice assignment.
        ASSERT_EQ (slotsOf (processor), step.heldAfter);
        for (size_t v = 0; v < 6; ++v)
        {
            EXPECT_EQ (processor.voiceFrequencies[v], frequencies[v]) << "voice " << v;
            EXPECT_EQ (processor.envelopes[v], levels[v]) << "voice " << v;
        }

        // The processor's output must match the reference built from the frequencies and levels
        // just predicted.
        EXPECT_TRUE (sameBits (buffer, reference.render (processor, input, frequencies, levels)));
    }

    // The script is only worth something if voices reach full level and others fade.
    EXPECT_EQ (levels[0], 1.0f);
    EXPECT_EQ (levels[2], 1.0f);
    // Voice 1 is held for two blocks (≈0.454), then falls for four blocks at ≈0.076 and one at
    // ≈0.0045, ending near 0.147.
    EXPECT_GT (levels[1], 0.0f);
    EXPECT_LT (levels[1], 0.5f);
}

// Runs the script with one and two channels; the reference runs only as many banks per voice as
// there are channels.
INSTANTIATE_TEST_SUITE_P (MidiMode, MidiModeRenderTest, ::testing::Values (1, 2),
                          [] (const ::testing::TestParamInfo<int>& info) { return info.param == 1 ? "Mono" : "Stereo"; });

TEST (MidiMode, EnvelopeStepsFollowTimeAndSampleRate)
{
    QuarimelAudioProcessor processor;
    // The expected steps below use only time and rate, e.g. 100 / (5 × 48000) = 1/2400 for the
    // release.
    processor.prepareToPlay (48000.0, 512);
    setParameter (processor, "MIDIMODE", 1.0f);
    setParameter (processor, "ATTACK", 0.0001f);
    setParameter (processor, "DECAY", 5.0f);

    processEmptyBlock (processor, { on (60) });
    // 100 / (0.0001 × 48000) ≈ 20.8, so a single block takes the level straight to the clamp at 1.
    EXPECT_GT (processor.attackStep, 20.0f);
    EXPECT_EQ (processor.envelopes[0], 1.0f);

    processEmptyBlock (processor, { off (60) });
    EXPECT_EQ (processor.releaseStep, 1.0f / 2400.0f);
    EXPECT_EQ (processor.envelopes[0], 1.0f - 1.0f / 2400.0f);

    // The release block counts as the first; at 1/2400 per block the level reaches 0 after about
    // 2400 blocks, and the 3000 cap ends the loop if it never does.
    int blocksToSilence = 1;
    while (processor.envelopes[0] > 0.0f && blocksToSilence < 3000)
    {
        processEmptyBlock (processor, {});
        ++blocksToSilence;
    }

    EXPECT_NEAR (blocksToSilence, 2400, 1);
}

TEST (MidiMode, PitchWheelMovesTheHeldNotes)
{
    struct Case
    {
        int wheel;
        int note;
        float expected;
    };

    // Fully down, centre, fully up, an octave below at the centre, an octave above fully down, and
    // half-way down at -24 Hz.
    const Case cases[] {
        { 0, 69, 392.0f },
        { 8192, 69, 440.0f },
        { 16383, 69, 493.8734f },
        { 8192, 57, 220.0f },
        { 0, 81, 784.0f },
        { 4096, 69, 416.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("wheel " + std::to_string (c.wheel) + ", note " + std::to_string (c.note));
        // A fresh, unprepared processor per case, so no earlier slot or wheel position carries
        // over.
        QuarimelAudioProcessor processor;
        setParameter (processor, "MIDIMODE", 1.0f);
        // The note is pressed in one block and the wheel moved in the next, so a note already held
        // must be retuned by a later wheel message.
        processEmptyBlock (processor, { on (c.note) });
        processEmptyBlock (processor, { wheel (c.wheel) });
        EXPECT_NEAR (processor.voiceFrequencies[0], c.expected, 0.0005f);
    }
}

TEST (MidiMode, ReleasedVoiceKeepsItsPitchWhenTheWheelMoves)
{
    QuarimelAudioProcessor processor;
    setParameter (processor, "MIDIMODE", 1.0f);
    processEmptyBlock (processor, { on (69), on (81) });
    // 81 is released in the same block as the wheel goes fully down: voice 0 still holds 69 and
    // drops to 392 Hz, while voice 1 and both of its banks keep the 880 Hz they had at the centre.
    processEmptyBlock (processor, { off (81), wheel (0) });

    EXPECT_FLOAT_EQ (processor.voiceFrequencies[0], 392.0f);
    EXPECT_FLOAT_EQ (processor.voiceFrequencies[1], 880.0f);
    EXPECT_FLOAT_EQ (processor.engines[1][0].parameters.rootFrequency, 880.0f);
    EXPECT_FLOAT_EQ (processor.engines[1][1].parameters.rootFrequency, 880.0f);
}

TEST (MidiMode, NoteEventsWithinOneBlock)
{
    struct Case
    {
        const char* name;
        std::vector<juce::MidiMessage> before;
        std::vector<juce::MidiMessage> events;
        Slots expected;
    };

    // Each case plays before in one block and events in the next: a note-on and its note-off in
    // one block leave nothing, the channel is ignored both for releases and for repeats, a freed
    // slot is reused first, and a seventh note replaces slot 0, the first pressed.
    const std::vector<Case> cases {
        { "on and off together", {}, { on (60), off (60) }, { 0, 0, 0, 0, 0, 0 } },
        { "off then on keeps the note", { on (60) }, { off (60), on (60) }, { 60, 0, 0, 0, 0, 0 } },
        { "velocity 0 releases", { on (60), on (64) }, { juce::MidiMessage::noteOn (1, 64, (juce::uint8) 0) }, { 60, 0, 0, 0, 0, 0 } },
        { "off of a note not held", { on (60) }, { off (61) }, { 60, 0, 0, 0, 0, 0 } },
        { "repeated on", { on (60) }, { on (60, 2) }, { 60, 0, 0, 0, 0, 0 } },
        { "channels count alike", { on (60, 3) }, { off (60, 16), on (62, 10) }, { 62, 0, 0, 0, 0, 0 } },
        { "freed slot is filled first", { on (60), on (64), on (67) }, { off (64), on (72) }, { 60, 72, 67, 0, 0, 0 } },
        { "seventh note takes the oldest voice", { on (60), on (62), on (64), on (65), on (67), on (69) }, { on (71) },
          { 71, 62, 64, 65, 67, 69 } },
        { "other messages are ignored", {},
          { juce::MidiMessage::controllerEvent (1, 64, 127), juce::MidiMessage::aftertouchChange (1, 60, 90),
            juce::MidiMessage::programChange (1, 5), juce::MidiMessage::allNotesOff (1), on (62) },
          { 62, 0, 0, 0, 0, 0 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        QuarimelAudioProcessor processor;
        setParameter (processor, "MIDIMODE", 1.0f);
        processEmptyBlock (processor, c.before);
        processEmptyBlock (processor, c.events);

        EXPECT_EQ (slotsOf (processor), c.expected);
        // numNotes must equal the count of non-zero slots, e.g. 3 for { 60, 72, 67, 0, 0, 0 }.
        EXPECT_EQ (processor.polyMidiBuffer.numNotes, (int) std::count_if (c.expected.begin(), c.expected.end(), [] (int n) { return n != 0; }));
    }
}

TEST (MidiMode, NoteOnAndOffInOneBlockIsNotHeard)
{
    QuarimelAudioProcessor processor;
    setParameter (processor, "MIDIMODE", 1.0f);
    setParameter (processor, "ATTACK", 0.0001f);
    // With a 0.0001 s attack one held block would reach full level, so level 0 and the untouched
    // 440 Hz show the note never took a voice and the wheel alone retuned nothing.
    processEmptyBlock (processor, { on (90), off (90), wheel (16383) });

    EXPECT_EQ (processor.voiceFrequencies[0], 440.0f);
    EXPECT_EQ (processor.envelopes[0], 0.0f);
}

TEST (MidiMode, EmptyBlockStillReadsNotesMovesEnvelopesAndRetunes)
{
    QuarimelAudioProcessor processor;
    setParameter (processor, "MIDIMODE", 1.0f);
    setParameter (processor, "RATIO", 1.125f);

    // The buffer has no samples but points at two values, which must stay unchanged: nothing is
    // written into a zero-length block.
    float sentinel[2] { 3.0f, -3.0f };
    float* channels[] { sentinel, sentinel + 1 };
    juce::AudioBuffer<float> empty (channels, 2, 0);
    auto midi = midiOf ({ on (64), wheel (16383) });
    processor.processBlock (empty, midi);

    EXPECT_EQ (sentinel[0], 3.0f);
    EXPECT_EQ (sentinel[1], -3.0f);
    EXPECT_EQ (processor.polyMidiBuffer[0], 64);
    // An unprepared processor runs at 48 kHz: with the default 0.4 s attack the first held block
    // gives 100 / 19200 ≈ 0.0052.
    EXPECT_EQ (processor.envelopes[0], 100.0f / (rawValue (processor, "ATTACK") * 48000.0f));
    EXPECT_EQ (processor.voiceFrequencies[0], noteFrequency (64, 16383));

    // Both banks of every voice get the new RATIO and their voice's frequency, held or not, though
    // the block carried no audio.
    for (size_t v = 0; v < 6; ++v)
        for (const auto& bank : processor.engines[v])
        {
            EXPECT_EQ (bank.parameters.ratio, rawValue (processor, "RATIO")) << "voice " << v;
            EXPECT_EQ (bank.parameters.rootFrequency, processor.voiceFrequencies[v]) << "voice " << v;
        }
}

TEST (MidiMode, VoicesWithoutNotesStartAtAFinitePitchAndStaySilent)
{
    QuarimelAudioProcessor processor;

    // Checked before prepareToPlay, so voices hold a finite pitch from construction.
    for (const auto frequency : processor.voiceFrequencies)
        EXPECT_EQ (frequency, 440.0f);

    processor.prepareToPlay (testRate, blockSize);
    setParameter (processor, "MIDIMODE", 1.0f);
    juce::MidiBuffer noMidi;

    // Three blocks on the same noise; each must equal the dry signal passed through the crossfade
    // at the default DRYWET of 1.0.
    for (int block = 0; block < 3; ++block)
    {
        const auto input = std::vector<std::vector<float>> { testSignal (blockSize, 41), testSignal (blockSize, 42) };
        juce::AudioBuffer<float> buffer (2, blockSize);
        fill (buffer, input);
        processor.processBlock (buffer, noMidi);

        // Level 0 times a finite bank output is exactly 0, so only the dry leak remains.
        auto expected = input;
        for (auto& channel : expected)
            for (auto& sample : channel)
                sample = Tools::equalGainCrossfade (sample, 0.0f, 1.0f);

        EXPECT_TRUE (sameBits (buffer, expected));
    }

    // With no note ever held, no bank is retuned away from 440 Hz.
    for (const auto& voice : processor.engines)
        for (const auto& bank : voice)
            EXPECT_EQ (bank.parameters.rootFrequency, 440.0f);
}

TEST (MidiMode, EffectModeStillReleasesNotesButIgnoresEverythingElse)
{
    QuarimelAudioProcessor processor;
    // Attack and release of 0.0001 s give steps of about 20.8 at 48 kHz, so every level reaches 0
    // or 1 within one block.
    setParameter (processor, "MIDIMODE", 1.0f);
    setParameter (processor, "ATTACK", 0.0001f);
    setParameter (processor, "DECAY", 0.0001f);
    processEmptyBlock (processor, { on (60), on (64), on (67) });
    ASSERT_EQ (slotsOf (processor), (Slots { 60, 64, 67, 0, 0, 0 }));

    setParameter (processor, "MIDIMODE", 0.0f);
    // In effect mode the note-off and the velocity-0 note-on still free slots 0 and 1, but 72
    // takes no slot and the fully-down wheel is not applied.
    processEmptyBlock (processor, { off (60), juce::MidiMessage::noteOn (1, 64, (juce::uint8) 0), on (72), wheel (0) });

    EXPECT_EQ (slotsOf (processor), (Slots { 0, 0, 67, 0, 0, 0 }));
    EXPECT_EQ (processor.polyMidiBuffer.numNotes, 1);
    EXPECT_EQ (processor.pitchWheel, 0.0f);
    // Envelopes stay where they were while effect mode runs, even for the released voices.
    EXPECT_EQ (processor.envelopes[0], 1.0f);
    EXPECT_EQ (processor.envelopes[1], 1.0f);
    EXPECT_EQ (processor.envelopes[2], 1.0f);
    EXPECT_FLOAT_EQ (processor.voiceFrequencies[2], noteFrequency (67, 8192));

    // Back in MIDI mode the released voices fade and nothing pressed in effect mode sounds.
    setParameter (processor, "MIDIMODE", 1.0f);
    // One MIDI-mode block at the 20.8 release step is enough to bring the released voices to 0;
    // voice 3 stays 0 because 72 never got a slot.
    processEmptyBlock (processor, {});
    EXPECT_EQ (processor.envelopes[0], 0.0f);
    EXPECT_EQ (processor.envelopes[1], 0.0f);
    EXPECT_EQ (processor.envelopes[2], 1.0f);
    EXPECT_EQ (processor.envelopes[3], 0.0f);
    EXPECT_EQ (slotsOf (processor), (Slots { 0, 0, 67, 0, 0, 0 }));
}

namespace
{
// Plays MIDI mode with a note held from the first block, on noise, and returns the blocks played.
std::vector<juce::AudioBuffer<float>> playHeldNote (QuarimelAudioProcessor& processor, int numBlocks)
{
    // Sets the mode and a 0.01 s attack on every call, so all processors compared are played the
    // same way.
    setParameter (processor, "MIDIMODE", 1.0f);
    setParameter (processor, "ATTACK", 0.01f);
    std::vector<juce::AudioBuffer<float>> played;

    for (int block = 0; block < numBlocks; ++block)
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        // Seeds depend only on the block index, so every call feeds the same noise.
        fill (buffer, { testSignal (blockSize, (std::uint32_t) (2 * block)), testSignal (blockSize, (std::uint32_t) (2 * block + 1)) });
        // Note 57 is pressed in the first block only and never released.
        auto midi = midiOf (block == 0 ? std::vector<juce::MidiMessage> { on (57) } : std::vector<juce::MidiMessage> {});
        processor.processBlock (buffer, midi);
        played.push_back (buffer);
    }

    return played;
}

::testing::AssertionResult samePlay (const std::vector<juce::AudioBuffer<float>>& actual,
                                     const std::vector<juce::AudioBuffer<float>>& expected)
{
    // Walks the expected blocks, so actual must have at least as many; each is copied into
    // per-channel vectors of blockSize samples and the first block that differs is named in the
    // failure.
    for (size_t block = 0; block < expected.size(); ++block)
    {
        std::vector<std::vector<float>> channels;

        for (int c = 0; c < expected[block].getNumChannels(); ++c)
            channels.emplace_back (expected[block].getReadPointer (c), expected[block].getReadPointer (c) + blockSize);

        if (auto result = sameBits (actual[block], channels); ! result)
            return result << " in block " << block;
    }

    return ::testing::AssertionSuccess();
}
} // namespace

// Rates that hosts have sent or could send and that mean nothing (1e300 and 1e-300 become
// infinity and 0 as floats): the processor plays as if it had not been told, at 48 kHz before
// any usable rate and at the last usable one after it.
TEST (MidiMode, SampleRatesThatAreNotUsableAreIgnored)
{
    const double unusable[] { std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::quiet_NaN(),
                              std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                              0.0, -48000.0, 1.0e300, 1.0e-300 };

    // Reference plays at 48 kHz and 44.1 kHz are computed once; every processor compared below is
    // new, so filter and envelope state start alike.
    QuarimelAudioProcessor at48k, at44k;
    at48k.prepareToPlay (48000.0, blockSize);
    at44k.prepareToPlay (44100.0, blockSize);
    const auto expected48k = playHeldNote (at48k, 8);
    const auto expected44k = playHeldNote (at44k, 8);

    for (const auto rate : unusable)
    {
        SCOPED_TRACE ("rate " + std::to_string (rate));

        QuarimelAudioProcessor fresh;
        fresh.prepareToPlay (rate, blockSize);
        EXPECT_TRUE (samePlay (playHeldNote (fresh, 8), expected48k));

        // Prepared at 44.1 kHz first, then handed the unusable rate, which must leave the 44.1 kHz
        // setup in place.
        QuarimelAudioProcessor prepared;
        prepared.prepareToPlay (44100.0, blockSize);
        prepared.prepareToPlay (rate, blockSize);
        EXPECT_TRUE (samePlay (playHeldNote (prepared, 8), expected44k));
    }
}

// Whatever put it there, a level that is not finite is brought back into 0..1 by the next block,
// held or released, and the voice then moves on from there as usual.
TEST (MidiMode, EnvelopeLevelsRecoverFromValuesThatAreNotFinite)
{
    struct Case
    {
        float level;
        float expected;
    };

    const Case cases[] { { std::numeric_limits<float>::quiet_NaN(), 0.0f },
                         { -std::numeric_limits<float>::quiet_NaN(), 0.0f },
                         { std::numeric_limits<float>::infinity(), 1.0f },
                         { -std::numeric_limits<float>::infinity(), 0.0f } };

    for (const bool held : { true, false })
        for (const auto& c : cases)
        {
            SCOPED_TRACE (std::to_string (c.level) + (held ? ", held" : ", released"));
            QuarimelAudioProcessor processor;
            setParameter (processor, "MIDIMODE", 1.0f);
            // A 5 s attack gives a step of 100 / 240000 = 1/2400 at the default 48 kHz, so a held
            // note starting from 0 stays well inside the range.
            setParameter (processor, "ATTACK", 5.0f);

            if (held)
                processEmptyBlock (processor, { on (60) });

            // Written straight into the envelope after any press, so the next block starts from
            // the non-finite value.
            processor.envelopes[0] = c.level;
            processEmptyBlock (processor, {});
            EXPECT_EQ (processor.envelopes[0], c.expected);

            processEmptyBlock (processor, {});
            // The second block must take one ordinary step from the recovered value: held from 0
            // to 1/2400, held at 1 staying 1 after the clamp, released from 1 down by the release
            // step, released at 0 staying 0.
            const auto next = c.expected + (held ? processor.attackStep : -processor.releaseStep);
            EXPECT_EQ (processor.envelopes[0], juce::jlimit (0.0f, 1.0f, next));
        }
}
