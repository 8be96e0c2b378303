// The plug-in's process() takes nothing from the heap once it plays, whatever the host sends:
// blocks of the size it set up, shorter ones and longer ones (played in slices), notes struck and
// released, parameters moved inside a block, and blocks with up to 1,000 short events. The host
// here is the test itself, calling process() through the VST3 interfaces, so that what is counted
// is the plug-in's work alone: the framework's client and the processor.

#include "HostSupport.h"
#include "SdkProcess.h"

#include <pluginterfaces/vst/ivstmidicontrollers.h>

#include <cmath>
#include <ostream>
#include <vector>

namespace
{
constexpr int prepared = 512;

struct HeapCase
{
    const char* name;
    bool midiMode;
    std::vector<int> lengths; // the blocks, played in turn
    int notes;                // note-ons and note-offs in each block
    int pressures;            // polyphonic pressure events in each block
    int controllerPoints;     // pitch bend, channel pressure and modulation, as parameter changes
    int parameterPoints;      // points of the plug-in's own parameters inside each block
};

void PrintTo (const HeapCase& c, std::ostream* os)
{
    *os << c.name;
}

const HeapCase heapCases[] {
    { "BlocksOfThePreparedSize", false, { prepared, prepared, prepared }, 0, 0, 0, 0 },
    { "ShorterBlocks", false, { 100, 1, 0, prepared - 1 }, 0, 0, 0, 0 },
    { "LongerBlocksPlayedInSlices", false, { prepared + 1, 4 * prepared, 16 * prepared + 17 }, 0, 0, 0, 0 },
    { "NotesStruckAndReleased", true, { prepared, prepared, 100, 3 * prepared, prepared }, 12, 0, 0, 0 },
    { "ParametersMovedInsideBlocks", true, { prepared, prepared, 2 * prepared + 5, prepared }, 4, 0, 12, 24 },
    { "ThousandEventsInABlock", true, { prepared, prepared }, 600, 100, 300, 0 },
    { "ThousandEventsInASlicedBlock", true, { 8 * prepared }, 600, 100, 300, 0 },
};

// Fills a block's events and parameter changes, spread over the block.
void fill (const HeapCase& c, int length, int blockIndex, const host::SdkProcessor& processor,
           host::SdkEvents& events, host::SdkParameterChanges& changes)
{
    if (length == 0)
        return;

    const auto at = [length] (int k, int count) { return (int) ((long) k * length / count); };

    for (int k = 0; k < c.notes; ++k)
    {
        // Notes go on in pairs and the first of each pair goes off again within the block, so
        // that voices are taken, released and taken over.
        const auto note = 36 + (k / 2 + blockIndex * 7) % 48;

        if (k % 2 == 0)
            events.noteOn (at (k, c.notes), note);
        else
            events.noteOff (at (k, c.notes), 36 + ((k - 1) / 2 + blockIndex * 7) % 48);
    }

    for (int k = 0; k < c.pressures; ++k)
        events.polyPressure (at (k, c.pressures), 60, (float) (k % 128) / 127.0f);

    const int controllers[] { Steinberg::Vst::kPitchBend, Steinberg::Vst::kAfterTouch, Steinberg::Vst::kCtrlModWheel };

    for (int k = 0; k < c.controllerPoints; ++k)
        changes.add (processor.midiControllerID (controllers[k % 3]), at (k, c.controllerPoints), (double) (k % 100) / 100.0);

    // Ratio, resonance, band selector, dry/wet and root frequency, each moving several times.
    const int moved[] { host::ratioIndex, host::resonanceIndex, host::bandSelectorIndex, host::dryWetIndex, host::rootFrequencyIndex };

    for (int k = 0; k < c.parameterPoints; ++k)
        changes.add (processor.parameterID (moved[k % 5]), at (k, c.parameterPoints), 0.2 + 0.6 * (double) ((k * 7 + blockIndex) % 10) / 10.0);
}

// Finite, and processed: neither silence nor the input passed through untouched.
bool processed (const juce::AudioBuffer<float>& block, const juce::AudioBuffer<float>& input)
{
    bool changed = block.getNumSamples() == 0;
    bool sounding = changed;

    for (int channel = 0; channel < block.getNumChannels(); ++channel)
        for (int s = 0; s < block.getNumSamples(); ++s)
        {
            const auto sample = block.getSample (channel, s);

            if (! std::isfinite (sample))
                return false;

            sounding = sounding || sample != 0.0f;
            changed = changed || sample != input.getSample (channel, s);
        }

    return sounding && changed;
}
} // namespace

class HostedProcess : public ::testing::TestWithParam<HeapCase>
{
};

TEST_P (HostedProcess, TakesNothingFromTheHeap)
{
    const auto& c = GetParam();
    const auto instance = host::createInstance();
    ASSERT_NE (instance, nullptr);

    if (c.midiMode)
        host::automate (*instance, host::midiModeIndex, 1.0f);

    host::SdkProcessor processor (*instance);
    ASSERT_TRUE (processor.start (prepared, host::sampleRate));
    ASSERT_NE (processor.midiControllerID (Steinberg::Vst::kPitchBend), Steinberg::Vst::kNoParamId);

    const auto signal = host::testSignal (2, 16 * prepared / host::blockSize + 1);

    for (size_t b = 0; b < c.lengths.size(); ++b)
    {
        const auto length = c.lengths[b];
        juce::AudioBuffer<float> block (2, length);

        for (int channel = 0; channel < 2; ++channel)
            block.copyFrom (channel, 0, signal, channel, 0, length);

        const auto input = block;
        host::SdkEvents events;
        host::SdkParameterChanges changes;
        fill (c, length, (int) b, processor, events, changes);

        int heapCalls = -1;
        EXPECT_EQ (processor.process (block, &events, &changes, 0, &heapCalls), Steinberg::kResultOk) << "block " << b;
        EXPECT_EQ (heapCalls, 0) << "block " << b << " of " << length << " samples";
        EXPECT_TRUE (processed (block, input)) << "block " << b;
    }
}

INSTANTIATE_TEST_SUITE_P (Blocks, HostedProcess, ::testing::ValuesIn (heapCases),
                          [] (const auto& info) { return std::string (info.param.name); });
