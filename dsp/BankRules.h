#pragma once

#include "LaneMath.h"
#include "Quarimel.h"

// The bank's per-sample rules, written once for lanes of any width: the band-pass step with its
// saturated feedback, the band sum, the runaway guard with the recovery from non-finite values,
// and the output scaling. BPF::process and Quarimel's per-sample entries use one lane; the block
// path (BankKernel.h) runs up to sixteen banks side by side. Every lane does the same float and
// double steps in the same order, so all of them give the same bits.
namespace
{
namespace rules
{
using lanes::Doubles;
using lanes::Floats;
using lanes::Mask;

// Clamped to [-1, 1]: the larger of -1 and the value, then the smaller of 1 and that. A NaN
// passes through unchanged.
template <int N>
inline Floats<N> saturate (Floats<N> value)
{
    return lanes::minOf<N> (lanes::broadcast<N> (1.0f), lanes::maxOf<N> (lanes::broadcast<N> (-1.0f), value));
}

// What a filter hears: the sample plus its feedback, the previous output times Q / 1050, clamped.
template <int N>
inline Floats<N> filterInput (Floats<N> input, Floats<N> feedbackAmount, Floats<N> previousOutput)
{
    return input + saturate<N> (feedbackAmount * previousOutput);
}

// The biquad's output from the newest three inputs and the two previous outputs, summed left to
// right in this order.
template <int N>
inline Floats<N> filterOutput (Floats<N> b0, Floats<N> b1, Floats<N> b2, Floats<N> a1, Floats<N> a2,
                               Floats<N> x0, Floats<N> x1, Floats<N> x2, Floats<N> y1, Floats<N> y2)
{
    Floats<N> out = b0 * x0 + b1 * x1;
    out = out + b2 * x2;
    out = out - a1 * y1;
    out = out - a2 * y2;
    return out;
}

// A filter step on histories kept newest first (x[0], y[0] the latest), as the filter keeps them:
// the histories move along by one and the new output is returned.
template <int N>
inline Floats<N> advanceFilter (Floats<N> input, Floats<N> feedbackAmount, const Floats<N> (&b)[3], const Floats<N> (&a)[3],
                                Floats<N> (&x)[3], Floats<N> (&y)[3])
{
    const Floats<N> in = filterInput<N> (input, feedbackAmount, y[0]);

    x[2] = x[1];
    x[1] = x[0];
    x[0] = in;
    y[2] = y[1];
    y[1] = y[0];

    y[0] = filterOutput<N> (b[0], b[1], b[2], a[1], a[2], x[0], x[1], x[2], y[1], y[2]);
    return y[0];
}

// The band sum, band 0 first, starting from 0.
template <int N>
inline Floats<N> addBand (Floats<N> sum, Floats<N> bandOutput, Floats<N> gain)
{
    return bandOutput * gain + sum;
}

// The guard's peak follower: std::min (std::max (level x decay, |input|), ceiling). A NaN input
// leaves the level as it decays.
template <int N>
inline Floats<N> followLevel (Floats<N> level, Floats<N> decay, Floats<N> input)
{
    const auto peak = lanes::maxOf<N> (lanes::magnitude<N> (input), level * decay);
    return lanes::minOf<N> (lanes::broadcast<N> (Quarimel::levelCeiling), peak);
}

template <int N>
struct Verdict
{
    Mask<N> restart;   // the bank starts over from rest and gives 0
    Mask<N> nonFinite; // the level starts over too
};

// The largest mix allowed at this level.
template <int N>
inline Floats<N> runawayBound (Floats<N> level)
{
    return (level + lanes::broadcast<N> (Quarimel::feedbackMargin)) * lanes::broadcast<N> (Quarimel::runawayHeadroom);
}

// A non-finite mix, or one past the bound of the level, restarts the bank.
template <int N>
inline Verdict<N> judge (Floats<N> mix, Floats<N> level)
{
    const auto size = lanes::magnitude<N> (mix);
    const auto nonFinite = lanes::notLess<N> (size, lanes::broadcast<N> (HUGE_VALF));
    return { lanes::either<N> (nonFinite, lanes::greater<N> (size, runawayBound<N> (level))), nonFinite };
}

// Two roundings to float: after 0.8, then after the resonance's factor.
template <int N>
inline Floats<N> scaleOutput (Floats<N> mix, Doubles<N> factor)
{
    const Floats<N> scaled = lanes::narrow<N> (lanes::widen<N> (mix) * 0.8);
    return lanes::narrow<N> (lanes::widen<N> (scaled) * factor);
}
} // namespace rules
} // namespace
