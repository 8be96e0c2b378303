#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace testsignals
{

// Reproducible white noise in [-1, 1): a 32-bit linear congruential generator, so every
// platform and every run feeds the filters the very same samples. Also a source of uniform
// numbers in [0, 1) for random parameters.
struct NoiseSource
{
    std::uint32_t state;

    explicit NoiseSource (std::uint32_t seed = 1u) : state (seed) {}

    float uniform()
    {
        state = state * 1664525u + 1013904223u;
        return static_cast<float> (state >> 8) / 16777216.0f;
    }

    float next() { return uniform() * 2.0f - 1.0f; }
};

inline std::vector<float> noise (std::size_t length, std::uint32_t seed = 1u)
{
    std::vector<float> samples (length);
    NoiseSource source (seed);

    for (auto& s : samples)
        s = source.next();

    return samples;
}

inline std::vector<float> impulse (std::size_t length)
{
    std::vector<float> samples (length, 0.0f);

    if (length > 0)
        samples[0] = 1.0f;

    return samples;
}

inline float peak (const std::vector<float>& samples)
{
    float largest = 0.0f;

    for (float s : samples)
        largest = std::max (largest, std::fabs (s));

    return largest;
}

inline bool allFinite (const std::vector<float>& samples)
{
    return std::all_of (samples.begin(), samples.end(), [] (float s) { return std::isfinite (s); });
}

// Index of the first sample whose bits differ, or -1 when both runs are identical.
// Comparing bits rather than values keeps NaN and -0 visible.
inline long firstDifference (const std::vector<float>& a, const std::vector<float>& b)
{
    if (a.size() != b.size())
        return 0;

    for (std::size_t i = 0; i < a.size(); ++i)
    {
        std::uint32_t bitsA, bitsB;
        std::memcpy (&bitsA, &a[i], sizeof bitsA);
        std::memcpy (&bitsB, &b[i], sizeof bitsB);

        if (bitsA != bitsB)
            return static_cast<long> (i);
    }

    return -1;
}

} // namespace testsignals
