#pragma once

#include "Quarimel.h"

#include <cmath>

namespace reference
{

// One band worked out independently of the library: cookbook band-pass coefficients and the
// filter recurrence with its clamped feedback, each step in float and in the order that the
// sound depends on.
struct Band
{
    float q = 0.0f, b0 = 0.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
    float x[3] {}, y[3] {};

    void tune (float frequency, float newQ, float rate)
    {
        // The filter stops its tuning short of half the rate, where the section turns unstable.
        const float limit = 0.49f * rate;
        frequency = frequency > limit ? limit : frequency;

        q = newQ;
        const float w0 = (frequency / rate) * 6.28318f;
        const float sinW0 = std::sin (w0);
        const float cosW0 = std::cos (w0);
        const float alpha = sinW0 / (newQ + newQ);
        const float a0 = alpha + 1.0f;
        b0 = (alpha * newQ) / a0;
        b1 = 0.0f / a0;
        b2 = ((-newQ) * alpha) / a0;
        a1 = (cosW0 * -2.0f) / a0;
        a2 = (1.0f - alpha) / a0;
    }

    float process (float input)
    {
        float feedback = (q / 1050.0f) * y[0];
        feedback = feedback > 1.0f ? 1.0f : (feedback < -1.0f ? -1.0f : feedback);
        const float in = input + feedback;

        x[2] = x[1];
        x[1] = x[0];
        x[0] = in;
        y[2] = y[1];
        y[1] = y[0];

        float out = b0 * x[0];
        out = out + b1 * x[1];
        out = out + b2 * x[2];
        out = out - a1 * y[1];
        out = out - a2 * y[2];
        y[0] = out;
        return out;
    }
};

// The bank's mix without any guard, taking band frequencies, Q and gains from the bank's
// read-outs (their own tests pin those down) and doing the filtering and the output scaling
// itself. Tuning it again after a change keeps the histories, as the bank's retune does.
struct Bank
{
    Band bands[Quarimel::numBands];
    float gains[Quarimel::numBands] {};
    float resonance = 0.0f;
    float lastMix = 0.0f; // the gain-weighted band sum of the last sample, before the scaling

    void tuneLike (const Quarimel& bank, float rate)
    {
        for (int i = 0; i < Quarimel::numBands; ++i)
        {
            bands[i].tune (bank.bandFrequencies[(size_t) i], bank.bandQ[(size_t) i], rate);
            gains[i] = bank.bandGains[(size_t) i];
        }

        resonance = bank.parameters.resonance;
    }

    float process (float input)
    {
        float sum = 0.0f;

        for (int i = 0; i < Quarimel::numBands; ++i)
            sum = bands[i].process (input) * gains[i] + sum;

        lastMix = sum;
        sum = static_cast<float> (static_cast<double> (sum) * 0.8);
        const float r = resonance / 200.0f;
        const double factor = 1.0 - std::pow (static_cast<double> (r), 0.5) / 1.5;
        return static_cast<float> (static_cast<double> (sum) * factor);
    }

    void clearHistories()
    {
        for (auto& band : bands)
            for (int i = 0; i < 3; ++i)
                band.x[i] = band.y[i] = 0.0f;
    }
};

} // namespace reference
