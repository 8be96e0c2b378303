// A host automating every parameter at every block, playing notes and bending them, with noise
// within +-1 on both channels: whatever it does, the output stays finite and bounded. Without
// the banks' runaway guard it grew past 1e6 within a few hundred blocks.
//
// Each bank's mix stays within 256 x (input level + 1), that is 512 for this input, so a bank
// puts out at most 0.8 x 0.96056 x 512 = 393.4 (its output scaling is largest at the lowest
// resonance). Effect mode: at most 1 + 0.2 x 393.4 = 79.7, within +40 dBFS. MIDI mode sums six
// voices: at most 1 + 0.2 x 6 x 393.4 = 473.1. No bound below that can hold in MIDI mode without
// changing the sound of steady signals: six held notes that the note lock puts on one pitch ring
// all six banks together, and a steady sine within +-1 on that pitch comes out at 108 at
// resonance 100 (a square wave at 122).

#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using namespace quarimel_test;

namespace
{
// Reproducible on every platform: a 32-bit linear congruential generator.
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

enum class Mode
{
    allParameters, // the MIDI switch too, so the mode changes at random
    effectMode,
    midiMode
};

struct AutomationCase
{
    double rate;
    Mode mode;
};

std::string nameOf (const AutomationCase& c)
{
    const char* mode = c.mode == Mode::allParameters ? "AllParameters" : (c.mode == Mode::effectMode ? "EffectMode" : "MidiMode");
    return std::string (mode) + "At" + std::to_string (static_cast<int> (c.rate)) + "Hz";
}

void PrintTo (const AutomationCase& c, std::ostream* os) { *os << nameOf (c); }

// Notes come and go at random, more than six at a time now and then, with the wheel moving.
void addRandomEvents (juce::MidiBuffer& midi, Random& random, std::vector<int>& held, int blockSize)
{
    midi.clear();

    if (random.uniform() < 0.5f)
    {
        const int note = 1 + random.below (127);
        midi.addEvent (juce::MidiMessage::noteOn (1 + random.below (16), note, (juce::uint8) (1 + random.below (127))),
                       random.below (blockSize));
        held.push_back (note);
    }

    if (! held.empty() && random.uniform() < 0.4f)
    {
        const auto which = (size_t) random.below ((int) held.size());
        midi.addEvent (juce::MidiMessage::noteOff (1, held[which]), random.below (blockSize));
        held.erase (held.begin() + (long) which);
    }

    if (random.uniform() < 0.2f)
        midi.addEvent (juce::MidiMessage::pitchWheel (1, random.below (16384)), random.below (blockSize));
}
} // namespace

class RandomAutomationTest : public ::testing::TestWithParam<AutomationCase>
{
};

TEST_P (RandomAutomationTest, AutomationStaysFiniteAndBounded)
{
    const auto& c = GetParam();
    constexpr int blockSize = 333;
    QuarimelAudioProcessor processor;
    processor.prepareToPlay (c.rate, blockSize);

    auto& parameters = processor.getParameters();
    ASSERT_EQ (parameters.size(), 21);

    Random random { static_cast<std::uint32_t> (c.rate) + static_cast<std::uint32_t> (c.mode) };
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    std::vector<int> held;
    float largestInEffectMode = 0.0f;
    float largestInMidiMode = 0.0f;

    // Held in MIDI mode, twelve banks run per sample frame; the first variant spends half of its
    // minute in MIDI mode as well.
    const auto seconds = c.mode == Mode::midiMode ? 20.0 : 60.0;
    const auto numBlocks = static_cast<long> (seconds * c.rate) / blockSize + 1;

    for (long block = 0; block < numBlocks; ++block)
    {
        for (int i = 0; i < parameters.size(); ++i)
        {
            float value = random.uniform();

            if (i == 0 && c.mode != Mode::allParameters)
                value = c.mode == Mode::midiMode ? 1.0f : 0.0f;

            parameters[i]->setValueNotifyingHost (value);
        }

        addRandomEvents (midi, random, held, blockSize);

        for (int channel = 0; channel < 2; ++channel)
            for (int s = 0; s < blockSize; ++s)
                buffer.setSample (channel, s, random.uniform() * 2.0f - 1.0f);

        processor.processBlock (buffer, midi);

        const float ceiling = processor.midiMode ? 473.5f : 100.0f;
        auto& largest = processor.midiMode ? largestInMidiMode : largestInEffectMode;

        for (int channel = 0; channel < 2; ++channel)
            for (int s = 0; s < blockSize; ++s)
            {
                const float out = buffer.getSample (channel, s);
                largest = std::max (largest, std::fabs (out));

                if (! (std::fabs (out) <= ceiling))
                    FAIL() << out << " at block " << block << " (" << static_cast<double> (block * blockSize) / c.rate
                           << " s), channel " << channel << ", sample " << s << (processor.midiMode ? ", MIDI mode" : "");
            }
    }

    RecordProperty ("largestInEffectMode", std::to_string (largestInEffectMode));
    RecordProperty ("largestInMidiMode", std::to_string (largestInMidiMode));
}

namespace
{
std::vector<AutomationCase> automationCases()
{
    std::vector<AutomationCase> cases;

    for (const auto rate : { 8000.0, 22050.0, 44100.0, 48000.0, 96000.0, 192000.0 })
        for (const auto mode : { Mode::allParameters, Mode::effectMode, Mode::midiMode })
            cases.push_back ({ rate, mode });

    return cases;
}
} // namespace

INSTANTIATE_TEST_SUITE_P (Rates, RandomAutomationTest, ::testing::ValuesIn (automationCases()),
                          [] (const auto& info) { return nameOf (info.param); });
