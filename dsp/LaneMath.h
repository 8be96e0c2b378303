#pragma once

#include "StrictFloat.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

// Float lanes of any width for the bank's rules: N = 1 is a plain float, wider lanes are the
// compiler's vector extensions, which become SSE, AVX or AVX-512 on x86-64 and NEON on arm64,
// whatever the instruction set the including file is compiled for. Every operation is the same
// IEEE step in every lane as in the scalar case, with NaN treated as the scalar code treats it.
//
// Everything here has internal linkage: files compiled for a wider instruction set include this
// too, and none of their code may stand in for the baseline's at link time.
namespace
{
namespace lanes
{
template <int N>
struct Types
{
    // typedef, not using: compilers drop the attribute from a dependent alias declaration.
    typedef float Floats __attribute__ ((vector_size (4 * N)));
    typedef double Doubles __attribute__ ((vector_size (8 * N)));
    typedef std::int32_t Mask __attribute__ ((vector_size (4 * N)));
};

template <>
struct Types<1>
{
    using Floats = float;
    using Doubles = double;
    using Mask = bool;
};

template <int N>
using Floats = typename Types<N>::Floats;
template <int N>
using Doubles = typename Types<N>::Doubles;
template <int N>
using Mask = typename Types<N>::Mask;

template <int N, std::size_t... lane>
inline Floats<N> fill (float value, std::index_sequence<lane...>)
{
    return Floats<N> { (static_cast<void> (lane), value)... };
}

// The value in every lane, bit for bit (adding it to zeros would turn -0 into +0).
template <int N>
inline Floats<N> broadcast (float value)
{
    if constexpr (N == 1)
        return value;
    else
        return fill<N> (value, std::make_index_sequence<N> {});
}

template <int N>
inline Floats<N> load (const float* source)
{
    Floats<N> value;
    std::memcpy (&value, source, sizeof value);
    return value;
}

template <int N>
inline Doubles<N> loadDoubles (const double* source)
{
    Doubles<N> value;
    std::memcpy (&value, source, sizeof value);
    return value;
}

template <int N>
inline void store (float* destination, Floats<N> value)
{
    std::memcpy (destination, &value, sizeof value);
}

// a where a > b, else b: b comes back when either is NaN, as with std::max (b, a) and x86's max.
template <int N>
inline Floats<N> maxOf (Floats<N> a, Floats<N> b)
{
    if constexpr (N == 1)
        return a > b ? a : b;
#if defined(__AVX512F__)
    else if constexpr (N == 16)
        // The masked form with every lane set: the plain one trips GCC 12's uninitialised warning.
        return (Floats<N>) _mm512_mask_max_ps ((__m512) a, 0xffff, (__m512) a, (__m512) b);
#endif
#if defined(__AVX__)
    else if constexpr (N == 8)
        return (Floats<N>) _mm256_max_ps ((__m256) a, (__m256) b);
#endif
#if defined(__SSE2__)
    else if constexpr (N == 4)
        return (Floats<N>) _mm_max_ps ((__m128) a, (__m128) b);
#endif
    else
        return a > b ? a : b;
}

// a where a < b, else b: b comes back when either is NaN, as with std::min (b, a) and x86's min.
template <int N>
inline Floats<N> minOf (Floats<N> a, Floats<N> b)
{
    if constexpr (N == 1)
        return a < b ? a : b;
#if defined(__AVX512F__)
    else if constexpr (N == 16)
        return (Floats<N>) _mm512_mask_min_ps ((__m512) a, 0xffff, (__m512) a, (__m512) b);
#endif
#if defined(__AVX__)
    else if constexpr (N == 8)
        return (Floats<N>) _mm256_min_ps ((__m256) a, (__m256) b);
#endif
#if defined(__SSE2__)
    else if constexpr (N == 4)
        return (Floats<N>) _mm_min_ps ((__m128) a, (__m128) b);
#endif
    else
        return a < b ? a : b;
}

// The value without its sign bit, NaN included.
template <int N>
inline Floats<N> magnitude (Floats<N> value)
{
    if constexpr (N == 1)
        return std::fabs (value);
    else
        return (Floats<N>) ((Mask<N>) value & 0x7fffffff);
}

// Set where a < b does not hold, NaN included.
template <int N>
inline Mask<N> notLess (Floats<N> a, Floats<N> b)
{
    if constexpr (N == 1)
        return ! (a < b);
#if defined(__AVX__)
    else if constexpr (N == 8)
        return (Mask<N>) _mm256_cmp_ps ((__m256) a, (__m256) b, _CMP_NLT_UQ);
    else if constexpr (N == 4)
        return (Mask<N>) _mm_cmp_ps ((__m128) a, (__m128) b, _CMP_NLT_UQ);
#elif defined(__SSE2__)
    else if constexpr (N == 4)
        return (Mask<N>) _mm_cmpnlt_ps ((__m128) a, (__m128) b);
#endif
    else
        return ~(a < b);
}

template <int N>
inline Mask<N> greater (Floats<N> a, Floats<N> b)
{
    return a > b;
}

template <int N>
inline Mask<N> either (Mask<N> a, Mask<N> b)
{
    if constexpr (N == 1)
        return a || b;
    else
        return a | b;
}

template <int N>
inline bool any (Mask<N> mask)
{
    if constexpr (N == 1)
        return mask;
#if defined(__AVX512F__)
    else if constexpr (N == 16)
        return _mm512_test_epi32_mask ((__m512i) mask, (__m512i) mask) != 0;
#endif
#if defined(__AVX__)
    else if constexpr (N == 8)
        return _mm256_movemask_ps ((__m256) mask) != 0;
#endif
#if defined(__SSE2__)
    else if constexpr (N == 4)
        return _mm_movemask_ps ((__m128) mask) != 0;
#endif
    else
    {
        std::int32_t all = 0;

        for (int lane = 0; lane < N; ++lane)
            all |= mask[lane];

        return all != 0;
    }
}

// +0 where the mask is set, the value elsewhere.
template <int N>
inline Floats<N> clearWhere (Mask<N> mask, Floats<N> value)
{
    if constexpr (N == 1)
        return mask ? 0.0f : value;
    else
        return (Floats<N>) (~mask & (Mask<N>) value);
}

// a where the mask is set, b elsewhere.
template <int N>
inline Floats<N> select (Mask<N> mask, Floats<N> a, Floats<N> b)
{
    if constexpr (N == 1)
        return mask ? a : b;
    else
        return (Floats<N>) ((mask & (Mask<N>) a) | (~mask & (Mask<N>) b));
}

template <int N>
inline Doubles<N> widen (Floats<N> value)
{
    if constexpr (N == 1)
        return static_cast<double> (value);
    else
        return __builtin_convertvector (value, Doubles<N>);
}

template <int N>
inline Floats<N> narrow (Doubles<N> value)
{
    if constexpr (N == 1)
        return static_cast<float> (value);
    else
        return __builtin_convertvector (value, Floats<N>);
}
} // namespace lanes
} // namespace
