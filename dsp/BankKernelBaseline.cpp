// The widths every machine runs: one lane (the scalar path) and four (SSE2 on x86-64, NEON on
// arm64).
#include "BankKernel.h"

void runBankLanes1 (BankLanes::State& state, int firstLane, const float* const* inputs, float* output, int numSamples)
{
    kernel::run<1> (state, firstLane, inputs, output, numSamples);
}

void runBankLanes4 (BankLanes::State& state, int firstLane, const float* const* inputs, float* output, int numSamples)
{
    kernel::run<4> (state, firstLane, inputs, output, numSamples);
}
