#include "CustomColors.h"

namespace CustomColors
{
// The breakpoints are double constants: no float equals them, so every number lands in one of
// the three ranges and only NaN falls through. The ranges stop 1 % short of their target
// colour (0.33 × 3 = 0.99); that step at each breakpoint is part of the look.
juce::Colour getGradient (float value)
{
    const auto v = static_cast<double> (value);

    if (v < 0.33)
        return green.interpolatedWith (yellow, value * 3.0f);

    if (v > 0.33 && v < 0.66)
        return yellow.interpolatedWith (orange, static_cast<float> (v - 0.33) * 3.0f);

    if (v > 0.66)
        return orange.interpolatedWith (red, static_cast<float> (v - 0.66) * 3.0f);

    return black;
}

juce::Colour getGradientWithoutGreen (float value)
{
    if (value < 0.5f)
        return yellow.interpolatedWith (orange, value + value);

    return orange.interpolatedWith (red, (value - 0.5f) * 2.0f);
}
} // namespace CustomColors
