#pragma once

#include "LaneMath.h"
#include "VoiceMix.h"

// The voice mix for each width of the bank's lanes, in files of their own like the bank's
// kernels: VoiceMix.cpp (any machine), VoiceMixAvx2.cpp and VoiceMixAvx512.cpp (x86-64 only).
void mixVoicesAvx2 (const VoiceMix::Settings& settings, const float* frames, float* const* samples, int numSamples);
void mixVoicesAvx512 (const VoiceMix::Settings& settings, const float* frames, float* const* samples, int numSamples);

// Internal linkage, as in LaneMath.h: the wider files include this too.
namespace
{
namespace voicemix
{
constexpr int numVoices = VoiceMix::numVoices;

// The wet signal of N samples of one channel from its voices' N samples each.
template <int N>
[[gnu::always_inline]] inline lanes::Floats<N> wet (const lanes::Floats<N>* voices, const double* levels)
{
    lanes::Floats<N> sum = lanes::broadcast<N> (0.0f);

    for (int voice = 0; voice < numVoices; ++voice)
        sum = lanes::narrow<N> (lanes::widen<N> (sum) + levels[voice] * lanes::widen<N> (voices[voice]));

    return lanes::narrow<N> (lanes::widen<N> (sum) * 0.2);
}

// One channel's frames, one after the other: in each frame, the channel's voices start at
// firstBank.
[[gnu::always_inline]] inline void mixChannel (const float* __restrict frames, int firstBank, const double* __restrict levels,
                                               float* __restrict samples, int numSamples, Tools::CrossfadeWeights weights)
{
    for (int s = 0; s < numSamples; ++s)
        samples[s] = Tools::blend (weights, samples[s], wet<1> (frames + s * BankLanes::maxBanks + firstBank, levels));
}

// Frames first to numSamples - 1 of every channel, one after the other.
[[gnu::always_inline]] inline void mixFrames (const VoiceMix::Settings& settings, const float* frames, float* const* samples,
                                              int first, int numSamples)
{
    for (int c = 0; c < settings.numChannels; ++c)
        mixChannel (frames + first * BankLanes::maxBanks, c * numVoices, settings.levels, samples[c] + first, numSamples - first,
                    settings.weights);
}
} // namespace voicemix
} // namespace
