/*
 * Checks the three rules that turn the band mode and selector into six band gains. gainsFor sets
 * both through updateBandGain on a fresh bank. Other tests drive computeGain and the per-mode
 * compute functions through the stored parameters, and confirm that changing gains alone never
 * flags a retune.
 */
#include "Quarimel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
using Gains = std::array<float, 6>;

struct GainCase
{
    Quarimel::BandMode mode;
    float selector;
    Gains expected;
    float tolerance; // 0: the float values themselves
};

Gains gainsFor (Quarimel::BandMode mode, float selector)
{
    Quarimel bank;
    bank.updateBandGain (mode, selector);
    return bank.bandGains;
}
} // namespace

TEST (BandGains, EachModeFollowsItsRule)
{
    constexpr auto lowHigh = Quarimel::LowHigh;
    constexpr auto oddEven = Quarimel::OddEven;
    constexpr auto peak = Quarimel::Peak;

    // LowHigh tilts linearly across the bands and cuts anything below 0: selector 0.25 steps by
    // -0.2 from 0.875, and band 5, which would be -0.125, becomes 0. OddEven gives even-index
    // bands the selector and odd ones 1 minus it, unclamped. Peak places a triangle one band wide
    // at selector times 5. For example, 0.45 lands at 2.25 and splits into 0.75 for band 2 and
    // 0.25 for band 3, while 1.5 lands at 7.5, beyond every band.
    const GainCase cases[] {
        { lowHigh, 0.0f, { 1.0f, 0.60000002f, 0.19999999f, 0.0f, 0.0f, 0.0f }, 0.0f },
        { lowHigh, 0.25f, { 0.875f, 0.675f, 0.475f, 0.275f, 0.075f, 0.0f }, 1.0e-6f },
        { lowHigh, 0.5f, { 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f }, 0.0f },
        { lowHigh, 0.75f, { 0.0f, 0.075f, 0.275f, 0.475f, 0.675f, 0.875f }, 1.0e-6f },
        { lowHigh, 1.0f, { 0.0f, 0.0f, 0.0f, 0.2f, 0.6f, 1.0f }, 1.0e-6f },
        { lowHigh, 0.6f, { 0.28f, 0.36f, 0.44f, 0.52f, 0.6f, 0.68f }, 1.0e-6f },
        { lowHigh, 2.0f, { 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f }, 0.0f },
        { oddEven, 0.3f, { 0.3f, 0.7f, 0.3f, 0.7f, 0.3f, 0.7f }, 0.0f },
        { oddEven, 1.2f, { 1.2f, -0.2f, 1.2f, -0.2f, 1.2f, -0.2f }, 1.0e-6f },
        { peak, 0.0f, { 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f }, 0.0f },
        { peak, 0.1f, { 0.5f, 0.5f, 0.0f, 0.0f, 0.0f, 0.0f }, 1.0e-6f },
        { peak, 0.3f, { 0.0f, 0.5f, 0.5f, 0.0f, 0.0f, 0.0f }, 1.0e-6f },
        { peak, 0.5f, { 0.0f, 0.0f, 0.5f, 0.5f, 0.0f, 0.0f }, 0.0f },
        { peak, 0.6f, { 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f }, 1.0e-6f },
        { peak, 0.45f, { 0.0f, 0.0f, 0.75f, 0.25f, 0.0f, 0.0f }, 1.0e-6f },
        { peak, 1.0f, { 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f }, 0.0f },
        { peak, 1.5f, { 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f }, 0.0f },
        { peak, -0.1f, { 0.5f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f }, 1.0e-6f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "mode " << c.mode << ", selector " << c.selector);
        const auto gains = gainsFor (c.mode, c.selector);

        // A tolerance of 0 marks cases whose gains come out exactly, so they are compared with ==
        // on the whole array.
        if (c.tolerance == 0.0f)
        {
            EXPECT_EQ (gains, c.expected);
        }
        else
        {
            for (size_t i = 0; i < gains.size(); ++i)
                EXPECT_NEAR (gains[i], c.expected[i], c.tolerance) << "band " << i;
        }
    }
}

TEST (BandGains, LowHighNeverExceedsOneWithinTheSelectorRange)
{
    for (int step = 0; step <= 100; ++step)
        for (float gain : gainsFor (Quarimel::LowHigh, (float) step / 100.0f))
        {
            EXPECT_GE (gain, 0.0f) << "selector step " << step;
            EXPECT_LE (gain, 1.0f) << "selector step " << step;
        }
}

TEST (BandGains, NaNSelectorPassesThroughEveryRule)
{
    const float notANumber = std::numeric_limits<float>::quiet_NaN();

    for (auto mode : { Quarimel::LowHigh, Quarimel::OddEven, Quarimel::Peak })
        for (float gain : gainsFor (mode, notANumber))
            EXPECT_TRUE (std::isnan (gain)) << "mode " << mode;
}

TEST (BandGains, UnknownModeLeavesTheGainsAsTheyWere)
{
    Quarimel bank;
    bank.updateBandGain (Quarimel::OddEven, 0.3f);
    const auto gains = bank.bandGains;

    // Mode 3 matches none of the three rules, so computeGain leaves bandGains as they were rather
    // than zeroing them.
    bank.parameters.bandMode = static_cast<Quarimel::BandMode> (3);
    bank.parameters.bandSelector = 0.9f;
    bank.computeGain();
    EXPECT_EQ (bank.bandGains, gains);
}

TEST (BandGains, RuleFunctionsIgnoreTheStoredMode)
{
    Quarimel bank;
    bank.parameters.bandSelector = 0.1f;
    // The stored mode stays LowHigh here, so getting the Peak and OddEven results shows that each
    // compute function applies its own rule whatever is stored. The last step checks the reverse
    // case, with Peak stored.
    ASSERT_EQ (bank.parameters.bandMode, Quarimel::LowHigh);

    bank.computePeak();
    EXPECT_EQ (bank.bandGains, gainsFor (Quarimel::Peak, 0.1f));

    bank.computeOddEven();
    EXPECT_EQ (bank.bandGains, gainsFor (Quarimel::OddEven, 0.1f));

    bank.parameters.bandMode = Quarimel::Peak;
    bank.computeLowHigh();
    EXPECT_EQ (bank.bandGains, gainsFor (Quarimel::LowHigh, 0.1f));
}

TEST (BandGains, DisplayModelSeedsTheSelectorAndComputes)
{
    // The editor writes the selector directly and asks for the gains itself.
    Quarimel display;
    display.parameters.bandSelector = 0.3f;
    display.computeGain();

    const Gains expected { 0.82f, 0.66f, 0.5f, 0.34f, 0.18f, 0.02f };

    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR (display.bandGains[i], expected[i], 1.0e-6f) << "band " << i;

    // Writing the selector and computing gains directly leaves needsUpdate false.
    EXPECT_FALSE (display.needsUpdate);
}
