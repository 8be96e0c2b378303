/*
 * Keeps one resonator bank's parameters, derives each band's frequency, gain and Q from them, and
 * filters samples through six band-pass filters using the shared per-sample rules. The setters
 * recompute the derived arrays at once. Frequency and Q changes only set needsUpdate; the filters
 * get their new coefficients in applyPendingRetune. processQuarimel calls applyPendingRetune
 * before each sample, and callers that run blocks call it themselves. processSample follows the
 * input level, sums the bands, clears the filters on a runaway or non-finite mix, and then scales
 * the result.
 */
#include "Quarimel.h"

#include "BankRules.h"
#include "Tools.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float lowestFrequency = 20.0f;
constexpr float highestFrequency = 15000.0f;

// Reflects f back into [20, 15000] at both edges. The reflection repeats every 29960 Hz;
// above 2^38 Hz a float no longer moves by subtracting 15000, so such values are reduced
// by that period first (exactly, in double) and infinities are pinned to the nearest edge.
float foldIntoRange (float f)
{
    constexpr float largestFoldable = 274877906944.0f; // 2^38

    if (std::isinf (f))
        return f > 0.0f ? highestFrequency : lowestFrequency;

    // A NaN fails every comparison here and in the loop, so it comes back unchanged.
    if (std::fabs (f) > largestFoldable)
        f = static_cast<float> (std::fmod (static_cast<double> (f), 29960.0));

    // Reflection example: 16000 becomes 15000 - 1000 = 14000, and 10 becomes (20 - 10) + 20 = 30.
    while (f > highestFrequency || f < lowestFrequency)
    {
        if (f > highestFrequency)
            f = highestFrequency - (f - highestFrequency);

        if (f < lowestFrequency)
            f = (lowestFrequency - f) + lowestFrequency;
    }

    return f;
}
} // namespace

Quarimel::Quarimel()
{
    // computeGain must come before computeQ, because Q reads bandGains. needsUpdate is cleared
    // because prepareBpf has just set the coefficients.
    computeFrequencies();
    computeGain();
    computeQ();
    prepareBpf();
    needsUpdate = false;
}

void Quarimel::setParameters (Parameters p)
{
    // Gains are set before Q, so that computeQ, when it runs, sees the new bandGains.
    updateFrequencies (p.ratio, p.rootFrequency, p.notes);
    updateBandGain (p.bandMode, p.bandSelector);
    updateQ (p.resonance);
}

void Quarimel::updateFrequencies (float ratio, float rootFrequency, Notes notes)
{
    if (parameters.ratio == ratio && parameters.rootFrequency == rootFrequency && parameters.notes == notes)
        return;

    parameters.ratio = ratio;
    parameters.rootFrequency = rootFrequency;
    parameters.notes = notes;
    computeFrequencies();
    needsUpdate = true;
}

void Quarimel::updateBandGain (BandMode bandMode, float bandSelector)
{
    if (parameters.bandMode == bandMode && parameters.bandSelector == bandSelector)
        return;

    parameters.bandMode = bandMode;
    parameters.bandSelector = bandSelector;
    // needsUpdate is not set, because processSample reads bandGains directly on each sample, and
    // no coefficients depend on them.
    computeGain();
}

void Quarimel::updateQ (float resonance)
{
    if (parameters.resonance == resonance)
        return;

    parameters.resonance = resonance;
    computeQ();
    needsUpdate = true;
}

void Quarimel::setFrequency (float frequency)
{
    if (parameters.rootFrequency == frequency)
        return;

    parameters.rootFrequency = frequency;
    computeFrequencies();
    needsUpdate = true;
}

void Quarimel::setSampleRate (float rate)
{
    sampleRate = rate;
    levelDecay = levelDecayFor (rate);

    // A filter whose frequency and Q stay put would otherwise keep coefficients of the old
    // rate and ring at the wrong pitch.
    for (auto& filter : bpf)
    {
        filter.setSampleRate (rate);
        filter.retune();
    }
}

float Quarimel::levelDecayFor (float rate)
{
    // Zero, negative and NaN rates all fail rate > 0. At 48000 Hz the factor is about 0.9999856,
    // which halves the level after 48000 samples.
    if (! (rate > 0.0f))
        return 0.0f;

    return static_cast<float> (std::exp2 (-1.0 / static_cast<double> (rate)));
}

float Quarimel::runawayBound (float level)
{
    return rules::runawayBound<1> (level);
}

float Quarimel::processQuarimel (float input)
{
    applyPendingRetune();
    return processSample (input);
}

float Quarimel::processSample (float input)
{
    // The level takes this sample into account before the mix is judged against its bound.
    inputLevel = rules::followLevel<1> (inputLevel, levelDecay, input);
    float mix = 0.0f;

    // The filter's own step, inlined here.
    for (int i = 0; i < numBands; ++i)
    {
        auto& filter = bpf[(size_t) i];
        // The feedback amount grows with Q. At the cap of 32 it is about 0.0305.
        const float out = rules::advanceFilter<1> (input, filter.Q / 1050.0f, filter.b, filter.a, filter.x, filter.y);
        mix = rules::addBand<1> (mix, out, bandGains[(size_t) i]);
    }

    // The level survives a finite runaway, so the bound stays set by the input's peak.
    if (const auto verdict = rules::judge<1> (mix, inputLevel); verdict.restart)
    {
        for (auto& filter : bpf)
            filter.reset();

        if (verdict.nonFinite)
            inputLevel = 0.0f;

        mix = 0.0f;
    }

    return rules::scaleOutput<1> (mix, outputScale());
}

void Quarimel::applyPendingRetune()
{
    if (needsUpdate)
    {
        prepareBpf();
        needsUpdate = false;
    }
}

void Quarimel::attenuate (float& value)
{
    value = rules::scaleOutput<1> (value, outputScale());
}

double Quarimel::outputScale() const
{
    // Example: resonance 50 gives r = 0.25 and a square root of 0.5, so the scale is 1 - 0.5 / 1.5
    // ≈ 0.667. Resonance 200 gives 1/3.
    const float r = parameters.resonance / 200.0f;
    return 1.0 - std::pow (static_cast<double> (r), 0.5) / 1.5;
}

void Quarimel::computeFrequencies()
{
    const bool anyNote = std::find (parameters.notes.begin(), parameters.notes.end(), true) != parameters.notes.end();

    for (int i = 0; i < numBands; ++i)
    {
        float f = parameters.rootFrequency;

        // Band i is the root times the ratio i times, in float. With 218 and 1.5, band 2 is 490.5,
        // which truncates to 490.
        for (int j = 0; j < i; ++j)
            f = f * parameters.ratio;

        f = foldIntoRange (std::trunc (f));

        if (anyNote)
            f = noteLock (f);

        bandFrequencies[(size_t) i] = f;
    }
}

float Quarimel::noteLock (float frequency)
{
    const auto& table = Tools::equal_temperament_frequencies;
    const int size = static_cast<int> (table.size());

    // Picks the first enabled pitch class strictly above the frequency, falling back to the
    // highest one strictly below. With only A enabled, 440 locks to 880, at index 69.
    for (int k = 0; k < size; ++k)
        if (parameters.notes[(size_t) (k % 12)] && table[(size_t) k] > frequency)
            return table[(size_t) k];

    for (int k = size - 1; k >= 0; --k)
        if (parameters.notes[(size_t) (k % 12)] && table[(size_t) k] < frequency)
            return table[(size_t) k];

    // Reached when no enabled entry lies above or below, as happens with no notes set.
    return 30.0f;
}

void Quarimel::computeGain()
{
    switch (parameters.bandMode)
    {
        case LowHigh: computeLowHigh(); break;
        case OddEven: computeOddEven(); break;
        case Peak:    computePeak(); break;
        default:      break;
    }
}

// In the three rules the value goes first into min and max, so a NaN passes through.
void Quarimel::computeLowHigh()
{
    static constexpr float slope[numBands] { 0.0f, 0.2f, 0.4f, 0.6f, 0.8f, 1.0f };
    const float g = parameters.bandSelector;
    // Selector 0 gives 1, 0.6, 0.2, 0, 0, 0. Selector 0.5 gives 0.5 on every band, for a sum of 3.
    // Selector 1 gives 0, 0, 0, 0.2, 0.6, 1.
    const float a = 4.0f * g - 2.0f;
    const float b = 1.0f - 2.0f * (g * g);

    for (int i = 0; i < numBands; ++i)
        bandGains[(size_t) i] = std::max (slope[i] * a + b, 0.0f);
}

void Quarimel::computeOddEven()
{
    const float g = parameters.bandSelector;

    for (int i = 0; i < numBands; ++i)
        bandGains[(size_t) i] = (i % 2 == 0) ? g : 1.0f - g;
}

void Quarimel::computePeak()
{
    // p runs from 0 to 5. Gains fall linearly with distance from p, so p = 2.5 gives bands 2 and 3
    // a gain of 0.5 each.
    const float p = parameters.bandSelector * 5.0f;

    for (int i = 0; i < numBands; ++i)
    {
        const float band = static_cast<float> (i);
        const float d = p < band ? band - p : p - band;
        bandGains[(size_t) i] = std::max (std::min (1.0f - d, 1.0f), 0.0f);
    }
}

void Quarimel::computeQ()
{
    for (int i = 0; i < numBands; ++i)
        bandQ[(size_t) i] = std::min (parameters.resonance * bandGains[(size_t) i] + 0.707f, 32.0f);
}

void Quarimel::prepareBpf()
{
    for (int i = 0; i < numBands; ++i)
        bpf[(size_t) i].setParam (bandFrequencies[(size_t) i], bandQ[(size_t) i]);
}
