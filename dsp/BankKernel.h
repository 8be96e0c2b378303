#pragma once

#include "BankLanes.h"
#include "BankRules.h"

// The block path of BankLanes for one group of N lanes. Each width is compiled in a file of its
// own, with the instruction set it needs: BankKernelBaseline.cpp (1 and 4 lanes, any machine),
// BankKernelAvx2.cpp (8, and 4 in AVX encoding) and BankKernelAvx512.cpp (16), the last two on
// x86-64 only.
void runBankLanes1 (BankLanes::State& state, int firstLane, const float* const* inputs, float* output, int numSamples);
void runBankLanes4 (BankLanes::State& state, int firstLane, const float* const* inputs, float* output, int numSamples);
void runBankLanes4Avx2 (BankLanes::State& state, int firstLane, const float* const* inputs, float* output, int numSamples);
void runBankLanes8 (BankLanes::State& state, int firstLane, const float* const* inputs, float* output, int numSamples);
void runBankLanes16 (BankLanes::State& state, int firstLane, const float* const* inputs, float* output, int numSamples);

namespace
{
namespace kernel
{
using lanes::Doubles;
using lanes::Floats;
using lanes::Mask;

constexpr int numBands = Quarimel::numBands;

// The histories live in three slots each that take turns, so advancing a filter by a sample
// moves no data: at phase p slot p receives the newest value, slot (p + 2) % 3 holds the one
// before it and slot (p + 1) % 3 the oldest.
template <int N>
struct Band
{
    Floats<N> b0, b1, b2, a1, a2, feedback, gain;
    Floats<N> x[3], y[3];
};

template <int N>
struct Constants
{
    Floats<N> levelDecay;
    Doubles<N> outputScale;
};

// The lanes' inputs. The processor's banks hear one or two channels, which take one load per
// channel and sample; other layouts gather lane by lane. Lanes without a bank hear 0, so they stay
// silent and finite.
template <int N>
struct Inputs
{
    static constexpr int perLane = 0;

    const float* lanePointers[N] {};
    const float* sources[2] {};
    Mask<N> secondSource {};
    Mask<N> live {};
    int numSources = 0;

    // At least one lane has an input.
    explicit Inputs (const float* const* inputs)
    {
        const float* distinct[N] {};

        for (int lane = 0; lane < N; ++lane)
        {
            if (inputs[lane] == nullptr)
                continue;

            setLane (live, lane);
            int source = 0;

            while (source < numSources && distinct[source] != inputs[lane])
                ++source;

            if (source == numSources)
                distinct[numSources++] = inputs[lane];
        }

        sources[0] = sources[1] = distinct[0];

        if constexpr (N > 1)
            if (numSources > 1)
                sources[1] = distinct[1];

        for (int lane = 0; lane < N; ++lane)
        {
            lanePointers[lane] = inputs[lane] != nullptr ? inputs[lane] : distinct[0];

            if (inputs[lane] != nullptr && numSources == 2 && inputs[lane] == sources[1])
                setLane (secondSource, lane);
        }

        if (numSources > 2)
            numSources = perLane;
    }

    static void setLane (Mask<N>& mask, int lane)
    {
        if constexpr (N == 1)
            mask = true;
        else
            mask[lane] = -1;
    }

    // The sample s of every lane, for a layout of this many sources (perLane: one per lane).
    template <int numSourcesUsed>
    [[gnu::always_inline]] Floats<N> at (int s) const
    {
        if constexpr (N == 1)
            return lanePointers[0][s];
        else if constexpr (numSourcesUsed == 1)
            return lanes::clearWhere<N> (~live, lanes::broadcast<N> (sources[0][s]));
        else if constexpr (numSourcesUsed == 2)
            return lanes::clearWhere<N> (~live, lanes::select<N> (secondSource, lanes::broadcast<N> (sources[1][s]),
                                                                  lanes::broadcast<N> (sources[0][s])));
        else
            return lanes::clearWhere<N> (~live, gather (s, std::make_index_sequence<N> {}));
    }

    template <std::size_t... lane>
    [[gnu::always_inline]] Floats<N> gather (int s, std::index_sequence<lane...>) const
    {
        return Floats<N> { lanePointers[lane][s]... };
    }
};

template <int N, int phase>
[[gnu::always_inline]] inline Floats<N> mixBands (Band<N> (&bands)[numBands], Floats<N> input)
{
    constexpr int newest = phase;
    constexpr int previous = (phase + 2) % 3;
    constexpr int oldest = (phase + 1) % 3;
    Floats<N> sum = lanes::broadcast<N> (0.0f);

#pragma GCC unroll 6
    for (auto& band : bands)
    {
        band.x[newest] = rules::filterInput<N> (input, band.feedback, band.y[previous]);
        band.y[newest] = rules::filterOutput<N> (band.b0, band.b1, band.b2, band.a1, band.a2, band.x[newest],
                                                 band.x[previous], band.x[oldest], band.y[previous], band.y[oldest]);
        sum = rules::addBand<N> (sum, band.y[newest], band.gain);
    }

    return sum;
}

// Inlined into the loop, so the bands' state stays in registers across samples.
template <int N, int numSources, int phase>
[[gnu::always_inline]] inline void step (Band<N> (&bands)[numBands], Floats<N>& level, const Constants<N>& k,
                                         const Inputs<N>& inputs, float* output, int s)
{
    const Floats<N> x = inputs.template at<numSources> (s);
    level = rules::followLevel<N> (level, k.levelDecay, x);
    Floats<N> mix = mixBands<N, phase> (bands, x);
    const auto verdict = rules::judge<N> (mix, level);

    if (lanes::any<N> (verdict.restart))
    {
#pragma GCC unroll 6
        for (auto& band : bands)
        {
            for (auto& slot : band.x)
                slot = lanes::clearWhere<N> (verdict.restart, slot);

            for (auto& slot : band.y)
                slot = lanes::clearWhere<N> (verdict.restart, slot);
        }

        level = lanes::clearWhere<N> (verdict.nonFinite, level);
        mix = lanes::clearWhere<N> (verdict.restart, mix);
    }

    lanes::store<N> (output + BankLanes::maxBanks * s, rules::scaleOutput<N> (mix, k.outputScale));
}

// The sample loop, three samples at a time so that the history slots take turns at fixed places.
// Returns the phase of the last sample (2 when there was none).
template <int N, int numSources>
inline int runSamples (Band<N> (&v)[numBands], Floats<N>& level, const Constants<N>& k, const Inputs<N>& inputs,
                       float* output, int numSamples)
{
    int s = 0;

    for (; s + 3 <= numSamples; s += 3)
    {
        step<N, numSources, 0> (v, level, k, inputs, output, s);
        step<N, numSources, 1> (v, level, k, inputs, output, s + 1);
        step<N, numSources, 2> (v, level, k, inputs, output, s + 2);
    }

    if (s == numSamples)
        return 2;

    step<N, numSources, 0> (v, level, k, inputs, output, s);

    if (s + 1 == numSamples)
        return 0;

    step<N, numSources, 1> (v, level, k, inputs, output, s + 1);
    return 1;
}

// Back into the state once the run is over; the last sample was at phase lastPhase, so the
// newest values sit in that slot.
template <int N, int lastPhase>
[[gnu::always_inline]] inline void storeHistories (BankLanes::State& state, int f, Band<N> (&v)[numBands])
{
    constexpr int slots[3] { lastPhase, (lastPhase + 2) % 3, (lastPhase + 1) % 3 };

#pragma GCC unroll 6
    for (int i = 0; i < numBands; ++i)
    {
        lanes::store<N> (state.bands[i].x[0] + f, v[i].x[slots[0]]);
        lanes::store<N> (state.bands[i].x[1] + f, v[i].x[slots[1]]);
        lanes::store<N> (state.bands[i].x[2] + f, v[i].x[slots[2]]);
        lanes::store<N> (state.bands[i].y[0] + f, v[i].y[slots[0]]);
        lanes::store<N> (state.bands[i].y[1] + f, v[i].y[slots[1]]);
        lanes::store<N> (state.bands[i].y[2] + f, v[i].y[slots[2]]);
    }
}

// Lanes firstLane to firstLane + N - 1 of the state over numSamples samples; inputs[i] is lane
// firstLane + i's input (nullptr for none) and output is already offset to firstLane.
template <int N>
inline void run (BankLanes::State& state, int firstLane, const float* const* inputPointers, float* output, int numSamples)
{
    const int f = firstLane;
    Band<N> v[numBands];

#pragma GCC unroll 6
    for (int i = 0; i < numBands; ++i)
    {
        const auto& band = state.bands[i];
        auto& vectors = v[i];
        vectors.b0 = lanes::load<N> (band.b0 + f);
        vectors.b1 = lanes::load<N> (band.b1 + f);
        vectors.b2 = lanes::load<N> (band.b2 + f);
        vectors.a1 = lanes::load<N> (band.a1 + f);
        vectors.a2 = lanes::load<N> (band.a2 + f);
        vectors.feedback = lanes::load<N> (band.feedback + f);
        vectors.gain = lanes::load<N> (band.gain + f);
        // As if a phase 2 had just been: the newest values in slot 2, the oldest in slot 0.
        vectors.x[2] = lanes::load<N> (band.x[0] + f);
        vectors.x[1] = lanes::load<N> (band.x[1] + f);
        vectors.x[0] = lanes::load<N> (band.x[2] + f);
        vectors.y[2] = lanes::load<N> (band.y[0] + f);
        vectors.y[1] = lanes::load<N> (band.y[1] + f);
        vectors.y[0] = lanes::load<N> (band.y[2] + f);
    }

    const Inputs<N> inputs (inputPointers);
    const Constants<N> k { lanes::load<N> (state.levelDecay + f), lanes::loadDoubles<N> (state.outputScale + f) };
    Floats<N> level = lanes::load<N> (state.inputLevel + f);
    int lastPhase = 2;

    // Two channels take one select per sample in wide groups; four lanes gather quicker one by one
    // (measured).
    if (N == 1 || inputs.numSources == 1)
        lastPhase = runSamples<N, 1> (v, level, k, inputs, output, numSamples);
    else if (inputs.numSources == 2 && N > 4)
        lastPhase = runSamples<N, 2> (v, level, k, inputs, output, numSamples);
    else
        lastPhase = runSamples<N, Inputs<N>::perLane> (v, level, k, inputs, output, numSamples);

    lanes::store<N> (state.inputLevel + f, level);

    if (lastPhase == 0)
        storeHistories<N, 0> (state, f, v);
    else if (lastPhase == 1)
        storeHistories<N, 1> (state, f, v);
    else
        storeHistories<N, 2> (state, f, v);
}
} // namespace kernel
} // namespace
