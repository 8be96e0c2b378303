// The voice mix with AVX2, for eight frames at a time where the compiler finds them. Only VoiceMix
// calls this, and only when the bank's lanes run with AVX2; nothing else may live here, since the
// whole file is compiled for it.
#include "VoiceMixKernel.h"

// Only x86-64 builds compile this file for its instruction set (dsp/CMakeLists.txt); on other
// processors it is empty.
#if defined(__x86_64__)

#if ! defined(__AVX2__) || defined(__FMA__)
#error "compile this file with -mavx2 -mno-fma"
#endif

void mixVoicesAvx2 (const VoiceMix::Settings& settings, const float* frames, float* const* samples, int numSamples)
{
    voicemix::mixFrames (settings, frames, samples, 0, numSamples);
}

#endif
