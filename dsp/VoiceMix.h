#pragma once

#include "BankLanes.h"
#include "Tools.h"

// The MIDI mode's output: each channel's six voices, each weighted by the square of its envelope,
// summed in voice order in double with the partial sum rounded to float after every voice, scaled
// by 0.2 and blended with the dry samples. Made for one block, at the width the bank's lanes run
// with (BankLanes::width()); every width gives the same bits.
class VoiceMix
{
public:
    static constexpr int numVoices = 6;
    static constexpr int maxChannels = 2;

    // envelopes[v] for voice v; numChannels from 1 to maxChannels.
    VoiceMix (const float* envelopes, int numChannels, Tools::CrossfadeWeights weights);

    // frames holds numSamples frames of BankLanes::maxBanks samples, as BankLanes::run leaves
    // them, channel c's voices in banks c x numVoices to c x numVoices + numVoices - 1.
    // samples[c] holds channel c's numSamples dry samples, which the blend replaces.
    void run (const float* frames, float* const* samples, int numSamples) const
    {
        kernel (settings, frames, samples, numSamples);
    }

    // What the mix of every width takes (VoiceMixKernel.h).
    struct Settings
    {
        double levels[numVoices];
        Tools::CrossfadeWeights weights;
        int numChannels;
    };

    using Kernel = void (*) (const Settings& settings, const float* frames, float* const* samples, int numSamples);

private:
    Settings settings;
    Kernel kernel;
};
