/*
 * Checks the zelmo::Filter::BPF band-pass section against a float replica of the cookbook steps,
 * mostly with exact equality, so that any change in the order of the arithmetic fails. Further
 * cases cover default silence, skipped recomputation, NaN handling, retunes and rate changes, the
 * two-argument constructor, the clamped feedback term, and the 0.49-of-rate tuning limit at low
 * host rates.
 */
#include "BPF.h"

#include "TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using zelmo::Filter::BPF;

namespace
{
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
constexpr float infinity = std::numeric_limits<float>::infinity();

struct Coefficients
{
    // The fields follow the order in which cookbook computes them, so each one can be compared on
    // its own.
    float w0, sinW0, cosW0, alpha, a0, b0, b1, b2, a1, a2;
};

// The cookbook band-pass, step by step in float, in the order the sound depends on.
Coefficients cookbook (float frequency, float q, float rate)
{
    Coefficients c;
    // The truncated constant 6.28318 must match the filter's own constant for exact equality to
    // hold. For example, 1000 Hz at 48000 gives w0 = 0.13089958.
    c.w0 = (frequency / rate) * 6.28318f;
    c.sinW0 = std::sin (c.w0);
    c.cosW0 = std::cos (c.w0);
    // q + q rather than 2 * q is written so the float operations match step by step.
    c.alpha = c.sinW0 / (q + q);
    c.a0 = c.alpha + 1.0f;
    c.b0 = (c.alpha * q) / c.a0;
    c.b1 = 0.0f / c.a0;
    c.b2 = ((-q) * c.alpha) / c.a0;
    c.a1 = (c.cosW0 * -2.0f) / c.a0;
    c.a2 = (1.0f - c.alpha) / c.a0;
    return c;
}

void expectCoefficientsEqual (const BPF& actual, const BPF& expected)
{
    // EXPECT_EQ on floats demands identical values, not closeness.
    EXPECT_EQ (actual.w0, expected.w0);
    EXPECT_EQ (actual.sinW0, expected.sinW0);
    EXPECT_EQ (actual.cosW0, expected.cosW0);
    EXPECT_EQ (actual.alpha, expected.alpha);

    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ (actual.b[i], expected.b[i]) << "b[" << i << "]";
        EXPECT_EQ (actual.a[i], expected.a[i]) << "a[" << i << "]";
    }
}

void expectHistoriesEqual (const BPF& actual, const BPF& expected)
{
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ (actual.x[i], expected.x[i]) << "x[" << i << "]";
        EXPECT_EQ (actual.y[i], expected.y[i]) << "y[" << i << "]";
    }
}

// The rate is set first because setParam computes with whatever rate is stored at that moment.
BPF tunedFilter (float frequency, float q, float rate)
{
    BPF filter;
    filter.setSampleRate (rate);
    filter.setParam (frequency, q);
    return filter;
}

// A filter that passes its input straight through (b0 = 1, everything else 0), so the
// output of process() is exactly the input plus the feedback term.
BPF feedbackProbe (float q, float previousOutput)
{
    // Only Q, b0 and the last output are set, and all other coefficients stay zero, so process(0)
    // returns the feedback term alone.
    BPF filter;
    filter.Q = q;
    filter.b[0] = 1.0f;
    filter.y[0] = previousOutput;
    return filter;
}
} // namespace

// With every coefficient zero, the output is 0 for any finite input, even 1e30. The input history
// shifts with the newest value at x[0], so the first input, 1.0, has moved out after four calls.
TEST (BPF, DefaultFilterIsSilentAndOnlyRecordsItsInput)
{
    BPF filter;
    EXPECT_EQ (filter.f0, 0.0f);
    EXPECT_EQ (filter.Q, 0.0f);
    EXPECT_EQ (filter.sampleRate, 48000.0f);

    for (float input : { 1.0f, -3.5f, 1.0e30f, 0.25f })
        EXPECT_EQ (filter.process (input), 0.0f) << "input " << input;

    EXPECT_EQ (filter.x[0], 0.25f);
    EXPECT_EQ (filter.x[1], 1.0e30f);
    EXPECT_EQ (filter.x[2], -3.5f);

    for (float y : filter.y)
        EXPECT_EQ (y, 0.0f);
}

struct TuningCase
{
    float rate, frequency, q;
};

class BPFTuning : public ::testing::TestWithParam<TuningCase>
{
};

// Beyond matching the replica, the two checks at the end pin the band-pass shape: b1 is zero and
// b2 is minus b0.
TEST_P (BPFTuning, CoefficientsFollowTheCookbookStepsExactly)
{
    // The cases reach 21600 Hz at 44100, a ratio of 0.4898, just under the 0.49 limit of 21609 Hz.
    const auto [rate, frequency, q] = GetParam();
    const auto filter = tunedFilter (frequency, q, rate);
    const auto expected = cookbook (frequency, q, rate);

    EXPECT_EQ (filter.f0, frequency);
    EXPECT_EQ (filter.Q, q);
    EXPECT_EQ (filter.w0, expected.w0);
    EXPECT_EQ (filter.sinW0, expected.sinW0);
    EXPECT_EQ (filter.cosW0, expected.cosW0);
    EXPECT_EQ (filter.alpha, expected.alpha);
    EXPECT_EQ (filter.a[0], expected.a0);
    EXPECT_EQ (filter.b[0], expected.b0);
    EXPECT_EQ (filter.b[1], expected.b1);
    EXPECT_EQ (filter.b[2], expected.b2);
    EXPECT_EQ (filter.a[1], expected.a1);
    EXPECT_EQ (filter.a[2], expected.a2);

    EXPECT_EQ (filter.b[1], 0.0f);
    EXPECT_EQ (filter.b[2], -filter.b[0]);
}

// Up to 0.49 of the rate the tuning is the plain formula, whatever the rate.
INSTANTIATE_TEST_SUITE_P (BelowTheTuningLimit, BPFTuning,
                          ::testing::Values (TuningCase { 48000.0f, 218.0f, 1.414f },
                                             TuningCase { 48000.0f, 1000.0f, 2.0f },
                                             TuningCase { 48000.0f, 15804.264f, 32.0f },
                                             TuningCase { 44100.0f, 15804.264f, 0.707f },
                                             TuningCase { 44100.0f, 21600.0f, 17.107f },
                                             TuningCase { 96000.0f, 20.0f, 32.0f },
                                             TuningCase { 22050.0f, 10000.0f, 4.307f }));

TEST (BPF, QuarterRateTuningFallsJustShortOfAQuarterTurn)
{
    const auto filter = tunedFilter (12000.0f, 2.0f, 48000.0f);
    EXPECT_EQ (filter.w0, 6.28318f / 4.0f);
    EXPECT_FLOAT_EQ (filter.w0, 1.570795f);
    EXPECT_LT (filter.w0, static_cast<float> (M_PI / 2.0));
}

// setSampleRate alone leaves the coefficients alone. setParam with the same values skips the work,
// and only the new Q of 3 recomputes them at 96000.
TEST (BPF, UnchangedParametersSkipTheRecomputation)
{
    auto filter = tunedFilter (1000.0f, 2.0f, 48000.0f);
    const BPF before = filter;

    // A recomputation would now use the new rate, so a skipped one shows in the coefficients.
    filter.setSampleRate (96000.0f);
    filter.setParam (1000.0f, 2.0f);
    expectCoefficientsEqual (filter, before);
    EXPECT_EQ (filter.sampleRate, 96000.0f);

    filter.setParam (1000.0f, 3.0f);
    expectCoefficientsEqual (filter, tunedFilter (1000.0f, 3.0f, 96000.0f));
}

// NaN never compares equal to itself, so the unchanged-parameter check never matches, and each
// call overwrites the planted 0.5 values with NaN again.
TEST (BPF, NaNFrequencyRecomputesOnEveryCall)
{
    BPF filter;
    filter.setParam (notANumber, 2.0f);
    EXPECT_TRUE (std::isnan (filter.w0));
    EXPECT_TRUE (std::isnan (filter.b[0]));
    EXPECT_TRUE (std::isnan (filter.a[1]));

    filter.b[0] = 0.5f;
    filter.a[1] = 0.5f;
    filter.setParam (notANumber, 2.0f);
    EXPECT_TRUE (std::isnan (filter.b[0]));
    EXPECT_TRUE (std::isnan (filter.a[1]));
}

// The 64 noise samples fill the histories. The expected filter gets copies of them, so only the
// coefficients differ from a fresh tuning.
TEST (BPF, RetuneKeepsTheHistories)
{
    const auto signal = testsignals::noise (64);
    auto filter = tunedFilter (700.0f, 5.0f, 48000.0f);

    for (float s : signal)
        filter.process (s);

    const BPF before = filter;
    filter.setParam (2500.0f, 12.0f);
    expectHistoriesEqual (filter, before);

    // The first sample after the retune: new coefficients on the old histories.
    auto expected = tunedFilter (2500.0f, 12.0f, 48000.0f);
    std::copy (std::begin (before.x), std::end (before.x), std::begin (expected.x));
    std::copy (std::begin (before.y), std::end (before.y), std::begin (expected.y));
    EXPECT_EQ (filter.process (0.3f), expected.process (0.3f));
}

// retune recomputes from the stored f0 and Q at the current rate, and keeps both histories.
TEST (BPF, RateChangeWaitsForARetune)
{
    auto filter = tunedFilter (1000.0f, 2.0f, 48000.0f);
    filter.process (1.0f);
    filter.process (-0.5f);
    const BPF before = filter;

    filter.setSampleRate (96000.0f);
    expectCoefficientsEqual (filter, before);

    filter.retune();
    expectCoefficientsEqual (filter, tunedFilter (1000.0f, 2.0f, 96000.0f));
    expectHistoriesEqual (filter, before);
    EXPECT_EQ (filter.f0, 1000.0f);
    EXPECT_EQ (filter.Q, 2.0f);
}

// The constructor fills f0, Q, the angle terms and alpha at the default rate of 48000 but leaves b
// and a at zero. A zero frequency and Q leave a filter whose coefficients match a default one.
TEST (BPF, TwoArgumentConstructorComputesTheAngleOnly)
{
    const BPF filter (1000.0f, 2.0f);
    const auto tuned = tunedFilter (1000.0f, 2.0f, 48000.0f);
    EXPECT_EQ (filter.f0, 1000.0f);
    EXPECT_EQ (filter.Q, 2.0f);
    EXPECT_EQ (filter.w0, tuned.w0);
    EXPECT_EQ (filter.sinW0, tuned.sinW0);
    EXPECT_EQ (filter.cosW0, tuned.cosW0);
    EXPECT_EQ (filter.alpha, tuned.alpha);

    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ (filter.b[i], 0.0f);
        EXPECT_EQ (filter.a[i], 0.0f);
    }

    // Same values: setParam keeps it silent; computeBiquadCoef completes the tuning.
    auto copy = filter;
    copy.setParam (1000.0f, 2.0f);
    EXPECT_EQ (copy.process (1.0f), 0.0f);

    copy = filter;
    copy.computeBiquadCoef();
    expectCoefficientsEqual (copy, tuned);

    const BPF zero (0.0f, 0.0f);
    expectCoefficientsEqual (zero, BPF {});
}

struct FeedbackCase
{
    float q, previousOutput, feedback;
};

// The feedback is Q / 1050 times the previous output, clamped to [-1, 1]. With Q of 32, an output
// of 100 gives 3.05, which clamps to 1, while an output of 10 gives 0.3047619.
TEST (BPF, FeedbackIsTheScaledPreviousOutputClampedToOne)
{
    const FeedbackCase cases[] {
        { 32.0f, 100.0f, 1.0f },
        { 32.0f, -100.0f, -1.0f },
        { 32.0f, 10.0f, (32.0f / 1050.0f) * 10.0f },
        { 0.707f, -3.0f, (0.707f / 1050.0f) * -3.0f },
    };

    for (const auto& c : cases)
    {
        auto probe = feedbackProbe (c.q, c.previousOutput);
        EXPECT_EQ (probe.process (0.0f), c.feedback) << "Q " << c.q << ", previous output " << c.previousOutput;
    }

    EXPECT_NEAR (feedbackProbe (32.0f, 10.0f).process (0.0f), 0.3047619f, 1.0e-6f);
    EXPECT_TRUE (std::isnan (feedbackProbe (32.0f, notANumber).process (0.0f)));
}

// Infinities clamp to plus or minus 1, but NaN fails every comparison and comes out unchanged.
TEST (BPF, SaturateClampsToUnitRangeAndPassesNaN)
{
    const std::pair<float, float> cases[] {
        { 0.5f, 0.5f }, { -0.25f, -0.25f }, { 1.0f, 1.0f }, { -1.0f, -1.0f },
        { 1.5f, 1.0f }, { -7.0f, -1.0f }, { infinity, 1.0f }, { -infinity, -1.0f },
    };

    for (const auto& [value, clamped] : cases)
        EXPECT_EQ (BPF::saturate (value), clamped) << "value " << value;

    EXPECT_TRUE (std::isnan (BPF::saturate (notANumber)));
}

// The NaN stays in the histories, so the following outputs remain NaN even for zero input.
TEST (BPF, NaNInputStaysInTheHistories)
{
    auto filter = tunedFilter (1000.0f, 2.0f, 48000.0f);
    EXPECT_TRUE (std::isnan (filter.process (notANumber)));

    for (int i = 0; i < 2; ++i)
        EXPECT_TRUE (std::isnan (filter.process (0.0f)));
}

class BPFTuningLimit : public ::testing::TestWithParam<float>
{
};

// At low host rates the top bands would sit above half the rate; the tuning stops at 0.49 of
// it, so the section stays stable, while f0 still reports the frequency asked for.
TEST_P (BPFTuningLimit, BandAboveHalfTheRateStaysStable)
{
    const float rate = GetParam();
    const float frequency = 15000.0f;
    // 15000 Hz exceeds 0.49 of each rate; at 22050 the limit is 10804.5 Hz.
    ASSERT_GT (frequency, 0.49f * rate);

    auto filter = tunedFilter (frequency, 32.0f, rate);
    EXPECT_EQ (filter.f0, frequency);
    EXPECT_EQ (filter.Q, 32.0f);
    expectCoefficientsEqual (filter, tunedFilter (0.49f * rate, 32.0f, rate));
    EXPECT_GT (filter.sinW0, 0.0f);
    // A positive sinW0 keeps the angle inside (0, pi), and a2 below 1 keeps the product of the
    // poles under one.
    EXPECT_LT (filter.a[2], 1.0f);

    for (const auto& signal : { testsignals::noise (20000, 7u), testsignals::impulse (20000) })
    {
        // Each signal runs on its own copy, so the noise and the impulse both start from the
        // freshly tuned state.
        auto copy = filter;
        std::vector<float> output;
        output.reserve (signal.size());

        for (float s : signal)
            output.push_back (copy.process (s));

        ASSERT_TRUE (testsignals::allFinite (output));
        EXPECT_LT (testsignals::peak (output), 64.0f); // twice the peak gain
    }
}

// All three rates put 15000 Hz above the limit; at 8000 the tuning stops at 3920 Hz.
INSTANTIATE_TEST_SUITE_P (LowRates, BPFTuningLimit, ::testing::Values (22050.0f, 16000.0f, 8000.0f));
