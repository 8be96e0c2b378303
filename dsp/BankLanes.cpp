#include "BankLanes.h"

#include <emmintrin.h>

#include <cstdint>

namespace
{
// The histories live in three slots each that take turns, so advancing a filter by a sample
// moves no data: at phase p slot p receives the newest value, slot (p + 2) % 3 holds the one
// before it and slot (p + 1) % 3 the oldest.
struct BandVectors
{
    __m128 b0, b1, b2, a1, a2, feedback, gain;
    __m128 x[3], y[3];
};

struct Constants
{
    __m128 laneMask, one, minusOne, magnitude, infinity, levelDecay, levelCeiling, feedbackMargin, runawayHeadroom;
    __m128d pointEight, scaleLow, scaleHigh;
};

template <int phase>
inline __m128 filterAndMix (BandVectors (&bands)[Quarimel::numBands], __m128 x, const Constants& k)
{
    constexpr int newest = phase;
    constexpr int previous = (phase + 2) % 3;
    constexpr int oldest = (phase + 1) % 3;
    __m128 sum = _mm_setzero_ps();

    for (auto& band : bands)
    {
        // saturate(): the value is the second operand of max and min, so a NaN passes through.
        const __m128 feedback = _mm_min_ps (k.one, _mm_max_ps (k.minusOne, _mm_mul_ps (band.feedback, band.y[previous])));
        band.x[newest] = _mm_add_ps (x, feedback);

        __m128 out = _mm_add_ps (_mm_mul_ps (band.b0, band.x[newest]), _mm_mul_ps (band.b1, band.x[previous]));
        out = _mm_add_ps (out, _mm_mul_ps (band.b2, band.x[oldest]));
        out = _mm_sub_ps (out, _mm_mul_ps (band.a1, band.y[previous]));
        out = _mm_sub_ps (out, _mm_mul_ps (band.a2, band.y[oldest]));
        band.y[newest] = out;

        sum = _mm_add_ps (_mm_mul_ps (out, band.gain), sum);
    }

    return sum;
}

// The recovery and the runaway guard of Quarimel.h, lane by lane: a lane whose mix is not finite
// or has grown past the bound of its input level starts over from rest, and after a non-finite
// mix its level starts over too.
inline __m128 guard (BandVectors (&bands)[Quarimel::numBands], __m128 sum, __m128& level, const Constants& k)
{
    const __m128 magnitude = _mm_and_ps (sum, k.magnitude);
    const __m128 nonFinite = _mm_cmpnlt_ps (magnitude, k.infinity);
    const __m128 bound = _mm_mul_ps (_mm_add_ps (level, k.feedbackMargin), k.runawayHeadroom);
    const __m128 stop = _mm_or_ps (nonFinite, _mm_cmpgt_ps (magnitude, bound));

    if (_mm_movemask_ps (stop) == 0)
        return sum;

    for (auto& band : bands)
    {
        for (auto& slot : band.x)
            slot = _mm_andnot_ps (stop, slot);

        for (auto& slot : band.y)
            slot = _mm_andnot_ps (stop, slot);
    }

    level = _mm_andnot_ps (nonFinite, level);
    return _mm_andnot_ps (stop, sum);
}

// Two roundings to float, as scaling sample by sample does: after 0.8, then after the
// resonance's factor.
inline __m128 scaleOutput (__m128 sum, const Constants& k)
{
    __m128d low = _mm_cvtps_pd (sum);
    __m128d high = _mm_cvtps_pd (_mm_movehl_ps (sum, sum));
    low = _mm_cvtps_pd (_mm_cvtpd_ps (_mm_mul_pd (low, k.pointEight)));
    high = _mm_cvtps_pd (_mm_cvtpd_ps (_mm_mul_pd (high, k.pointEight)));
    low = _mm_mul_pd (low, k.scaleLow);
    high = _mm_mul_pd (high, k.scaleHigh);
    return _mm_movelh_ps (_mm_cvtpd_ps (low), _mm_cvtpd_ps (high));
}

template <int phase>
inline void step (BandVectors (&bands)[Quarimel::numBands], __m128& level, const float* const (&in)[BankLanes::numLanes],
                  float* output, int s, const Constants& k)
{
    const __m128 x = _mm_and_ps (_mm_setr_ps (in[0][s], in[1][s], in[2][s], in[3][s]), k.laneMask);
    // std::max (level x decay, |x|): |x| is the first operand of max, so a NaN input leaves the level;
    // then std::min (that, ceiling).
    level = _mm_min_ps (k.levelCeiling, _mm_max_ps (_mm_and_ps (x, k.magnitude), _mm_mul_ps (level, k.levelDecay)));
    const __m128 sum = guard (bands, filterAndMix<phase> (bands, x, k), level, k);
    _mm_storeu_ps (output + BankLanes::numLanes * s, scaleOutput (sum, k));
}
} // namespace

BankLanes::BankLanes (Quarimel* const* banksToRun, int count)
    : numBanks (count)
{
    for (int lane = 0; lane < numBanks; ++lane)
    {
        auto& bank = *banksToRun[lane];
        banks[(size_t) lane] = &bank;
        outputScale[lane] = bank.outputScale();
        inputLevel[lane] = bank.inputLevel;
        levelDecay[lane] = bank.levelDecay;

        for (int i = 0; i < numBands; ++i)
        {
            const auto& filter = bank.bpf[(size_t) i];
            auto& band = bands[(size_t) i];
            band.b0[lane] = filter.b[0];
            band.b1[lane] = filter.b[1];
            band.b2[lane] = filter.b[2];
            band.a1[lane] = filter.a[1];
            band.a2[lane] = filter.a[2];
            band.feedback[lane] = filter.Q / 1050.0f;
            band.gain[lane] = bank.bandGains[(size_t) i];
            band.x0[lane] = filter.x[0];
            band.x1[lane] = filter.x[1];
            band.x2[lane] = filter.x[2];
            band.y0[lane] = filter.y[0];
            band.y1[lane] = filter.y[1];
            band.y2[lane] = filter.y[2];
        }
    }
}

BankLanes::~BankLanes()
{
    for (int lane = 0; lane < numBanks; ++lane)
    {
        banks[(size_t) lane]->inputLevel = inputLevel[lane];

        for (int i = 0; i < numBands; ++i)
        {
            auto& filter = banks[(size_t) lane]->bpf[(size_t) i];
            const auto& band = bands[(size_t) i];
            filter.x[0] = band.x0[lane];
            filter.x[1] = band.x1[lane];
            filter.x[2] = band.x2[lane];
            filter.y[0] = band.y0[lane];
            filter.y[1] = band.y1[lane];
            filter.y[2] = band.y2[lane];
        }
    }
}

void BankLanes::run (const float* const* inputs, float* output, int numSamples)
{
    if (numBanks == 0)
        return;

    BandVectors v[numBands];

    for (int i = 0; i < numBands; ++i)
    {
        const auto& band = bands[(size_t) i];
        auto& vectors = v[i];
        vectors.b0 = _mm_load_ps (band.b0);
        vectors.b1 = _mm_load_ps (band.b1);
        vectors.b2 = _mm_load_ps (band.b2);
        vectors.a1 = _mm_load_ps (band.a1);
        vectors.a2 = _mm_load_ps (band.a2);
        vectors.feedback = _mm_load_ps (band.feedback);
        vectors.gain = _mm_load_ps (band.gain);
        // As if a phase 2 had just been: the newest values in slot 2, the oldest in slot 0.
        vectors.x[2] = _mm_load_ps (band.x0);
        vectors.x[1] = _mm_load_ps (band.x1);
        vectors.x[0] = _mm_load_ps (band.x2);
        vectors.y[2] = _mm_load_ps (band.y0);
        vectors.y[1] = _mm_load_ps (band.y1);
        vectors.y[0] = _mm_load_ps (band.y2);
    }

    // Lanes without a bank read lane 0's input, masked to zero so they stay silent and finite.
    const float* in[numLanes];
    alignas (16) std::uint32_t used[numLanes];

    for (int lane = 0; lane < numLanes; ++lane)
    {
        in[lane] = inputs[lane < numBanks ? lane : 0];
        used[lane] = lane < numBanks ? 0xffffffffu : 0u;
    }

    const Constants k { _mm_castsi128_ps (_mm_load_si128 (reinterpret_cast<const __m128i*> (used))),
                        _mm_set1_ps (1.0f),
                        _mm_set1_ps (-1.0f),
                        _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff)),
                        _mm_castsi128_ps (_mm_set1_epi32 (0x7f800000)),
                        _mm_load_ps (levelDecay),
                        _mm_set1_ps (Quarimel::levelCeiling),
                        _mm_set1_ps (Quarimel::feedbackMargin),
                        _mm_set1_ps (Quarimel::runawayHeadroom),
                        _mm_set1_pd (0.8),
                        _mm_load_pd (outputScale),
                        _mm_load_pd (outputScale + 2) };

    __m128 level = _mm_load_ps (inputLevel);
    int s = 0;

    for (; s + 3 <= numSamples; s += 3)
    {
        step<0> (v, level, in, output, s, k);
        step<1> (v, level, in, output, s + 1, k);
        step<2> (v, level, in, output, s + 2, k);
    }

    // The slots that hold the newest, the previous and the oldest values after the last sample.
    int newest = 2, previous = 1, oldest = 0;

    if (s < numSamples)
    {
        step<0> (v, level, in, output, s++, k);
        newest = 0, previous = 2, oldest = 1;
    }

    if (s < numSamples)
    {
        step<1> (v, level, in, output, s, k);
        newest = 1, previous = 0, oldest = 2;
    }

    _mm_store_ps (inputLevel, level);

    for (int i = 0; i < numBands; ++i)
    {
        auto& band = bands[(size_t) i];
        _mm_store_ps (band.x0, v[i].x[newest]);
        _mm_store_ps (band.x1, v[i].x[previous]);
        _mm_store_ps (band.x2, v[i].x[oldest]);
        _mm_store_ps (band.y0, v[i].y[newest]);
        _mm_store_ps (band.y1, v[i].y[previous]);
        _mm_store_ps (band.y2, v[i].y[oldest]);
    }
}
