#pragma once

// The sound is defined to the bit by the order and precision of every float and double step, and
// the recovery from non-finite values and the runaway guard rely on std::isfinite, which these
// options allow the compiler to fold to true.
#if defined(__FAST_MATH__)
#error "dsp/ must not be compiled with -ffast-math: the output depends on exact IEEE arithmetic"
#endif

#if defined(__FINITE_MATH_ONLY__) && __FINITE_MATH_ONLY__
#error "dsp/ must not be compiled with -ffinite-math-only: the recovery and the runaway guard test for non-finite values"
#endif
