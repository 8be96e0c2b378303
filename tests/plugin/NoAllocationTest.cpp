/*
 * Verifies that block processing makes no heap calls, counted by heapCallsDuring, in mono and
 * stereo. A first test shows the counter does see allocations made by the framework, so a count of
 * zero elsewhere means something. A shared routine then plays a fixed run of blocks that switch
 * between MIDI and effect mode and change parameters between blocks. Their MIDI overflows the six
 * voices and includes long system-exclusive messages, some of the blocks have zero length, and
 * only the processBlock calls are counted. The editor test repeats this with the editor open and
 * also counts its parameter listener's callbacks.
 */
#include "AllocationCounter.h"
#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

using namespace quarimel_test;

namespace
{
juce::MidiMessage longSysEx()
{
    // 200 data bytes, each masked below 0x80 as system-exclusive data must be; long enough that
    // copying the message allocates, as the first test checks.
    std::vector<juce::uint8> data (200);

    for (size_t i = 0; i < data.size(); ++i)
        data[i] = (juce::uint8) (i & 0x7f);

    return juce::MidiMessage::createSysExMessage (data.data(), (int) data.size());
}

// Everything a block may carry: notes (more than six, so a voice is taken over), a long
// system-exclusive message, controllers and the wheel.
juce::MidiBuffer busyMidi()
{
    juce::MidiBuffer midi;
    int position = 0;

    for (const int note : { 60, 62, 64, 65, 67, 69, 71 })
        midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 90), position++);

    midi.addEvent (longSysEx(), position++);
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, 64), position++);
    midi.addEvent (juce::MidiMessage::pitchWheel (1, 11000), position++);
    // The releases follow the wheel, so one block both takes over a voice and frees slots.
    midi.addEvent (juce::MidiMessage::noteOff (1, 62), position++);
    midi.addEvent (juce::MidiMessage::noteOn (1, 64, (juce::uint8) 0), position++);
    midi.addEvent (longSysEx(), position++);
    return midi;
}
} // namespace

TEST (NoAllocation, CounterSeesFrameworkAllocations)
{
    const auto sysEx = longSysEx();

    EXPECT_GT (heapCallsDuring ([&] { const juce::MidiMessage copy (sysEx); }), 0);
    EXPECT_GT (heapCallsDuring ([] { const juce::String text (juce::String ("quarimel") + juce::String (42)); }), 0);
    // An empty lambda must count 0, so the counter reports nothing outside the call it wraps.
    EXPECT_EQ (heapCallsDuring ([] {}), 0);
}

namespace
{
// Plays blocks that switch modes, change parameters and carry busy MIDI, and requires each
// processBlock call to allocate nothing.
void expectBlocksAllocateNothing (QuarimelAudioProcessor& processor, int numChannels)
{
    juce::AudioBuffer<float> buffer (numChannels, 256);
    juce::AudioBuffer<float> empty (numChannels, 0);
    auto midi = busyMidi();
    // Note-offs for every note pressed except 62, some no longer held, plus another long message.
    juce::MidiBuffer releases;
    for (const int note : { 60, 64, 65, 67, 69, 71 })
        releases.addEvent (juce::MidiMessage::noteOff (1, note), 0);
    releases.addEvent (longSysEx(), 1);

    struct Block
    {
        bool midiMode;
        juce::AudioBuffer<float>* audio;
        juce::MidiBuffer* events;
        float ratio;
    };

    // Modes alternate so each switch is crossed in both directions, and the zero-length buffer is
    // played once in each mode.
    const Block blocks[] {
        { false, &buffer, &midi, 1.5f },
        { false, &buffer, &releases, 1.2f },
        { true, &buffer, &midi, 1.2f },
        { true, &empty, &midi, 0.9f },
        { true, &buffer, &releases, 0.9f },
        { true, &buffer, &midi, 1.7f },
        { false, &buffer, &midi, 1.7f },
        { false, &empty, &releases, 1.1f },
    };

    for (size_t i = 0; i < std::size (blocks); ++i)
    {
        const auto& block = blocks[i];
        setParameter (processor, "MIDIMODE", block.midiMode ? 1.0f : 0.0f);
        setParameter (processor, "RATIO", block.ratio);
        setParameter (processor, "RESONANCE", 10.0f + (float) i);

        // Refilled before every block with a sawtooth from -0.5 to about 0.47, so each block
        // starts from the same input rather than the last output.
        for (int c = 0; c < numChannels; ++c)
            for (int s = 0; s < buffer.getNumSamples(); ++s)
                buffer.setSample (c, s, (s % 37) / 37.0f - 0.5f);

        // Parameter changes and refilling happen outside the counted call; only processBlock is
        // counted.
        EXPECT_EQ (heapCallsDuring ([&] { processor.processBlock (*block.audio, *block.events); }), 0) << "block " << i;
    }
}
} // namespace

class NoAllocationTest : public ::testing::TestWithParam<int>
{
};

TEST_P (NoAllocationTest, ProcessBlockAllocatesNothingInEitherMode)
{
    const int numChannels = GetParam();
    QuarimelAudioProcessor processor;
    setChannelLayout (processor, numChannels);
    processor.prepareToPlay (48000.0, 256);
    expectBlocksAllocateNothing (processor, numChannels);
}

// With the window open its parameter listener runs on the host's automation thread, which
// may be the audio thread: it must not allocate either.
TEST_P (NoAllocationTest, NothingAllocatesWithTheEditorOpen)
{
    const int numChannels = GetParam();
    QuarimelAudioProcessor processor;
    setChannelLayout (processor, numChannels);
    processor.prepareToPlay (48000.0, 256);
    // Declared after the processor, so the editor is destroyed first.
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    auto* listener = dynamic_cast<juce::AudioProcessorParameter::Listener*> (editor.get());
    ASSERT_NE (listener, nullptr);

    expectBlocksAllocateNothing (processor, numChannels);

    EXPECT_EQ (heapCallsDuring ([&] {
                   // 21 indices, one per parameter in the processor's table; each gets a change to
                   // 1, a gesture start and a change to 0.
                   for (int index = 0; index < 21; ++index)
                   {
                       listener->parameterValueChanged (index, 1.0f);
                       listener->parameterGestureChanged (index, true);
                       listener->parameterValueChanged (index, 0.0f);
                   }
               }),
               0);
}

INSTANTIATE_TEST_SUITE_P (NoAllocation, NoAllocationTest, ::testing::Values (1, 2),
                          [] (const ::testing::TestParamInfo<int>& info) { return info.param == 1 ? "Mono" : "Stereo"; });
