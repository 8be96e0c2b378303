/*
 * Checks the crossfade helpers of Tools at known points and for steady power across t, and checks
 * the equal-tempered note table against the 440 Hz formula, entry by entry. The crossfade tests
 * read each side's weight back by feeding a 1 on one input and a 0 on the other.
 */
#include "Tools.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
struct CrossfadeCase
{
    float a, b, t, expected;
};

// Weights of a and b at position t, read back through the crossfade itself.
std::pair<float, float> weightsAt (float t)
{
    return { Tools::equalGainCrossfade (1.0f, 0.0f, t), Tools::equalGainCrossfade (0.0f, 1.0f, t) };
}
} // namespace

TEST (EqualGainCrossfade, KnownPoints)
{
    // The last case mixes a negative a with b = 2, so it checks that both weights apply at once:
    // -0.5 x 1 + 2 x 0.000796274.
    const CrossfadeCase cases[] {
        { 1.0f, 0.0f, 0.0f, 1.0f },
        { 0.0f, 1.0f, 0.0f, 0.000796274f },
        { 1.0f, 0.0f, 1.0f, 0.000796274f },
        { 0.0f, 1.0f, 1.0f, 1.0f },
        { 1.0f, 1.0f, 0.5f, 1.414776f },
        { 1.0f, 0.0f, 0.25f, 0.923956f },
        { 0.0f, 1.0f, 0.25f, 0.383235f },
        { 1.0f, 0.0f, 0.75f, 0.383235f },
        { 0.0f, 1.0f, 0.75f, 0.923956f },
        { -0.5f, 2.0f, 0.0f, -0.5f + 2.0f * 0.000796274f },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (Tools::equalGainCrossfade (c.a, c.b, c.t), c.expected, 1.0e-6f)
            << "a " << c.a << ", b " << c.b << ", t " << c.t;

    // Neither side ever vanishes: 1.57 stops just short of a quarter turn.
    EXPECT_NEAR (weightsAt (0.0f).second, 0.000796274f, 1.0e-9f);
    EXPECT_GT (weightsAt (0.0f).second, 0.0f);
    EXPECT_GT (weightsAt (1.0f).first, 0.0f);
}

TEST (EqualGainCrossfade, KeepsRoughlyConstantPower)
{
    // t runs from 0.00 to 1.00 inclusive in 101 steps.
    for (int step = 0; step <= 100; ++step)
    {
        const auto [wa, wb] = weightsAt ((float) step / 100.0f);
        // An exact equal-power pair would give 1. The window also allows small rounding and the
        // small weight left at each end.
        const float power = wa * wa + wb * wb;
        EXPECT_GE (power, 0.99999f) << "t step " << step;
        EXPECT_LE (power, 1.0008f) << "t step " << step;
    }
}

TEST (LinearCrossfade, StraightLineBetweenTheTwo)
{
    const CrossfadeCase cases[] {
        { 2.0f, 4.0f, 0.25f, 2.5f },
        { 2.0f, 4.0f, 0.0f, 2.0f },
        { 2.0f, 4.0f, 1.0f, 4.0f },
        { -1.0f, 1.0f, 0.5f, 0.0f },
    };

    for (const auto& c : cases)
        EXPECT_EQ (Tools::linearCrossfade (c.a, c.b, c.t), c.expected) << "t " << c.t;
}

TEST (NoteTable, EqualTemperedFromC0ToB9)
{
    const auto& table = Tools::equal_temperament_frequencies;

    EXPECT_EQ (table[0], 16.351f);
    // Twelve entries per octave from C0, so entry 57 is 440 Hz and entry 69, one octave up, is 880
    // Hz.
    EXPECT_EQ (table[57], 440.0f);
    EXPECT_EQ (table[69], 880.0f);
    EXPECT_EQ (table[108], 8372.018f);
    EXPECT_EQ (table[119], 15804.264f);

    for (size_t k = 0; k < table.size(); ++k)
    {
        // Three decimals, up to 0.002 Hz off the formula, plus the float's own rounding.
        const double tempered = 440.0 * std::pow (2.0, ((double) k - 57.0) / 12.0);
        // Near 15804 Hz, floats are about 0.001 apart, so 0.0035 covers the 0.002 decimal rounding
        // plus float rounding.
        EXPECT_NEAR (table[k], tempered, 0.0035) << "entry " << k;

        if (k > 0)
        {
            // A strict rise rules out duplicated or swapped entries.
            EXPECT_GT (table[k], table[k - 1]) << "entry " << k;
        }
    }
}
