/*
 * Runs one Quarimel bank a sample at a time. When a control has changed, the band filters are
 * retuned first. Each band filter's output is summed, weighted by its band gain. If the sum is not
 * finite or runs away, every filter's history is cleared and a restart is counted. The result is
 * then scaled by 0.8 and by a factor that falls as resonance rises.
 */
#include "LiteralBank.h"

#include <algorithm>
#include <cmath>

namespace literal
{

// One set of counters shared by every bank; a test zeroes it before a run so the counts belong to
// that run alone.
Restarts restarts;

namespace
{
// The filter's step as first written, on the filter's own fields.
float process (zelmo::Filter::BPF& filter, float input)
{
    // The last output is fed back, scaled by Q/1050 and clamped to ±1: with Q 2100 and y[0] 0.3
    // the feedback is 0.6.
    float feedback = (filter.Q / 1050.0f) * filter.y[0];
    feedback = std::min (std::max (feedback, -1.0f), 1.0f);
    const float in = input + feedback;

    // The history shifts before the new input lands in x[0], so x[1] and y[1] hold the previous
    // sample. a[0] is never read, so the coefficients are taken as already divided by it.
    filter.x[2] = filter.x[1];
    filter.x[1] = filter.x[0];
    filter.x[0] = in;
    filter.y[2] = filter.y[1];
    filter.y[1] = filter.y[0];

    const float out = filter.b[0] * filter.x[0] + filter.b[1] * filter.x[1] + filter.b[2] * filter.x[2]
                      - filter.a[1] * filter.y[1] - filter.a[2] * filter.y[2];
    filter.y[0] = out;
    return out;
}

// Only the history is zeroed; coefficients and tuning stay as they are.
void clear (zelmo::Filter::BPF& filter)
{
    for (int i = 0; i < 3; ++i)
        filter.x[i] = filter.y[i] = 0.0f;
}
} // namespace

float processQuarimel (Quarimel& bank, float input)
{
    // prepareBpf runs only on the first sample after a control change; clearing the flag makes
    // later samples skip it.
    if (bank.needsUpdate)
    {
        bank.prepareBpf();
        bank.needsUpdate = false;
    }

    return processSample (bank, input);
}

float processSample (Quarimel& bank, float input)
{
    float sum = mixBands (bank, input);
    attenuate (bank, sum);
    return sum;
}

float mixBands (Quarimel& bank, float input)
{
    // A peak follower: it decays by levelDecay per sample, jumps to |input| when that is larger,
    // and is capped at 1000. A NaN input loses the max and leaves only the decay; an infinite one
    // is capped.
    bank.inputLevel = std::min (std::max (bank.inputLevel * bank.levelDecay, std::fabs (input)), 1000.0f);

    float sum = 0.0f;

    // The float additions run in this order, so the fast path must add in the same order to match
    // bit for bit.
    for (int i = 0; i < Quarimel::numBands; ++i)
        sum = process (bank.bpf[(size_t) i], input) * bank.bandGains[(size_t) i] + sum;

    if (! std::isfinite (sum))
    {
        for (auto& filter : bank.bpf)
            clear (filter);

        bank.inputLevel = 0.0f;
        sum = 0.0f;
        ++restarts.nonFinite;
    }
    else if (std::fabs (sum) > (bank.inputLevel + 1.0f) * 256.0f)
    {
        for (auto& filter : bank.bpf)
            clear (filter);

        sum = 0.0f;
        ++restarts.runaway;
    }

    return sum;
}

void attenuate (const Quarimel& bank, float& value)
{
    // Both products are taken in double and rounded to float. Resonance 200 gives r = 1 and a
    // factor of 1 - 1/1.5 ≈ 0.333; resonance 0 gives a factor of 1.
    value = static_cast<float> (static_cast<double> (value) * 0.8);
    const float r = bank.parameters.resonance / 200.0f;
    const double factor = 1.0 - std::pow (static_cast<double> (r), 0.5) / 1.5;
    value = static_cast<float> (static_cast<double> (value) * factor);
}

} // namespace literal
