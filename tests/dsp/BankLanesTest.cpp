// The block path against the bank's own per-sample entry: any number of banks up to sixteen,
// each with its own controls and input, run side by side at every width this machine has, must
// give the very bits and leave the very state that filtering each bank sample by sample does.

#include "BankLanes.h"
#include "Quarimel.h"

#include "LaneWidthTest.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace
{
bool sameBits (float a, float b)
{
    return std::memcmp (&a, &b, sizeof a) == 0;
}

Quarimel::Parameters randomControls (testsignals::NoiseSource& random)
{
    Quarimel::Parameters p;
    p.bandMode = static_cast<Quarimel::BandMode> (static_cast<int> (random.uniform() * 3.0f));
    p.rootFrequency = 20.0f + 14980.0f * random.uniform() * random.uniform();
    p.ratio = 0.5f + 1.5f * random.uniform();
    p.resonance = 0.7f + 99.3f * random.uniform();
    p.bandSelector = random.uniform();
    return p;
}

// Inputs within +-8, zeros of both signs, and a bad sample now and then: NaN, infinities and
// absurd finite values.
float nextInput (testsignals::NoiseSource& random)
{
    const float bad[] { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -1.0e30f, 3.0e38f };

    if (random.uniform() < 0.002f)
        return bad[static_cast<int> (random.uniform() * 4.0f)];

    if (random.uniform() < 0.05f)
        return random.uniform() < 0.5f ? -0.0f : 0.0f;

    return 8.0f * random.next();
}

::testing::AssertionResult sameState (const Quarimel& actual, const Quarimel& expected)
{
    if (! sameBits (actual.inputLevel, expected.inputLevel))
        return ::testing::AssertionFailure() << "inputLevel " << actual.inputLevel << " instead of " << expected.inputLevel;

    for (size_t i = 0; i < actual.bpf.size(); ++i)
        for (int j = 0; j < 3; ++j)
            if (! sameBits (actual.bpf[i].x[j], expected.bpf[i].x[j]) || ! sameBits (actual.bpf[i].y[j], expected.bpf[i].y[j]))
                return ::testing::AssertionFailure() << "history " << j << " of band " << i;

    return ::testing::AssertionSuccess();
}

struct Layout
{
    int numBanks;
    bool sharedInput; // all banks hear one channel, as the processor's voices do
};

class BankLanesWidth : public LaneWidthTest
{
};
} // namespace

TEST_P (BankLanesWidth, MatchesTheBanksSampleBySample)
{
    // Bank counts that fill one vector, leave lanes over, or take groups of several widths.
    const Layout layouts[] { { 1, false }, { 2, false }, { 3, true }, { 5, false }, { 6, true },
                             { 9, false }, { 12, true }, { 13, false }, { 16, false } };

    for (const auto& layout : layouts)
    {
        SCOPED_TRACE (std::to_string (layout.numBanks) + (layout.sharedInput ? " banks on one input" : " banks"));
        testsignals::NoiseSource random (static_cast<std::uint32_t> (layout.numBanks));
        std::vector<Quarimel> lanes (static_cast<size_t> (layout.numBanks));
        std::vector<Quarimel> oneByOne (lanes.size());

        // The banks start at rest on negative zeros, as flushing denormals can leave them, and the
        // first run hears two negative zeros: the signs must come through every lane into the
        // filters' input histories.
        for (size_t k = 0; k < lanes.size(); ++k)
        {
            const float rate = k % 3 == 0 ? 44100.0f : 48000.0f;
            lanes[k].setSampleRate (rate);
            oneByOne[k].setSampleRate (rate);

            for (auto* bank : { &lanes[k], &oneByOne[k] })
                for (auto& filter : bank->bpf)
                    for (int j = 0; j < 3; ++j)
                        filter.x[j] = filter.y[j] = -0.0f;
        }

        for (int run = 0; run < 60; ++run)
        {
            const int length = run == 0 ? 2 : 1 + static_cast<int> (random.uniform() * 70.0f);
            std::vector<std::vector<float>> inputs (lanes.size(), std::vector<float> ((size_t) length));
            Quarimel* banks[BankLanes::maxBanks] {};
            const float* inputPointers[BankLanes::maxBanks] {};

            for (size_t k = 0; k < lanes.size(); ++k)
            {
                if (run % 10 == 0 || random.uniform() < 0.2f)
                {
                    const auto p = randomControls (random);
                    lanes[k].setParameters (p);
                    oneByOne[k].setParameters (p);
                }

                lanes[k].applyPendingRetune();
                banks[k] = &lanes[k];

                for (auto& x : inputs[k])
                    x = run == 0 ? -0.0f : nextInput (random);

                inputPointers[k] = layout.sharedInput ? inputs[0].data() : inputs[k].data();
            }

            std::vector<float> frames ((size_t) (length * BankLanes::maxBanks));
            BankLanes (banks, layout.numBanks).run (inputPointers, frames.data(), length);

            for (size_t k = 0; k < lanes.size(); ++k)
            {
                for (int s = 0; s < length; ++s)
                {
                    const float expected = oneByOne[k].processQuarimel (inputPointers[k][s]);
                    const float actual = frames[(size_t) (s * BankLanes::maxBanks) + k];
                    ASSERT_TRUE (sameBits (actual, expected)) << "run " << run << ", bank " << k << ", sample " << s << ": "
                                                              << actual << " instead of " << expected;
                }

                ASSERT_TRUE (sameState (lanes[k], oneByOne[k])) << "run " << run << ", bank " << k;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Widths, BankLanesWidth, ::testing::Values (1, 4, 8, 16), LaneWidthTest::name);

// The plug-in runs the widest path its CPU has; a width the machine cannot run is refused and
// leaves the choice as it was.
TEST (BankLanes, WidthHookAcceptsOnlyWidthsThisMachineRuns)
{
    const int widest = BankLanes::width();
    EXPECT_TRUE (BankLanes::supportsWidth (1));
    EXPECT_TRUE (BankLanes::supportsWidth (4));
    EXPECT_TRUE (BankLanes::supportsWidth (widest));

    for (const int width : { 8, 16 })
        if (BankLanes::supportsWidth (width))
            EXPECT_GE (widest, width);

    EXPECT_FALSE (BankLanes::limitWidth (3));
    EXPECT_FALSE (BankLanes::limitWidth (32));
    EXPECT_EQ (BankLanes::width(), widest);

    EXPECT_TRUE (BankLanes::limitWidth (1));
    EXPECT_EQ (BankLanes::width(), 1);
    EXPECT_TRUE (BankLanes::limitWidth (0));
    EXPECT_EQ (BankLanes::width(), widest);
}
