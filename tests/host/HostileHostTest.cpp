// What careless or hostile hosts do to a plug-in, done to the loaded bundle through JUCE's VST3
// hosting: sample rates from 8 kHz to 384 kHz changed without a release in between, blocks of
// 0, 1 and odd sizes, the layout switched between mono and stereo, bursts of NaN, infinity and
// denormals on the input, and every parameter automated at random in every block.
//
// Blocks larger than the prepared size, block sizes that cannot be used and a sample rate that
// is not a number are in HostSetupTest.cpp, each case in a child process of its own.

#include "HostSupport.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace
{
constexpr float on = 1.0f;

// A sine and some noise per channel, continuing sample by sample across blocks of any size.
class Signal
{
public:
    explicit Signal (int numChannels) : numChannels (numChannels) {}

    juce::AudioBuffer<float> next (int numSamples, double rate)
    {
        juce::AudioBuffer<float> block (numChannels, numSamples);

        for (int channel = 0; channel < numChannels; ++channel)
            for (int s = 0; s < numSamples; ++s)
            {
                const auto n = static_cast<double> (position + s);
                const auto sine = 0.5 * std::sin (juce::MathConstants<double>::twoPi * 220.0 * (channel + 1) * n / rate);
                block.setSample (channel, s, static_cast<float> (sine) + 0.1f * (random.nextFloat() * 2.0f - 1.0f));
            }

        position += numSamples;
        return block;
    }

private:
    int numChannels;
    long position = 0;
    juce::Random random { 77 };
};

// The host sends a value; the mirror tells what the plug-in's block processing then reads.
void set (juce::AudioPluginInstance& instance, host::ParameterMirror& mirror, host::RawValues& raw, int index, float real)
{
    const auto normalised = mirror.normalisedFor (index, real);
    host::automate (instance, index, normalised);
    raw[(size_t) index] = mirror.rawAfterHostSets (index, normalised);
}

bool setLayout (juce::AudioPluginInstance& instance, int numChannels)
{
    const auto set = numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    return instance.setBusesLayout (layout);
}

::testing::AssertionResult playsLikeTheBanks (juce::AudioPluginInstance& instance, host::EffectReference& reference,
                                              const juce::AudioBuffer<float>& input, const host::RawValues& raw)
{
    juce::AudioBuffer<float> actual (input);
    juce::MidiBuffer midi;
    instance.processBlock (actual, midi);

    juce::AudioBuffer<float> expected (input);
    reference.process (expected, raw);
    return host::sameSamples (actual, expected);
}

::testing::AssertionResult finiteAndNormal (const juce::AudioBuffer<float>& block)
{
    for (int channel = 0; channel < block.getNumChannels(); ++channel)
        for (int s = 0; s < block.getNumSamples(); ++s)
        {
            const auto value = block.getSample (channel, s);

            if (! std::isfinite (value) || std::fpclassify (value) == FP_SUBNORMAL)
                return ::testing::AssertionFailure() << value << " at channel " << channel << ", sample " << s;
        }

    return ::testing::AssertionSuccess();
}
} // namespace

//==============================================================================
// Each new rate comes with prepareToPlay alone, as hosts do when the project's rate changes
// while the plug-in stays loaded. The banks keep their histories and take the new rate; the
// sound stays bit for bit that of the banks, at every rate and every block size up to the
// prepared one.
TEST (HostileHost, RatesChangedWithoutReleaseAndBlocksOfAnySize)
{
    const auto instance = host::createInstance();
    ASSERT_NE (instance, nullptr);

    host::ParameterMirror mirror;
    auto raw = mirror.defaults();
    host::EffectReference reference;
    Signal signal (2);

    constexpr int preparedSize = 1024;
    const int blockSizes[] { 0, 1, 7, 0, 333, 1, 1023, preparedSize, 1, 64 };
    const double rates[] { 8000.0, 22050.0, 44100.0, 96000.0, 192000.0, 384000.0, 44100.0 };

    for (size_t r = 0; r < std::size (rates); ++r)
    {
        const auto rate = rates[r];
        instance->prepareToPlay (rate, preparedSize);
        reference.setSampleRate (rate);

        set (*instance, mirror, raw, host::rootFrequencyIndex, 150.0f * static_cast<float> (r + 1));
        set (*instance, mirror, raw, host::resonanceIndex, r % 2 == 0 ? 100.0f : 35.0f);
        set (*instance, mirror, raw, host::bandModeIndex, static_cast<float> (r % 3));

        for (const int size : blockSizes)
            ASSERT_TRUE (playsLikeTheBanks (*instance, reference, signal.next (size, rate), raw))
                << "rate " << rate << ", block of " << size;
    }
}

// Mono and stereo in turn, with a release and a new preparation between the runs: channel 0
// goes on with its bank, and channel 1's bank, idle in mono, picks up where it stopped.
TEST (HostileHost, LayoutSwitchedBetweenMonoAndStereo)
{
    const auto instance = host::createInstance();
    ASSERT_NE (instance, nullptr);

    host::ParameterMirror mirror;
    auto raw = mirror.defaults();
    host::EffectReference reference;
    Signal stereo (2), mono (1);

    for (const int numChannels : { 2, 1, 2, 1, 1, 2 })
    {
        instance->releaseResources();
        ASSERT_TRUE (setLayout (*instance, numChannels));
        instance->prepareToPlay (host::sampleRate, host::blockSize);
        ASSERT_EQ (instance->getTotalNumInputChannels(), numChannels);

        set (*instance, mirror, raw, host::resonanceIndex, numChannels == 1 ? 70.0f : 20.0f);

        for (int block = 0; block < 4; ++block)
        {
            auto& signal = numChannels == 1 ? mono : stereo;
            ASSERT_TRUE (playsLikeTheBanks (*instance, reference, signal.next (host::blockSize, host::sampleRate), raw))
                << numChannels << " channels, block " << block;
        }
    }
}

//==============================================================================
namespace
{
struct Burst
{
    const char* name;
    std::function<float (int)> sample; // the n-th bad sample
};

const float denormal = std::numeric_limits<float>::denorm_min();

const Burst bursts[] {
    { "NaN", [] (int) { return std::numeric_limits<float>::quiet_NaN(); } },
    { "+infinity", [] (int) { return std::numeric_limits<float>::infinity(); } },
    { "-infinity", [] (int) { return -std::numeric_limits<float>::infinity(); } },
    { "smallest denormals", [] (int n) { return n % 2 == 0 ? denormal : -denormal; } },
    { "denormals", [] (int n) { return static_cast<float> (n % 7 - 3) * 1.0e-39f; } },
    { "all mixed", [] (int n)
      {
          const float values[] { std::numeric_limits<float>::quiet_NaN(), 0.5f, std::numeric_limits<float>::infinity(),
                                 3.0e-39f, -std::numeric_limits<float>::infinity(), -0.25f };
          return values[n % 6];
      } },
};

struct Placement
{
    const char* name;
    int first, length; // of the burst within its block
};

const Placement placements[] {
    { "whole block", 0, host::blockSize },
    { "17 samples mid-block", 100, 17 },
};

void spoil (juce::AudioBuffer<float>& block, const Burst& burst, const Placement& placement)
{
    for (int channel = 0; channel < block.getNumChannels(); ++channel)
        for (int i = 0; i < placement.length; ++i)
            block.setSample (channel, placement.first + i, burst.sample (i));
}
} // namespace

// Bursts of bad samples one after another on the same instance, each followed by normal signal:
// the block after a burst is finite again and holds no denormals, and in effect mode the sound
// is again bit for bit that of the banks, which went through the same bursts. Denormals never
// come out, not even in a burst's own block.
TEST (HostileHost, BurstsOfBadSamplesAreSurvived)
{
    int survived = 0;

    for (const bool midiMode : { false, true })
        for (const int numChannels : { 2, 1 })
        {
            const auto instance = host::createInstance();
            ASSERT_NE (instance, nullptr);
            ASSERT_TRUE (setLayout (*instance, numChannels));
            instance->prepareToPlay (host::sampleRate, host::blockSize);

            host::ParameterMirror mirror;
            auto raw = mirror.defaults();
            set (*instance, mirror, raw, host::resonanceIndex, 90.0f);
            juce::MidiBuffer midi;

            if (midiMode)
            {
                set (*instance, mirror, raw, host::midiModeIndex, on);
                set (*instance, mirror, raw, host::attackIndex, 0.0001f);
                midi.addEvent (juce::MidiMessage::noteOn (1, 57, (juce::uint8) 100), 0);
            }

            host::EffectReference reference;
            Signal signal (numChannels);

            for (const auto& burst : bursts)
                for (const auto& placement : placements)
                {
                    SCOPED_TRACE (std::string (burst.name) + ", " + placement.name + (midiMode ? ", MIDI mode, " : ", effect mode, ")
                                  + std::to_string (numChannels) + " channels");

                    for (int block = 0; block < 4; ++block)
                    {
                        auto input = signal.next (host::blockSize, host::sampleRate);

                        if (block == 1)
                            spoil (input, burst, placement);

                        juce::AudioBuffer<float> actual (input);
                        instance->processBlock (actual, midi);
                        midi.clear();

                        juce::AudioBuffer<float> expected (input);
                        reference.process (expected, raw);

                        if (block == 1)
                        {
                            for (int channel = 0; channel < actual.getNumChannels(); ++channel)
                                for (int s = 0; s < actual.getNumSamples(); ++s)
                                    ASSERT_NE (std::fpclassify (actual.getSample (channel, s)), FP_SUBNORMAL) << "sample " << s;

                            continue;
                        }

                        ASSERT_TRUE (finiteAndNormal (actual)) << "block " << block;

                        if (! midiMode)
                        {
                            ASSERT_TRUE (host::sameSamples (actual, expected)) << "block " << block;
                        }
                        else
                        {
                            auto dryOnly = input;
                            host::applyDryOnly (dryOnly, raw[host::dryWetIndex]);
                            ASSERT_FALSE (host::sameSamples (actual, dryOnly)) << "the voice should sound, block " << block;
                        }
                    }

                    ++survived;
                }
        }

    EXPECT_EQ (survived, 2 * 2 * (int) std::size (bursts) * (int) std::size (placements));
}

//==============================================================================
namespace
{
struct Random
{
    std::uint32_t state;

    float uniform()
    {
        state = state * 1664525u + 1013904223u;
        return static_cast<float> (state >> 8) / 16777216.0f;
    }

    int below (int n) { return std::min (n - 1, static_cast<int> (uniform() * static_cast<float> (n))); }
};
} // namespace

class HostileAutomation : public ::testing::TestWithParam<double>
{
};

// Every parameter takes a random value before every block, blocks of random size (some empty),
// notes come and go and the wheel moves, the input is noise within +-1. Effect mode stays within
// +40 dBFS; MIDI mode, which sums six voices, within the ceiling that the banks' runaway guard
// sets for six of them (see tests/plugin/RandomAutomationTest.cpp).
TEST_P (HostileAutomation, EveryParameterAtRandomForAMinute)
{
    const double rate = GetParam();
    constexpr int preparedSize = 512;
    const auto instance = host::createInstance();
    ASSERT_NE (instance, nullptr);
    instance->prepareToPlay (rate, preparedSize);

    host::ParameterMirror mirror;
    Random random { static_cast<std::uint32_t> (rate) };
    std::vector<int> held;
    juce::MidiBuffer midi;
    float largestInEffectMode = 0.0f, largestInMidiMode = 0.0f;

    for (long played = 0; played < static_cast<long> (60.0 * rate);)
    {
        bool midiMode = false;

        for (int index = 0; index < host::numOwnParameters; ++index)
        {
            const auto value = random.uniform();
            host::automate (*instance, index, value);

            if (index == host::midiModeIndex)
                midiMode = mirror.rawAfterHostSets (index, value) > 0.5f;
        }

        const int size = random.uniform() < 0.05f ? 0 : 1 + random.below (preparedSize);
        midi.clear();

        if (random.uniform() < 0.5f)
        {
            const int note = 1 + random.below (127);
            midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) (1 + random.below (127))), random.below (juce::jmax (size, 1)));
            held.push_back (note);
        }

        if (! held.empty() && random.uniform() < 0.4f)
        {
            const auto which = (size_t) random.below ((int) held.size());
            midi.addEvent (juce::MidiMessage::noteOff (1, held[which]), 0);
            held.erase (held.begin() + (long) which);
        }

        if (random.uniform() < 0.2f)
            midi.addEvent (juce::MidiMessage::pitchWheel (1, random.below (16384)), 0);

        juce::AudioBuffer<float> block (2, size);

        for (int channel = 0; channel < 2; ++channel)
            for (int s = 0; s < size; ++s)
                block.setSample (channel, s, random.uniform() * 2.0f - 1.0f);

        instance->processBlock (block, midi);

        const float ceiling = midiMode ? 473.5f : 100.0f;
        auto& largest = midiMode ? largestInMidiMode : largestInEffectMode;

        for (int channel = 0; channel < 2; ++channel)
            for (int s = 0; s < size; ++s)
            {
                const auto out = block.getSample (channel, s);
                largest = std::max (largest, std::fabs (out));

                if (! (std::fabs (out) <= ceiling))
                    FAIL() << out << " after " << static_cast<double> (played) / rate << " s, channel " << channel
                           << (midiMode ? ", MIDI mode" : ", effect mode");
            }

        played += size;
    }

    RecordProperty ("largestInEffectMode", std::to_string (largestInEffectMode));
    RecordProperty ("largestInMidiMode", std::to_string (largestInMidiMode));
}

INSTANTIATE_TEST_SUITE_P (Rates, HostileAutomation, ::testing::Values (8000.0, 22050.0, 48000.0),
                          [] (const auto& info) { return std::to_string (static_cast<int> (info.param)) + "Hz"; });

// A host that sends NaN as a parameter's value: the plug-in plays on with the values it had,
// exactly as an instance that never got them, and saves them.
TEST (HostileHost, ParameterValuesThatAreNotNumbersAreIgnored)
{
    const auto hit = host::createPreparedInstance();
    const auto untouched = host::createPreparedInstance();
    ASSERT_NE (hit, nullptr);
    ASSERT_NE (untouched, nullptr);

    for (auto* instance : { hit.get(), untouched.get() })
    {
        host::automate (*instance, host::resonanceIndex, 0.6f);
        host::automate (*instance, host::dryWetIndex, 0.7f);
    }

    Signal signal (2);

    for (int block = 0; block < 6; ++block)
    {
        if (block == 2)
            for (int index = host::rootFrequencyIndex; index <= host::dryWetIndex; ++index)
                host::automate (*hit, index, std::numeric_limits<float>::quiet_NaN());

        auto a = signal.next (host::blockSize, host::sampleRate);
        auto b = a;
        juce::MidiBuffer midiA, midiB;
        hit->processBlock (a, midiA);
        untouched->processBlock (b, midiB);

        EXPECT_TRUE (host::sameSamples (a, b)) << "block " << block;
    }

    // What the user heard is what the project keeps: no "nan", which a reopening could not read.
    EXPECT_EQ (host::componentState (*hit), host::componentState (*untouched));
}

// The same for the MIDI switch, the band mode and the note toggles, whose NaN the framework would
// otherwise turn into off and into the first band mode. Each is set away from that value on two
// instances playing a held note in MIDI mode, then one of them gets NaN: both go on sounding
// alike, and both save the same state.
TEST (HostileHost, SwitchesAndBandModeKeepTheirValueOnNaN)
{
    struct Case
    {
        const char* name;
        int index;
        float normalised;
    };

    std::vector<Case> cases { { "MIDI on", host::midiModeIndex, on },
                              { "Odd/Even", host::bandModeIndex, 0.5f },
                              { "Peak", host::bandModeIndex, on } };

    for (int note = 0; note < 12; ++note)
        cases.push_back ({ host::parameterTable[(size_t) (host::firstNoteIndex + note)].id, host::firstNoteIndex + note, on });

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto hit = host::createPreparedInstance();
        const auto untouched = host::createPreparedInstance();
        ASSERT_NE (hit, nullptr);
        ASSERT_NE (untouched, nullptr);

        for (auto* instance : { hit.get(), untouched.get() })
        {
            host::automate (*instance, host::midiModeIndex, on);
            host::automate (*instance, host::attackIndex, 0.0f);
            host::automate (*instance, host::resonanceIndex, 0.6f);
            host::automate (*instance, c.index, c.normalised);
        }

        Signal signal (2);

        for (int block = 0; block < 6; ++block)
        {
            if (block == 2)
                host::automate (*hit, c.index, std::numeric_limits<float>::quiet_NaN());

            auto a = signal.next (host::blockSize, host::sampleRate);
            auto b = a;
            juce::MidiBuffer midiA, midiB;

            if (block == 0)
            {
                midiA.addEvent (juce::MidiMessage::noteOn (1, 57, (juce::uint8) 100), 0);
                midiB = midiA;
            }

            hit->processBlock (a, midiA);
            untouched->processBlock (b, midiB);

            const auto same = host::sameSamples (a, b);
            EXPECT_TRUE (same) << "block " << block;

            if (! same)
                break;
        }

        EXPECT_EQ (host::componentState (*hit), host::componentState (*untouched));
    }
}
