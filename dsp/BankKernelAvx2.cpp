// Eight lanes with AVX2. Only BankLanes calls this, and only on a CPU that has AVX2; nothing else
// may live here, since the whole file is compiled for it.
#include "BankKernel.h"

// Only x86-64 builds compile this file for its instruction set (dsp/CMakeLists.txt); on other
// processors it is empty.
#if defined(__x86_64__)

#if ! defined(__AVX2__) || defined(__FMA__)
#error "compile this file with -mavx2 -mno-fma"
#endif

void runBankLanes8 (BankLanes::State& state, int firstLane, const float* const* inputs, float* output, int numSamples)
{
    kernel::run<8> (state, firstLane, inputs, output, numSamples);
}

// Four lanes in the same instruction set: groups of up to four banks run here rather than in the
// baseline's SSE2 when the CPU has AVX2, since the three-operand forms save register copies.
void runBankLanes4Avx2 (BankLanes::State& state, int firstLane, const float* const* inputs, float* output, int numSamples)
{
    kernel::run<4> (state, firstLane, inputs, output, numSamples);
}

#endif
