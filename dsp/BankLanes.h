#pragma once

#include "Quarimel.h"

// Runs up to sixteen banks side by side over a run of samples, one bank per vector lane, as wide
// as the CPU allows: 16 lanes with AVX-512, 8 with AVX2, 4 with SSE2 (every x86-64) or NEON
// (arm64), chosen once at run time. In each lane every step is the bank's own (BankRules.h), in
// the same order and precision as filtering sample by sample. What changes is the schedule: the
// six bands are six independent recurrences advanced together instead of one filter after the
// other, and what stays constant over the run (each band's feedback amount, the output scaling)
// is worked out once.
//
// The banks' filter histories and input levels are read when the lanes are made and written
// back when they are destroyed, so between runs of samples the banks hold exactly what
// sample-by-sample filtering leaves there. Nothing may touch the banks while the lanes exist.
class BankLanes
{
public:
    static constexpr int maxBanks = 16;

    // numBanks from 0 to maxBanks; pending retunes must have been applied before.
    BankLanes (Quarimel* const* banks, int numBanks);
    ~BankLanes();

    BankLanes (const BankLanes&) = delete;
    BankLanes& operator= (const BankLanes&) = delete;

    // inputs[k] for bank k; output takes numSamples frames of maxBanks samples, frame by frame,
    // bank k's sample at index k of its frame being what the bank's processSample would have
    // returned. Without banks it does nothing.
    void run (const float* const* inputs, float* output, int numSamples);

    // The widest lanes in use: 16, 8, 4, or 1 for the scalar path. Banks are grouped into the
    // narrowest vector that holds them, up to this width.
    static int width();
    // Whether this machine can run lanes of the given width.
    static bool supportsWidth (int lanes);
    // Lets tests and benchmarks run every path this machine has: a supported width takes the
    // place of the widest one until the next call; 0 returns to the widest. Returns false, and
    // changes nothing, for a width the machine cannot run.
    static bool limitWidth (int lanes);

    // The lanes' state, bank k in element k of every array, laid out for vector loads.
    struct State
    {
        struct Band
        {
            float b0[maxBanks], b1[maxBanks], b2[maxBanks], a1[maxBanks], a2[maxBanks];
            float feedback[maxBanks], gain[maxBanks];
            float x[3][maxBanks], y[3][maxBanks]; // [0] the newest, as in the filter
        };

        Band bands[Quarimel::numBands];
        float inputLevel[maxBanks];
        float levelDecay[maxBanks];
        double outputScale[maxBanks];
    };

    using Kernel = void (*) (State& state, int firstLane, const float* const* inputs, float* output, int numSamples);

private:
    struct Group
    {
        Kernel kernel = nullptr;
        int firstLane = 0;
        int numLanes = 0;
    };

    alignas (64) State state {};
    Quarimel* banks[maxBanks] {};
    Group groups[maxBanks] {};
    int numBanks = 0;
    int numGroups = 0;
};
