// The processor's processBlock as a host drives it: 48 kHz, 512-sample blocks of noise, steady
// controls. Each case runs on the product, once per width of the block path this machine has, and
// on the literal rendering of the signal path, so one run of the binary shows all the costs and
// their ratios (see RatioReporter).

#include "BankLanes.h"
#include "LiteralProcessor.h"
#include "PluginProcessor.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

struct Workload
{
    const char* name;
    int numChannels;
    bool midiMode;
};

const Workload workloads[] {
    { "EffectStereo", 2, false },
    { "EffectMono", 1, false },
    { "MidiStereoSixNotes", 2, true },
};

void setParameter (QuarimelAudioProcessor& processor, const char* id, float value)
{
    auto* parameter = processor.valueTreeState.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

juce::AudioBuffer<float> noise (int numChannels)
{
    juce::AudioBuffer<float> buffer (numChannels, blockSize);
    std::uint32_t state = 1u;

    for (int c = 0; c < numChannels; ++c)
        for (int s = 0; s < blockSize; ++s)
        {
            state = state * 1664525u + 1013904223u;
            buffer.setSample (c, s, static_cast<float> (state >> 8) / 8388608.0f - 1.0f);
        }

    return buffer;
}

template <typename Render>
void runBlocks (benchmark::State& state, const Workload& workload, QuarimelAudioProcessor& processor, Render&& render)
{
    const auto set = workload.numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    QuarimelAudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    processor.setBusesLayout (layout);
    setParameter (processor, "MIDIMODE", workload.midiMode ? 1.0f : 0.0f);
    setParameter (processor, "ATTACK", 0.0001f);

    const auto input = noise (workload.numChannels);
    juce::AudioBuffer<float> buffer (workload.numChannels, blockSize);
    juce::MidiBuffer chord;
    juce::MidiBuffer none;

    if (workload.midiMode)
        for (const int note : { 48, 55, 60, 64, 67, 71 })
            chord.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);

    buffer.makeCopyOf (input, true);
    render (buffer, chord);

    for (auto _ : state)
    {
        for (int c = 0; c < workload.numChannels; ++c)
            buffer.copyFrom (c, 0, input, c, 0, blockSize);

        render (buffer, none);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        benchmark::ClobberMemory();
    }

    // Inverted rates: CPU time per sample frame, and per second of audio, which is the share of
    // one core that playing in real time takes.
    const auto frames = static_cast<double> (state.iterations()) * blockSize;
    const auto inverted = benchmark::Counter::kIsRate | benchmark::Counter::kInvert;
    state.counters["frame_time"] = benchmark::Counter (frames, inverted);
    state.counters["cpu_per_audio_s"] = benchmark::Counter (frames / sampleRate, inverted);
}

// The product with its block path held to the given width.
void fast (benchmark::State& state, const Workload& workload, int width)
{
    BankLanes::limitWidth (width);
    QuarimelAudioProcessor processor;
    processor.prepareToPlay (sampleRate, blockSize);
    runBlocks (state, workload, processor, [&] (auto& buffer, auto& midi) { processor.processBlock (buffer, midi); });
    BankLanes::limitWidth (0);
}

void literal (benchmark::State& state, const Workload& workload)
{
    QuarimelAudioProcessor parameters;
    LiteralProcessor processor (parameters);
    processor.prepareToPlay (sampleRate);
    runBlocks (state, workload, parameters, [&] (auto& buffer, auto& midi) { processor.processBlock (buffer, midi); });
}

const bool registered = [] {
    for (const auto& workload : workloads)
    {
        const std::string name = std::string ("Processor/") + workload.name;

        for (const int width : { 16, 8, 4, 1 })
            if (BankLanes::supportsWidth (width))
                benchmark::RegisterBenchmark ((name + "/lanes:" + std::to_string (width)).c_str(), fast, workload, width);

        benchmark::RegisterBenchmark ((name + "/literal").c_str(), literal, workload);
    }

    return true;
}();
} // namespace
