#pragma once

#include "Quarimel.h"

#include <array>

// Runs up to four banks side by side, one bank per SIMD lane (SSE2, which every x86-64 machine
// has), over a run of samples. In each lane every step is the bank's own, in the same order and
// precision as filtering sample by sample. What changes is the schedule: the six bands are six
// independent recurrences advanced together instead of one filter after the other, and what stays
// constant over the run (each band's feedback amount, the output scaling) is worked out once.
//
// The banks' filter histories and input levels are read when the lanes are made and written
// back when they are destroyed, so between runs of samples the banks hold exactly what
// sample-by-sample filtering leaves there. Nothing may touch the banks while the lanes exist.
class BankLanes
{
public:
    static constexpr int numLanes = 4;

    // numBanks from 0 to numLanes; pending retunes must have been applied before.
    BankLanes (Quarimel* const* banks, int numBanks);
    ~BankLanes();

    BankLanes (const BankLanes&) = delete;
    BankLanes& operator= (const BankLanes&) = delete;

    // inputs[lane] for each bank; output takes numSamples frames of numLanes samples, frame by
    // frame, each lane's sample being what the bank's processSample would have returned.
    // Without banks it does nothing.
    void run (const float* const* inputs, float* output, int numSamples);

private:
    static constexpr int numBands = Quarimel::numBands;
    using Lanes = float[numLanes];

    struct alignas (16) Band
    {
        Lanes b0, b1, b2, a1, a2, feedback, gain;
        Lanes x0, x1, x2, y0, y1, y2;
    };

    std::array<Band, numBands> bands {};
    alignas (16) Lanes inputLevel {};
    alignas (16) Lanes levelDecay {};
    alignas (16) double outputScale[numLanes] {};
    std::array<Quarimel*, numLanes> banks {};
    int numBanks = 0;
};
