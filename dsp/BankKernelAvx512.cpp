// Sixteen lanes with AVX-512. Only BankLanes calls this, and only on a CPU that has AVX-512F;
// nothing else may live here, since the whole file is compiled for it.
#include "BankKernel.h"

// Only x86-64 builds compile this file for its instruction set (dsp/CMakeLists.txt); on other
// processors it is empty.
#if defined(__x86_64__)

// GCC takes -mno-fma beside AVX-512F; clang ties the two together, and there only the contraction
// being off (-ffp-contract=off, as everywhere) keeps multiplies and adds apart.
#if ! defined(__AVX512F__) || (defined(__FMA__) && ! defined(__clang__))
#error "compile this file with -mavx512f -mno-fma"
#endif

void runBankLanes16 (BankLanes::State& state, int firstLane, const float* const* inputs, float* output, int numSamples)
{
    kernel::run<16> (state, firstLane, inputs, output, numSamples);
}

#endif
