#pragma once

#include "BPF.h"

#include <array>
#include <cstdint>

// One resonator bank: six band-pass filters hearing the same sample, tuned to a series of
// frequencies spaced by a ratio, weighted by a band-gain rule and mixed down.
// Plain value type of fixed size; public fields, since the editor reads the read-outs.
class Quarimel
{
public:
    enum BandMode : std::int32_t
    {
        LowHigh = 0,
        OddEven = 1,
        Peak = 2
    };

    using Notes = std::array<bool, 12>;

    struct Parameters
    {
        BandMode bandMode = LowHigh;
        float rootFrequency = 218.0f;
        float resonance = 0.707f;
        float bandSelector = 0.0f;
        float ratio = 1.5f;
        Notes notes {};
    };

    static constexpr int numBands = 6;

    Quarimel();
    ~Quarimel() = default;

    // Setters compare by exact equality (a NaN always counts as a change) and only flag the
    // filters for a retune, which happens just before the next processed sample.
    void setParameters (Parameters p);
    void updateFrequencies (float ratio, float rootFrequency, Notes notes);
    void updateBandGain (BandMode bandMode, float bandSelector);
    void updateQ (float resonance);
    void setFrequency (float frequency);
    void setSampleRate (float rate);

    float processQuarimel (float input);
    float processSample (float input);
    void attenuate (float& value);
    // The retune that processQuarimel makes before its sample, for callers that run many samples
    // at once (BankLanes).
    void applyPendingRetune();
    // The factor by which attenuate scales after 0.8; it changes only with the resonance.
    double outputScale() const;

    void computeFrequencies();
    float noteLock (float frequency);
    void computeGain();
    void computeLowHigh();
    void computeOddEven();
    void computePeak();
    void computeQ();
    void prepareBpf();

    Parameters parameters;
    std::array<zelmo::Filter::BPF, numBands> bpf;
    float sampleRate = 48000.0f;
    std::array<float, numBands> bandQ {};
    std::array<float, numBands> bandFrequencies {};
    std::array<float, numBands> bandGains {};
    bool needsUpdate = false;
};
