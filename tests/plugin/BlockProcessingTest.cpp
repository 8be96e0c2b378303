/*
 * Checks the processor's block processing bit for bit against a reference that drives the filter
 * banks directly, and checks how it handles odd input: a buffer with fewer channels, silence, NaN
 * samples, empty and oversized blocks, bursts of denormals, and NaN parameter values. Each test
 * builds a processor, prepares it, sets parameters with setParameter, fills buffers from
 * testSignal and compares with sameBits. The reference keeps its own bank state across blocks, so
 * it has to render every block the processor plays, in the same order, and after processBlock, so
 * that it reads the parameters that block used.
 */
#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

using namespace quarimel_test;

namespace
{
constexpr double testRate = 44100.0;
constexpr int blockSize = 64;

// Effect mode, rendered from the banks directly: one bank per channel, fed the block's
// parameter snapshot, wet = 0.2 x bank output, then the dry/wet crossfade.
class EffectReference
{
public:
    // The rate has to equal the one given to prepareToPlay, or the reference banks and the
    // processor's banks are set up differently and the bitwise comparison fails.
    explicit EffectReference (float rate)
    {
        for (auto& bank : banks)
            bank.setSampleRate (rate);
    }

    // Reads the processor's current parameters. Call it after processBlock and before the next
    // parameter change, so the snapshot is the one the block just played with.
    std::vector<std::vector<float>> render (QuarimelAudioProcessor& processor, const std::vector<std::vector<float>>& input)
    {
        const auto parameters = bankParametersFrom (processor);
        const auto dryWet = rawValue (processor, "DRYWET");
        auto output = input;

        for (size_t c = 0; c < input.size(); ++c)
        {
            // Set once per channel, before any sample, so every sample of the block uses the same
            // snapshot, as the processor does.
            banks[c].setParameters (parameters);

            for (auto& sample : output[c])
            {
                // The bank output is widened to double, scaled by 0.2 and only then rounded back
                // to float. Matching bits depend on rounding in this same order.
                const float wet = static_cast<float> (static_cast<double> (banks[c].processQuarimel (sample)) * 0.2);
                sample = Tools::equalGainCrossfade (sample, wet, dryWet);
            }
        }

        return output;
    }

private:
    // There are two banks, so input can have at most two channels. Each bank's filter state
    // carries over from one render call to the next.
    std::array<Quarimel, 2> banks;
};

// Seeds are 100 × block + channel + 1, so block 2 channel 1 uses seed 202. Each block and channel
// of these tests gets its own signal.
std::vector<std::vector<float>> blockInput (int numChannels, int blockIndex)
{
    std::vector<std::vector<float>> input;

    for (int c = 0; c < numChannels; ++c)
        input.push_back (testSignal (blockSize, (std::uint32_t) (100 * blockIndex + c + 1)));

    return input;
}
} // namespace

class EffectModeTest : public ::testing::TestWithParam<int>
{
};

TEST_P (EffectModeTest, OutputIsTheCrossfadeOfInputAndTheBanksOfVoiceZero)
{
    // The test runs once with a mono layout and once with a stereo one. The layout is set before
    // prepareToPlay so that preparing sees it.
    const int numChannels = GetParam();
    QuarimelAudioProcessor processor;
    setChannelLayout (processor, numChannels);
    processor.prepareToPlay (testRate, blockSize);
    EffectReference reference ((float) testRate);

    // Parameter moves applied before each block, as a host's automation would.
    const std::vector<std::function<void()>> changes {
        [] {},
        [&] { setParameter (processor, "RATIO", 1.25f); setParameter (processor, "band_selector", 0.8f); },
        [&] { setParameter (processor, "BANDMODE", 2.0f); setParameter (processor, "RESONANCE", 60.0f);
              setParameter (processor, "E", 1.0f); setParameter (processor, "A", 1.0f); },
        [&] { setParameter (processor, "DRYWET", 0.35f); setParameter (processor, "root_frequency", 2000.0f); },
        [&] { setParameter (processor, "BANDMODE", 1.0f); setParameter (processor, "RESONANCE", 0.7f);
              setParameter (processor, "E", 0.0f); },
        [&] { setParameter (processor, "DRYWET", 0.0f); setParameter (processor, "ATTACK", 3.0f); },
    };

    juce::MidiBuffer noMidi;

    // Block 0 changes nothing, so the first comparison checks the default parameters.
    for (size_t block = 0; block < changes.size(); ++block)
    {
        SCOPED_TRACE ("block " + std::to_string (block));
        changes[block]();
        const auto input = blockInput (numChannels, (int) block);
        juce::AudioBuffer<float> buffer (numChannels, blockSize);
        fill (buffer, input);

        processor.processBlock (buffer, noMidi);

        // Rendered after processBlock so that the reference reads the values the block just used
        // and its banks move in step with the processor's.
        EXPECT_TRUE (sameBits (buffer, reference.render (processor, input)));
    }
}

INSTANTIATE_TEST_SUITE_P (BlockProcessing, EffectModeTest, ::testing::Values (1, 2),
                          [] (const ::testing::TestParamInfo<int>& info) { return info.param == 1 ? "Mono" : "Stereo"; });

// The processor keeps its default layout while the buffer has a single channel, and the result
// must equal the mono reference.
TEST (BlockProcessing, BufferWithFewerChannelsThanTheLayoutProcessesOnlyThose)
{
    QuarimelAudioProcessor processor;
    processor.prepareToPlay (testRate, blockSize);
    EffectReference reference ((float) testRate);
    juce::MidiBuffer noMidi;

    for (int block = 0; block < 2; ++block)
    {
        const auto input = blockInput (1, block);
        juce::AudioBuffer<float> buffer (1, blockSize);
        fill (buffer, input);

        processor.processBlock (buffer, noMidi);

        EXPECT_TRUE (sameBits (buffer, reference.render (processor, input)));
    }
}

TEST (BlockProcessing, SilenceInGivesSilenceOut)
{
    QuarimelAudioProcessor processor;
    processor.prepareToPlay (testRate, blockSize);
    juce::MidiBuffer noMidi;
    juce::AudioBuffer<float> buffer (2, blockSize);

    for (int block = 0; block < 4; ++block)
    {
        // Cleared before each block, because processBlock writes its output over the buffer. A
        // magnitude of 0 means every sample in the block is exactly zero.
        buffer.clear();
        processor.processBlock (buffer, noMidi);
        EXPECT_EQ (buffer.getMagnitude (0, blockSize), 0.0f);
    }
}

class NaNRecoveryTest : public ::testing::TestWithParam<bool>
{
};

// A NaN passes the dry path in its own block, but must not stay in the banks.
TEST_P (NaNRecoveryTest, NormalBlockAfterANaNBlockIsFiniteAndWet)
{
    const bool midiMode = GetParam();
    QuarimelAudioProcessor processor;
    processor.prepareToPlay (testRate, blockSize);
    juce::MidiBuffer midi;

    if (midiMode)
    {
        setParameter (processor, "MIDIMODE", 1.0f);
        // A very short attack lets the voice sound within the NaN block. The note-on at sample 0
        // feeds that voice's banks with NaN from the start.
        setParameter (processor, "ATTACK", 0.0001f);
        midi.addEvent (juce::MidiMessage::noteOn (1, 57, (juce::uint8) 100), 0);
    }

    juce::AudioBuffer<float> buffer (2, blockSize);
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (c), std::numeric_limits<float>::quiet_NaN(), blockSize);

    processor.processBlock (buffer, midi);
    // Cleared so that the note-on is not sent again with the normal block.
    midi.clear();

    const auto input = blockInput (2, 7);
    fill (buffer, input);
    processor.processBlock (buffer, midi);

    bool anyWet = false;

    for (int c = 0; c < 2; ++c)
        for (int s = 0; s < blockSize; ++s)
        {
            const float out = buffer.getSample (c, s);
            ASSERT_TRUE (std::isfinite (out)) << "channel " << c << ", sample " << s;
            // Compares each output with the crossfade of the input and a zero wet signal at mix 1.
            // Any difference shows that the banks still contribute after the NaN block.
            anyWet = anyWet || out != Tools::equalGainCrossfade (input[(size_t) c][(size_t) s], 0.0f, 1.0f);
        }

    EXPECT_TRUE (anyWet);
}

INSTANTIATE_TEST_SUITE_P (BlockProcessing, NaNRecoveryTest, ::testing::Bool(),
                          [] (const ::testing::TestParamInfo<bool>& info) { return info.param ? "MidiMode" : "EffectMode"; });

TEST (BlockProcessing, EmptyBlockStillTakesTheParameters)
{
    QuarimelAudioProcessor processor;
    setParameter (processor, "RATIO", 1.75f);
    setParameter (processor, "BANDMODE", 1.0f);
    setParameter (processor, "DRYWET", 0.25f);

    // A zero-length buffer laid over two live floats: if processBlock wrote a sample anyway, it
    // would change these values.
    float sentinel[2] { 3.0f, -3.0f };
    float* channels[] { sentinel, sentinel + 1 };
    juce::AudioBuffer<float> empty (channels, 2, 0);
    juce::MidiBuffer noMidi;
    processor.processBlock (empty, noMidi);

    EXPECT_EQ (sentinel[0], 3.0f);
    EXPECT_EQ (sentinel[1], -3.0f);
    EXPECT_EQ (processor.dryWet, rawValue (processor, "DRYWET"));

    const auto expected = bankParametersFrom (processor);

    // In effect mode only voice 0's banks take the snapshot. A BANDMODE of 1 maps to OddEven.
    for (const auto& bank : processor.engines[0])
    {
        EXPECT_EQ (bank.parameters.ratio, expected.ratio);
        EXPECT_EQ (bank.parameters.bandMode, Quarimel::OddEven);
        EXPECT_EQ (bank.parameters.rootFrequency, expected.rootFrequency);
    }

    // Effect mode leaves the other voices' banks alone.
    EXPECT_NE (processor.engines[1][0].parameters.ratio, expected.ratio);
}

// Hosts may hand over more samples than they announced when preparing; the processor does not
// depend on the announced size and plays such blocks whole.
TEST (BlockProcessing, BlocksLargerThanThePreparedSizeArePlayedWhole)
{
    QuarimelAudioProcessor processor;
    // Prepared for 16 samples, then fed blocks of up to 20000, including a single sample and an
    // empty block. The reference banks carry their state across all of these blocks.
    processor.prepareToPlay (testRate, 16);
    setParameter (processor, "RESONANCE", 80.0f);
    EffectReference reference ((float) testRate);
    juce::MidiBuffer noMidi;

    for (const int size : { 4096, 1, 17, 0, 20000 })
    {
        const std::vector<std::vector<float>> input { testSignal (size, (std::uint32_t) size + 1u),
                                                      testSignal (size, (std::uint32_t) size + 2u) };
        juce::AudioBuffer<float> buffer (2, size);
        fill (buffer, input);

        processor.processBlock (buffer, noMidi);

        EXPECT_TRUE (sameBits (buffer, reference.render (processor, input))) << "block of " << size;
    }
}

namespace
{
bool subnormal (float value)
{
    return std::fpclassify (value) == FP_SUBNORMAL;
}

// Looks at the input level and at the first three x and y states of each band-pass filter, because
// those are where a decaying value would sit.
bool holdsSubnormals (const Quarimel& bank)
{
    if (subnormal (bank.inputLevel))
        return true;

    for (const auto& filter : bank.bpf)
        for (int i = 0; i < 3; ++i)
            if (subnormal (filter.x[i]) || subnormal (filter.y[i]))
                return true;

    return false;
}

float denormalSample (int n)
{
    // Values are -2 to 2 × 1.0e-39, below the smallest normal float, or denorm_min on every third
    // sample. For example, n = 4 gives 2 × 1.0e-39 and n = 2 gives zero.
    return n % 3 == 0 ? std::numeric_limits<float>::denorm_min() : static_cast<float> (n % 5 - 2) * 1.0e-39f;
}
} // namespace

class DenormalTest : public ::testing::TestWithParam<bool>
{
};

// Denormals are flushed for the whole block, so neither a long burst of them on the input nor
// the banks' ringing fading into that range leaves any in the banks or at the output, in either
// mode. A bank fed the same outside processBlock, where nothing flushes them, does hold them.
TEST_P (DenormalTest, BurstLeavesNoDenormalsInTheBanks)
{
    const bool midiMode = GetParam();
    constexpr int size = 256;
    QuarimelAudioProcessor processor;
    processor.prepareToPlay (48000.0, size);
    juce::MidiBuffer midi;

    if (midiMode)
    {
        setParameter (processor, "MIDIMODE", 1.0f);
        setParameter (processor, "ATTACK", 0.0001f);
        midi.addEvent (juce::MidiMessage::noteOn (1, 64, (juce::uint8) 100), 0);
    }

    // Gets the same rate and the same parameter snapshot as the processor but runs outside
    // processBlock, as the control case that shows the burst really leaves subnormals.
    Quarimel unflushed;
    unflushed.setSampleRate (48000.0f);
    unflushed.setParameters (bankParametersFrom (processor));
    bool unflushedHeldSubnormals = false;

    juce::AudioBuffer<float> buffer (2, size);

    // The first 20 blocks excite the banks with signal. During the remaining 380 the burst plays
    // while that ringing fades toward the subnormal range.
    for (int block = 0; block < 400; ++block)
    {
        const bool burst = block >= 20;
        const auto signal = testSignal (size, (std::uint32_t) block);

        for (int c = 0; c < 2; ++c)
            for (int s = 0; s < size; ++s)
                buffer.setSample (c, s, burst ? denormalSample (s) : signal[(size_t) s]);

        // Fed before processBlock, because processBlock overwrites the buffer and the unflushed
        // bank needs the same input.
        for (int s = 0; s < size; ++s)
        {
            unflushed.processQuarimel (buffer.getSample (0, s));
            unflushedHeldSubnormals = unflushedHeldSubnormals || holdsSubnormals (unflushed);
        }

        processor.processBlock (buffer, midi);
        midi.clear();

        // Only burst blocks are checked; the blocks before are excitation.
        if (! burst)
            continue;

        for (int c = 0; c < 2; ++c)
            for (int s = 0; s < size; ++s)
                ASSERT_FALSE (subnormal (buffer.getSample (c, s))) << "output of block " << block << ", sample " << s;

        // Checks every voice, not only the sounding one, because each voice's bank state must stay
        // free of subnormals.
        for (int v = 0; v < QuarimelAudioProcessor::numVoices; ++v)
            for (int c = 0; c < 2; ++c)
                ASSERT_FALSE (holdsSubnormals (processor.engines[(size_t) v][(size_t) c]))
                    << "voice " << v << ", channel " << c << " after block " << block;
    }

    EXPECT_TRUE (unflushedHeldSubnormals);
}

INSTANTIATE_TEST_SUITE_P (BlockProcessing, DenormalTest, ::testing::Bool(),
                          [] (const ::testing::TestParamInfo<bool>& info) { return info.param ? "MidiMode" : "EffectMode"; });

// A host may send a normalised value that is not a number, which the framework passes on to
// the parameter; the block plays on with the values it had.
TEST (BlockProcessing, ParameterValuesThatAreNotNumbersKeepThePreviousOnes)
{
    for (const bool midiMode : { false, true })
    {
        // Two processors get the same setup and input. Only one of them receives the NaN values,
        // so the other one's output is the expected result.
        QuarimelAudioProcessor hit, untouched;

        for (auto* processor : { &hit, &untouched })
        {
            processor->prepareToPlay (testRate, blockSize);
            setParameter (*processor, "MIDIMODE", midiMode ? 1.0f : 0.0f);
            setParameter (*processor, "BANDMODE", 2.0f);
            setParameter (*processor, "RESONANCE", 60.0f);
            setParameter (*processor, "DRYWET", 0.7f);
        }

        juce::MidiBuffer notes;
        notes.addEvent (juce::MidiMessage::noteOn (1, 57, (juce::uint8) 100), 0);

        for (int block = 0; block < 4; ++block)
        {
            // The parameters that hold a number; the framework itself turns NaN into off for a
            // switch and into the first choice for the band mode.
            if (block == 2)
                for (int index = 2; index <= 8; ++index)
                    hit.getParameters()[index]->setValueNotifyingHost (std::numeric_limits<float>::quiet_NaN());

            juce::AudioBuffer<float> a (2, blockSize), b (2, blockSize);
            fill (a, blockInput (2, block));
            fill (b, blockInput (2, block));
            // Each processor gets its own copy of the MIDI, so neither sees what the other's
            // processBlock left in its buffer.
            juce::MidiBuffer midiA (notes), midiB (notes);
            hit.processBlock (a, midiA);
            untouched.processBlock (b, midiB);
            // Cleared so that the note-on goes only to block 0.
            notes.clear();

            std::vector<std::vector<float>> expected (2);

            for (int c = 0; c < 2; ++c)
                expected[(size_t) c].assign (b.getReadPointer (c), b.getReadPointer (c) + blockSize);

            EXPECT_TRUE (sameBits (a, expected)) << (midiMode ? "MIDI" : "effect") << " mode, block " << block;
        }
    }
}
