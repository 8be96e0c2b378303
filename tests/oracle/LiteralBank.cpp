#include "LiteralBank.h"

#include <algorithm>
#include <cmath>

namespace literal
{

Restarts restarts;

float processQuarimel (Quarimel& bank, float input)
{
    if (bank.needsUpdate)
    {
        bank.prepareBpf();
        bank.needsUpdate = false;
    }

    return processSample (bank, input);
}

float processSample (Quarimel& bank, float input)
{
    float sum = mixBands (bank, input);
    attenuate (bank, sum);
    return sum;
}

float mixBands (Quarimel& bank, float input)
{
    bank.inputLevel = std::min (std::max (bank.inputLevel * bank.levelDecay, std::fabs (input)), 1000.0f);

    float sum = 0.0f;

    for (int i = 0; i < Quarimel::numBands; ++i)
        sum = bank.bpf[(size_t) i].process (input) * bank.bandGains[(size_t) i] + sum;

    if (! std::isfinite (sum))
    {
        for (auto& filter : bank.bpf)
            filter.reset();

        bank.inputLevel = 0.0f;
        sum = 0.0f;
        ++restarts.nonFinite;
    }
    else if (std::fabs (sum) > (bank.inputLevel + 1.0f) * 256.0f)
    {
        for (auto& filter : bank.bpf)
            filter.reset();

        sum = 0.0f;
        ++restarts.runaway;
    }

    return sum;
}

void attenuate (const Quarimel& bank, float& value)
{
    value = static_cast<float> (static_cast<double> (value) * 0.8);
    const float r = bank.parameters.resonance / 200.0f;
    const double factor = 1.0 - std::pow (static_cast<double> (r), 0.5) / 1.5;
    value = static_cast<float> (static_cast<double> (value) * factor);
}

} // namespace literal
