#include "BankLanes.h"
#include "LiteralBank.h"
#include "Quarimel.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace
{
std::vector<float> noiseBlock (std::size_t length)
{
    std::vector<float> block (length);
    std::uint32_t state = 1u;

    for (auto& s : block)
    {
        state = state * 1664525u + 1013904223u;
        s = static_cast<float> (state >> 8) / 8388608.0f - 1.0f;
    }

    return block;
}

Quarimel::Parameters typicalParameters()
{
    Quarimel::Parameters p;
    p.rootFrequency = 220.0f;
    p.resonance = 20.0f;
    p.bandSelector = 0.3f;
    p.ratio = 1.5f;
    return p;
}

// As the processor drives a bank: the pending retune, then runs of up to 64 samples through
// the lanes, here with the bank alone in its group.
void processBlock (Quarimel& bank, const std::vector<float>& input, std::vector<float>& output)
{
    constexpr int runLength = 64;
    alignas (64) float frames[runLength * BankLanes::maxBanks];
    Quarimel* const banks[] { &bank };
    bank.applyPendingRetune();
    BankLanes lanes (banks, 1);

    for (std::size_t start = 0; start < input.size(); start += runLength)
    {
        const auto length = std::min (input.size() - start, (std::size_t) runLength);
        const float* const inputs[] { input.data() + start };
        lanes.run (inputs, frames, (int) length);

        for (std::size_t s = 0; s < length; ++s)
            output[start + s] = frames[s * BankLanes::maxBanks];
    }

    benchmark::DoNotOptimize (output.data());
    benchmark::ClobberMemory();
}
} // namespace

// One bank's steady cost per sample. The processor hands every bank its parameters once per
// block; here they never change, so that costs only the comparisons and nothing retunes.
static void BM_ProcessBlock (benchmark::State& state)
{
    const auto input = noiseBlock (static_cast<std::size_t> (state.range (0)));
    std::vector<float> output (input.size());
    Quarimel bank;
    bank.setParameters (typicalParameters());

    for (auto _ : state)
    {
        bank.setParameters (typicalParameters());
        processBlock (bank, input, output);
    }

    state.SetItemsProcessed (state.iterations() * state.range (0));
}
BENCHMARK (BM_ProcessBlock)->Arg (8)->Arg (64)->Arg (512);

// A new root every block, as under automation or a MIDI voice: all six filters retune
// before the block's first sample.
static void BM_ProcessBlockWithRetune (benchmark::State& state)
{
    const auto input = noiseBlock (static_cast<std::size_t> (state.range (0)));
    std::vector<float> output (input.size());
    Quarimel bank;
    auto p = typicalParameters();
    int block = 0;

    for (auto _ : state)
    {
        p.rootFrequency = 220.0f + static_cast<float> (block++ % 1000);
        bank.setParameters (p);
        processBlock (bank, input, output);
    }

    state.SetItemsProcessed (state.iterations() * state.range (0));
}
BENCHMARK (BM_ProcessBlockWithRetune)->Arg (8)->Arg (64)->Arg (512);

// The per-sample entry against the literal bank, one sample per call with the controls held: the
// same figures per sample as the processor cases give per frame, so the ratio table sets them
// side by side.
template <typename Process>
static void perSample (benchmark::State& state, Process&& process)
{
    const auto input = noiseBlock (4096);
    Quarimel bank;
    bank.setParameters (typicalParameters());
    bank.applyPendingRetune();
    std::size_t n = 0;

    for (auto _ : state)
    {
        benchmark::DoNotOptimize (process (bank, input[n]));
        n = (n + 1) % input.size();
    }

    const auto samples = static_cast<double> (state.iterations());
    const auto inverted = benchmark::Counter::kIsRate | benchmark::Counter::kInvert;
    state.counters["frame_time"] = benchmark::Counter (samples, inverted);
    state.counters["cpu_per_audio_s"] = benchmark::Counter (samples / 48000.0, inverted);
}

static void BM_ProcessSample (benchmark::State& state)
{
    perSample (state, [] (Quarimel& bank, float x) { return bank.processSample (x); });
}
BENCHMARK (BM_ProcessSample)->Name ("Bank/ProcessSample/fast");

static void BM_ProcessSampleLiteral (benchmark::State& state)
{
    perSample (state, [] (Quarimel& bank, float x) { return literal::processSample (bank, x); });
}
BENCHMARK (BM_ProcessSampleLiteral)->Name ("Bank/ProcessSample/literal");
