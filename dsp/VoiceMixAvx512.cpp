// The voice mix with AVX-512, sixteen frames at a time. Only VoiceMix calls this, and only when the
// bank's lanes run with AVX-512F; nothing else may live here, since the whole file is compiled for
// it.
#include "VoiceMixKernel.h"

// Only x86-64 builds compile this file for its instruction set (dsp/CMakeLists.txt); on other
// processors it is empty.
#if defined(__x86_64__)
#include <immintrin.h>

// As for the bank's kernel: clang ties FMA to AVX-512F, and there only the contraction being off
// keeps multiplies and adds apart.
#if ! defined(__AVX512F__) || (defined(__FMA__) && ! defined(__clang__))
#error "compile this file with -mavx512f -mno-fma"
#endif

namespace
{
using Floats = lanes::Floats<16>;

// The masked forms with every lane set: the plain ones trip GCC 12's uninitialised warning.
inline __m512 unpackLow (__m512 a, __m512 b)
{
    return _mm512_mask_unpacklo_ps (a, 0xffff, a, b);
}

inline __m512 unpackHigh (__m512 a, __m512 b)
{
    return _mm512_mask_unpackhi_ps (a, 0xffff, a, b);
}

inline __m512 unpackLowPairs (__m512 a, __m512 b)
{
    const auto pairs = _mm512_castps_pd (a);
    return _mm512_castpd_ps (_mm512_mask_unpacklo_pd (pairs, 0xff, pairs, _mm512_castps_pd (b)));
}

inline __m512 unpackHighPairs (__m512 a, __m512 b)
{
    const auto pairs = _mm512_castps_pd (a);
    return _mm512_castpd_ps (_mm512_mask_unpackhi_pd (pairs, 0xff, pairs, _mm512_castps_pd (b)));
}

// Blocks of four floats 0 and 2 (even) or 1 and 3 (odd) of a, then the same of b.
template <int selection>
inline __m512 shuffleQuarters (__m512 a, __m512 b)
{
    return _mm512_mask_shuffle_f32x4 (a, 0xffff, a, b, selection);
}

constexpr int evenQuarters = 0x88;
constexpr int oddQuarters = 0xdd;

// Sixteen frames of sixteen banks turned around, so that row k holds bank k's sixteen samples.
inline void transpose (Floats (&rows)[16])
{
    __m512 t[16];

    for (int i = 0; i < 8; ++i)
    {
        t[2 * i] = unpackLow ((__m512) rows[2 * i], (__m512) rows[2 * i + 1]);
        t[2 * i + 1] = unpackHigh ((__m512) rows[2 * i], (__m512) rows[2 * i + 1]);
    }

    for (int i = 0; i < 4; ++i)
    {
        rows[4 * i] = (Floats) unpackLowPairs (t[4 * i], t[4 * i + 2]);
        rows[4 * i + 1] = (Floats) unpackHighPairs (t[4 * i], t[4 * i + 2]);
        rows[4 * i + 2] = (Floats) unpackLowPairs (t[4 * i + 1], t[4 * i + 3]);
        rows[4 * i + 3] = (Floats) unpackHighPairs (t[4 * i + 1], t[4 * i + 3]);
    }

    for (int i = 0; i < 2; ++i)
        for (int m = 0; m < 4; ++m)
        {
            t[8 * i + m] = shuffleQuarters<evenQuarters> ((__m512) rows[8 * i + m], (__m512) rows[8 * i + 4 + m]);
            t[8 * i + 4 + m] = shuffleQuarters<oddQuarters> ((__m512) rows[8 * i + m], (__m512) rows[8 * i + 4 + m]);
        }

    for (int m = 0; m < 8; ++m)
    {
        rows[m] = (Floats) shuffleQuarters<evenQuarters> (t[m], t[8 + m]);
        rows[8 + m] = (Floats) shuffleQuarters<oddQuarters> (t[m], t[8 + m]);
    }
}
} // namespace

// Turned around, each voice's sixteen samples sit side by side in one vector; what is left of the
// run goes frame by frame.
void mixVoicesAvx512 (const VoiceMix::Settings& settings, const float* frames, float* const* samples, int numSamples)
{
    static_assert (BankLanes::maxBanks == 16 && VoiceMix::maxChannels * voicemix::numVoices <= 16);
    // Copies, which the stores into the samples cannot alias; with the bound on the channels, the
    // compiler keeps the turned rows in registers.
    const auto weights = settings.weights;
    const auto numChannels = settings.numChannels;
    int s = 0;

    for (; s + 16 <= numSamples; s += 16)
    {
        Floats rows[16];

        for (int i = 0; i < 16; ++i)
            rows[i] = lanes::load<16> (frames + (s + i) * BankLanes::maxBanks);

        transpose (rows);

        for (int c = 0; c < VoiceMix::maxChannels && c < numChannels; ++c)
        {
            const Floats dry = lanes::load<16> (samples[c] + s);
            const Floats wet = voicemix::wet<16> (rows + c * voicemix::numVoices, settings.levels);
            lanes::store<16> (samples[c] + s, Tools::blend (weights, dry, wet));
        }
    }

    voicemix::mixFrames (settings, frames, samples, s, numSamples);
}

#endif
