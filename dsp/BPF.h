#pragma once

#include "StrictFloat.h"

namespace zelmo::Filter
{

// Resonant band-pass biquad (cookbook constant-skirt form, gain Q at f0) with a small,
// clamped feedback of its previous output. Plain value type; all arithmetic is float and
// the step order is part of the sound, so keep it as written.
class BPF
{
public:
    BPF() = default;
    BPF (float frequency, float q);

    void setParam (float frequency, float q);
    void setSampleRate (float rate);
    // Recomputes the coefficients for the stored f0 and Q at the current sample rate.
    void retune();
    void computeBiquadCoef();
    // Forgets the input and output histories.
    void reset();

    static float saturate (float value);
    float process (float input);

    float f0 = 0.0f;
    float Q = 0.0f;
    float x[3] {};
    float y[3] {};
    float b[3] {};
    float a[3] {};
    float w0 = 0.0f;
    float cosW0 = 0.0f;
    float sinW0 = 0.0f;
    float alpha = 0.0f;
    float sampleRate = 48000.0f;

private:
    void computeAngle();
};

} // namespace zelmo::Filter
