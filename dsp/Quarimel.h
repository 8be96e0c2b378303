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

    // Runaway guard. A retune keeps the filter histories, so parameters that change from block
    // to block can pump energy into the bank without limit. With the parameters held, though,
    // no input can push the mix past a bound set by the input's peak level:
    // - each filter hears the input plus its own feedback, which saturates at 1, so a filter's
    //   input never exceeds level + 1;
    // - a filter's largest gain for a bounded input is the sum of the magnitudes of its impulse
    //   response. Measured over band frequencies and rates, it is largest at Q 32 (the cap on
    //   band Q) near a sixth of the rate, at about 42.7;
    // - the band gains of each of the three rules sum to at most 3 (Odd/Even always, Low/High
    //   with the selector at 0.5), so the mix stays within 3 x 42.7 x (level + 1), that is about
    //   128 x (level + 1).
    // The bound is twice that, 256 x (level + 1); 256 is a power of two, which keeps the product
    // exact. (A steady signal reaches a little under half of it: 241 for a square wave within
    // +-1 on six coinciding bands at Q 32.) A mix beyond the bound can only come from pumping; the
    // bank then starts over from rest, as it does after a non-finite value.
    //
    // The level is the input's peak, held by a follower that halves every second and never rises
    // above levelCeiling (+60 dBFS). Without that ceiling one absurd but finite sample would lift
    // the bound for minutes, or make it infinite, and leave only the non-finite check in place;
    // with it the bound never exceeds runawayBound (levelCeiling), and ten seconds after any
    // sample the ceiling has decayed below 1. When a loud passage stops, each band goes on with
    // the free ring-down of its histories, which halves in at most 0.35 s (ln 2 x Q / (pi x f0)
    // for Q 32 at the lowest band frequency, 20 Hz), plus its response to its own feedback, which
    // stays within 42.7 like any input within +-1. The bound therefore falls more slowly than any
    // ringing tail, while the feedback's part stays under its floor of 256; a few seconds after
    // the loud passage the quiet input's bound holds again.
    //
    // Order of operations per sample, all in float (BankRules.h, for one lane or many):
    // 1. inputLevel = std::min (std::max (inputLevel x levelDecay, |input|), levelCeiling),
    //    arguments in this order;
    // 2. the six bands are mixed as always;
    // 3. a non-finite mix clears the six filters and the level and gives 0;
    // 4. otherwise a mix whose magnitude is greater than runawayBound (inputLevel) clears the six
    //    filters (the level stays) and gives 0.
    static constexpr float runawayHeadroom = 256.0f;
    static constexpr float feedbackMargin = 1.0f;
    static constexpr float levelCeiling = 1000.0f;

    // The follower's factor per sample at this rate: 2^(-1 / rate), rounded to float. A rate
    // that is not positive gives 0 (no memory).
    static float levelDecayFor (float rate);

    // (level + feedbackMargin) x runawayHeadroom: the largest mix allowed at this peak level.
    static float runawayBound (float level);

    float processQuarimel (float input);
    float processSample (float input);
    void attenuate (float& value);
    // The retune that processQuarimel makes before its sample, for callers that run many samples
    // at once through BankLanes.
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

    // The runaway guard's state, updated once per processed sample.
    float inputLevel = 0.0f;
    float levelDecay = levelDecayFor (48000.0f);
};
