#include "BPF.h"

#include "BankRules.h"

#include <algorithm>
#include <iterator>
#include <cmath>

namespace zelmo::Filter
{

BPF::BPF (float frequency, float q)
{
    if (frequency == 0.0f && q == 0.0f)
        return;

    f0 = frequency;
    Q = q;
    computeAngle();
}

void BPF::setParam (float frequency, float q)
{
    if (frequency == f0 && q == Q)
        return;

    f0 = frequency;
    Q = q;
    computeAngle();
    computeBiquadCoef();
}

void BPF::setSampleRate (float rate)
{
    sampleRate = rate;
}

void BPF::retune()
{
    computeAngle();
    computeBiquadCoef();
}

void BPF::computeAngle()
{
    // At or above half the rate the section turns unstable, so the tuning stops short of it.
    // Bands never come near this limit at 44.1 kHz and above.
    const float limit = 0.49f * sampleRate;
    const float frequency = f0 > limit ? limit : f0;

    w0 = (frequency / sampleRate) * 6.28318f;
    sinW0 = std::sin (w0);
    cosW0 = std::cos (w0);
    alpha = sinW0 / (Q + Q);
}

void BPF::computeBiquadCoef()
{
    a[0] = alpha + 1.0f;
    b[0] = (alpha * Q) / a[0];
    b[1] = 0.0f / a[0];
    b[2] = ((-Q) * alpha) / a[0];
    a[1] = (cosW0 * -2.0f) / a[0];
    a[2] = (1.0f - alpha) / a[0];
}

void BPF::reset()
{
    std::fill (std::begin (x), std::end (x), 0.0f);
    std::fill (std::begin (y), std::end (y), 0.0f);
}

float BPF::saturate (float value)
{
    return rules::saturate<1> (value);
}

float BPF::process (float input)
{
    return rules::advanceFilter<1> (input, Q / 1050.0f, b, a, x, y);
}

} // namespace zelmo::Filter
