#include "VoiceMix.h"

#include "VoiceMixKernel.h"

namespace
{
void mixVoicesBaseline (const VoiceMix::Settings& settings, const float* frames, float* const* samples, int numSamples)
{
    voicemix::mixFrames (settings, frames, samples, 0, numSamples);
}

// The wider files only where the bank's lanes run that wide, which they do only on a CPU that has
// the instruction set.
VoiceMix::Kernel kernelFor (int width)
{
#if defined(QUARIMEL_WIDE_LANES) && defined(__x86_64__)
    if (width >= 16)
        return mixVoicesAvx512;

    if (width >= 8)
        return mixVoicesAvx2;
#else
    static_cast<void> (width);
#endif
    return mixVoicesBaseline;
}
} // namespace

VoiceMix::VoiceMix (const float* envelopes, int numChannels, Tools::CrossfadeWeights weights)
    : settings { {}, weights, numChannels },
      kernel (kernelFor (BankLanes::width()))
{
    for (int voice = 0; voice < numVoices; ++voice)
    {
        const double envelope = envelopes[voice];
        settings.levels[voice] = envelope * envelope;
    }
}
