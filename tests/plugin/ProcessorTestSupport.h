#pragma once

#include "PluginProcessor.h"
#include "Quarimel.h"
#include "Tools.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

namespace quarimel_test
{

inline constexpr std::array<const char*, 12> noteIds { "C", "CSHARP", "D", "DSHARP", "E", "F",
                                                       "FSHARP", "G", "GSHARP", "A", "ASHARP", "B" };

inline float rawValue (QuarimelAudioProcessor& processor, const char* id)
{
    return processor.valueTreeState.getRawParameterValue (id)->load();
}

// Sets a parameter in its own units the way a host or a control does: through the parameter
// object, so the value is snapped and clamped on the way.
inline void setParameter (QuarimelAudioProcessor& processor, const char* id, float value)
{
    auto* parameter = processor.valueTreeState.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

// The banks' control record built from the raw parameter values of the coming block.
inline Quarimel::Parameters bankParametersFrom (QuarimelAudioProcessor& processor)
{
    Quarimel::Parameters p;
    p.bandMode = static_cast<Quarimel::BandMode> (static_cast<std::int32_t> (rawValue (processor, "BANDMODE")));
    p.rootFrequency = rawValue (processor, "root_frequency");
    p.resonance = rawValue (processor, "RESONANCE");
    p.bandSelector = rawValue (processor, "band_selector");
    p.ratio = rawValue (processor, "RATIO");

    for (size_t i = 0; i < noteIds.size(); ++i)
        p.notes[i] = rawValue (processor, noteIds[i]) > 0.5f;

    return p;
}

inline void setChannelLayout (QuarimelAudioProcessor& processor, int numChannels)
{
    const auto set = numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    QuarimelAudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    ASSERT_TRUE (processor.setBusesLayout (layout));
}

// Broadband input with a click at the start, different for every seed, in -0.5..0.5.
inline std::vector<float> testSignal (int numSamples, std::uint32_t seed)
{
    std::vector<float> signal ((size_t) numSamples);
    std::uint32_t state = seed * 2654435761u + 12345u;

    for (auto& sample : signal)
    {
        state = state * 1664525u + 1013904223u;
        sample = static_cast<float> (state >> 8) / 16777216.0f - 0.5f;
    }

    if (! signal.empty())
        signal[0] = 0.9f;

    return signal;
}

inline void fill (juce::AudioBuffer<float>& buffer, const std::vector<std::vector<float>>& channels)
{
    // An empty block has no storage to copy to or from.
    if (buffer.getNumSamples() == 0)
        return;

    for (int c = 0; c < buffer.getNumChannels(); ++c)
        std::memcpy (buffer.getWritePointer (c), channels[(size_t) c].data(), sizeof (float) * (size_t) buffer.getNumSamples());
}

inline ::testing::AssertionResult sameBits (const juce::AudioBuffer<float>& actual,
                                            const std::vector<std::vector<float>>& expected)
{
    for (int c = 0; c < actual.getNumChannels(); ++c)
        for (int s = 0; s < actual.getNumSamples(); ++s)
        {
            const float a = actual.getSample (c, s);
            const float e = expected[(size_t) c][(size_t) s];

            if (std::memcmp (&a, &e, sizeof (float)) != 0)
                return ::testing::AssertionFailure() << "channel " << c << ", sample " << s << ": got "
                                                     << a << ", expected " << e;
        }

    return ::testing::AssertionSuccess();
}

} // namespace quarimel_test
