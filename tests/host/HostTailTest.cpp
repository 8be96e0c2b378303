// The tail a host reads against the ring-out it hears: an impulse into the loaded bundle, then
// silence, rendered until the ring has fallen 90 dB below its peak or for as long as the case
// says. Hosts that stop processing a silent plug-in wait for the tail first, so the tail must be
// at least that time, and without end where the ring does not die away.

#include "HostSupport.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace
{
struct TailCase
{
    const char* name;
    double rate;
    float rootFrequency;
    float resonance;
    float bandSelector; // 0 in Low/High gives band 0 the full resonance, so Q 32 from 31.3 up
    int note;           // a note held in MIDI mode; 0 for effect mode
    double seconds;     // rendered after the impulse
    bool endless;       // the ring does not fall 90 dB, nor fade, within that time
};

void PrintTo (const TailCase& c, std::ostream* os) { *os << c.name; }

const TailCase tailCases[] {
    { "DefaultsAt48kHz", 48000.0, 500.0f, 20.0f, 0.3f, 0, 20.0, false },
    { "Band0At1000HzQ32At48kHz", 48000.0, 1000.0f, 100.0f, 0.0f, 0, 20.0, false },
    { "Band0At100HzQ32At48kHz", 48000.0, 100.0f, 100.0f, 0.0f, 0, 60.0, false },
    { "Band0At20HzQ32At8kHz", 8000.0, 20.0f, 100.0f, 0.0f, 0, 240.0, false },
    { "Band0At20HzQ32At44k1Hz", 44100.0, 20.0f, 100.0f, 0.0f, 0, 120.0, true },
    { "Band0At20HzQ32At48kHz", 48000.0, 20.0f, 100.0f, 0.0f, 0, 120.0, true },
    { "Band0At20HzQ32At96kHz", 96000.0, 20.0f, 100.0f, 0.0f, 0, 120.0, true },
    { "Band0At30HzQ32At192kHz", 192000.0, 30.0f, 100.0f, 0.0f, 0, 120.0, true },
    { "VoiceOnA2Q32At48kHz", 48000.0, 500.0f, 100.0f, 0.0f, 45, 60.0, false },
};

constexpr int renderBlockSize = 4096;

// The largest magnitude of each rendered block, both channels together.
struct Rendering
{
    std::vector<float> blockPeaks;
    double rate;

    double secondsAfter (size_t block) const { return static_cast<double> ((block + 1) * renderBlockSize) / rate; }

    float largestBetween (double fromSeconds, double toSeconds) const
    {
        float largest = 0.0f;

        for (size_t block = 0; block < blockPeaks.size(); ++block)
            if (secondsAfter (block) > fromSeconds && secondsAfter (block) <= toSeconds)
                largest = std::max (largest, blockPeaks[block]);

        return largest;
    }
};

Rendering renderImpulse (juce::AudioPluginInstance& instance, const TailCase& c)
{
    Rendering rendering { {}, c.rate };
    const auto numBlocks = static_cast<int> (std::ceil (c.seconds * c.rate / renderBlockSize));
    juce::AudioBuffer<float> block (2, renderBlockSize);

    for (int b = 0; b < numBlocks; ++b)
    {
        block.clear();
        juce::MidiBuffer midi;

        if (b == 0)
        {
            for (int channel = 0; channel < 2; ++channel)
                block.setSample (channel, 0, 1.0f);

            if (c.note != 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, c.note, (juce::uint8) 100), 0);
        }

        instance.processBlock (block, midi);

        // The impulse's own sample also holds the dry input that the crossfade lets through; the
        // ring is what follows it.
        const auto first = b == 0 ? 1 : 0;
        float peak = 0.0f;

        for (int channel = 0; channel < 2; ++channel)
            for (int s = first; s < renderBlockSize; ++s)
                peak = std::max (peak, std::fabs (block.getSample (channel, s)));

        rendering.blockPeaks.push_back (peak);
    }

    return rendering;
}
} // namespace

class HostedTail : public ::testing::TestWithParam<TailCase>
{
};

TEST_P (HostedTail, CoversTheRingOut)
{
    const auto& c = GetParam();
    const auto instance = host::createInstance();
    ASSERT_NE (instance, nullptr);
    instance->prepareToPlay (c.rate, renderBlockSize);

    host::ParameterMirror mirror;
    host::automate (*instance, host::rootFrequencyIndex, mirror.normalisedFor (host::rootFrequencyIndex, c.rootFrequency));
    host::automate (*instance, host::resonanceIndex, mirror.normalisedFor (host::resonanceIndex, c.resonance));
    host::automate (*instance, host::bandSelectorIndex, mirror.normalisedFor (host::bandSelectorIndex, c.bandSelector));

    if (c.note != 0)
    {
        host::automate (*instance, host::midiModeIndex, 1.0f);
        host::automate (*instance, host::attackIndex, 0.0f); // the voice is at full level from the first sample
    }

    const auto rendering = renderImpulse (*instance, c);
    const auto peak = *std::max_element (rendering.blockPeaks.begin(), rendering.blockPeaks.end());
    ASSERT_GT (peak, 0.0f);

    const auto threshold = static_cast<float> (peak * std::pow (10.0, -90.0 / 20.0));
    size_t lastLoud = 0;

    for (size_t block = 0; block < rendering.blockPeaks.size(); ++block)
        if (rendering.blockPeaks[block] > threshold)
            lastLoud = block;

    const auto timeTo90dB = rendering.secondsAfter (lastLoud);
    const auto tail = instance->getTailLengthSeconds();
    RecordProperty ("secondsToMinus90dB", std::to_string (timeTo90dB));

    if (c.endless)
    {
        // Still above -90 dB at the end, and the last second no quieter than half of a second in
        // the middle: the ring holds its level instead of dying away.
        const auto middle = c.seconds / 2.0;
        EXPECT_GT (rendering.largestBetween (c.seconds - 1.0, c.seconds), threshold);
        EXPECT_GE (rendering.largestBetween (c.seconds - 1.0, c.seconds), 0.5f * rendering.largestBetween (middle - 1.0, middle));
        EXPECT_EQ (tail, std::numeric_limits<double>::infinity());
    }
    else
    {
        ASSERT_LT (timeTo90dB, c.seconds - 1.0) << "the ring has not fallen 90 dB within the rendering";
        EXPECT_GE (tail, timeTo90dB);
    }
}

INSTANTIATE_TEST_SUITE_P (Settings, HostedTail, ::testing::ValuesIn (tailCases),
                          [] (const auto& info) { return std::string (info.param.name); });
