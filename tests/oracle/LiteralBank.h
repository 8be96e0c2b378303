#pragma once

#include "Quarimel.h"

// The bank's per-sample road as first written, with nothing hoisted out of the sample loop:
// every sample divides each band's Q, takes the square root of the resonance and runs the six
// filters one after the other, each step written out here as the filter first had it, and the
// runaway guard with its own constants. It works on a real Quarimel and shares its controls,
// read-outs, tuning and filter state, so the product's fast path can be held against it field by
// field as well as sample by sample. Only the per-sample road is rewritten here: the setters, band
// values and filter tuning run at control rate and are the product's own.
namespace literal
{
// How often a bank had to start over, so a test can tell that its scenarios reach the recovery
// and the runaway guard at all. One count for all banks; the oracle runs on one thread.
struct Restarts
{
    long nonFinite = 0;
    long runaway = 0;
};

extern Restarts restarts;

float processQuarimel (Quarimel& bank, float input);
float processSample (Quarimel& bank, float input);
float mixBands (Quarimel& bank, float input);
void attenuate (const Quarimel& bank, float& value);
} // namespace literal
