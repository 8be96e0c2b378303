#pragma once

#include "StrictFloat.h"

#include <array>

namespace Tools
{

// Equal-power blend: cos (t * 1.57) * a + cos ((1 - t) * 1.57) * b. 1.57 rather than pi/2,
// so neither side ever vanishes completely.
float equalGainCrossfade (float a, float b, float t);

// The two weights of equalGainCrossfade depend on t alone; a caller that blends many samples at
// one position computes them once and blends with the very same steps.
struct CrossfadeWeights
{
    float a;
    float b;
};

CrossfadeWeights equalGainWeights (float t);

// For a float, or lane by lane for a vector of floats (dsp/LaneMath.h). Internal linkage, as in
// LaneMath.h: files compiled for a wider instruction set use it too, and none of their code may
// stand in for the baseline's at link time.
namespace
{
template <typename Samples>
inline Samples blend (CrossfadeWeights weights, Samples a, Samples b)
{
    return weights.a * a + weights.b * b;
}
} // namespace

float linearCrossfade (float a, float b, float t);

// C0 (16.351 Hz) to B9 (15804.264 Hz); index = 12 * octave + pitch class, A4 = 440 Hz at 57.
extern const std::array<float, 120> equal_temperament_frequencies;

} // namespace Tools
