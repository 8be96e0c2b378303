/*
 * Checks how the bank turns a root, a ratio and enabled pitch classes into six band frequencies,
 * and how noteLock picks a note for a frequency. Each case runs updateFrequencies on a fresh
 * default bank and compares bandFrequencies exactly. The expected values follow a running product
 * of root and ratio: each band is cut toward zero, reflected into 20..15000 and, when any note is
 * enabled, moved by noteLock. foldByReflection and foldExactly give two independent folds to
 * compare the bank against at large magnitudes.
 */
#include "Quarimel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <limits>

namespace
{
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
constexpr float infinity = std::numeric_limits<float>::infinity();
constexpr float twoTo38 = 274877906944.0f;

enum PitchClass { C = 0, Cs, D, Ds, E, F, Fs, G, Gs, A, As, B };

Quarimel::Notes only (std::initializer_list<int> pitchClasses)
{
    Quarimel::Notes notes {};

    for (int pitchClass : pitchClasses)
        notes[(size_t) pitchClass] = true;

    return notes;
}

using Bands = std::array<float, 6>;

Bands all (float f)
{
    return { f, f, f, f, f, f };
}

Bands bandsFor (float root, float ratio, Quarimel::Notes notes = {})
{
    Quarimel bank;
    bank.updateFrequencies (ratio, root, notes);
    return bank.bandFrequencies;
}

// The reflection into 20..15000 as a plain loop on floats.
float foldByReflection (float f)
{
    // Reflects about whichever edge was crossed until the value lies inside, so a far value takes
    // several passes: 60000 goes to -30000, 30040, -40 and then 80.
    while (f > 15000.0f || f < 20.0f)
    {
        if (f > 15000.0f)
            f = 15000.0f - (f - 15000.0f);

        if (f < 20.0f)
            f = (20.0f - f) + 20.0f;
    }

    return f;
}

// The same reflection worked out exactly on whole numbers: a triangle wave of period 29960.
float foldExactly (std::int64_t hertz)
{
    const std::int64_t period = 29960;
    // Offset from 20 within a period of 29960, twice the 14980 span. The % operator keeps the sign
    // of the dividend, so a negative offset is raised by one period.
    std::int64_t offset = (hertz - 20) % period;

    if (offset < 0)
        offset += period;

    // The first half of the period rises from 20 and the second half falls back. 480000 has offset
    // 620 and gives 640, while -29960*37-1 has offset 29939 and gives 20 + 29960 - 29939 = 41.
    return static_cast<float> (offset <= 14980 ? 20 + offset : 20 + period - offset);
}

struct FrequencyCase
{
    const char* name;
    float root, ratio;
    Quarimel::Notes notes;
    Bands expected;
};
} // namespace

TEST (BandFrequencies, SeriesIsCutFoldedAndLocked)
{
    // 218*1.5^4 = 1103.625 gives 1103, where cutting 490*1.5*1.5 would give 1102, so the product
    // runs unrounded and only each band is cut. 20*0.5^3 = 2.5 is cut to 2 before reflecting to
    // 38, -5.5 cuts to -5 and reflects to 45, and 15000*2 reflects to 0 and then to 40. Locking
    // moves each folded value to the next enabled note strictly above it, or, with none above, to
    // the nearest one below: 9000 with only C gives 8372.018.
    const FrequencyCase cases[] {
        { "fractions are cut", 218.0f, 1.5f, {}, { 218.0f, 327.0f, 490.0f, 735.0f, 1103.0f, 1655.0f } },
        { "folds at the top", 15000.0f, 2.0f, {}, { 15000.0f, 40.0f, 80.0f, 160.0f, 320.0f, 640.0f } },
        { "folds at the bottom", 20.0f, 0.5f, {}, { 20.0f, 30.0f, 35.0f, 38.0f, 39.0f, 40.0f } },
        { "cut below 20, then folded", 19.9f, 1.0f, {}, all (21.0f) },
        { "negative cut toward zero", -5.5f, 1.0f, {}, all (45.0f) },
        { "ratio 0", 218.0f, 0.0f, {}, { 218.0f, 40.0f, 40.0f, 40.0f, 40.0f, 40.0f } },
        { "just above the top", 15001.0f, 1.0f, {}, all (14999.0f) },
        { "30000 Hz", 30000.0f, 1.0f, {}, all (40.0f) },
        { "60000 Hz", 60000.0f, 1.0f, {}, all (80.0f) },
        { "on a note moves up", 440.0f, 1.0f, only ({ A }), all (880.0f) },
        { "no C above", 9000.0f, 1.0f, only ({ C }), all (8372.018f) },
        { "on the top A moves down", 14080.0f, 1.0f, only ({ A }), all (7040.0f) },
        { "C and G", 500.0f, 1.5f, only ({ C, G }), { 523.251f, 783.991f, 1567.982f, 2093.005f, 3135.964f, 4186.009f } },
        { "folded, then locked", 15000.0f, 2.0f, only ({ E }), { 10548.084f, 41.203f, 82.407f, 164.814f, 329.628f, 659.255f } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (bandsFor (c.root, c.ratio, c.notes), c.expected) << c.name;
}

TEST (BandFrequencies, RatioIsAppliedOneMultiplicationAtATime)
{
    // 100 * 1.3f * 1.3f lands on 169 where 100 * pow (1.3f, 2) falls just short of it.
    EXPECT_EQ (bandsFor (100.0f, 1.3f), (Bands { 100.0f, 130.0f, 169.0f, 219.0f, 285.0f, 371.0f }));
}

// Band 0 is the root alone, so a NaN ratio leaves it at 218 and makes the other five NaN. With any
// note enabled, the NaN bands become noteLock's 30 instead.
TEST (BandFrequencies, NaNRootGivesNaNOrThe30HzFallback)
{
    for (float f : bandsFor (notANumber, 1.5f))
        EXPECT_TRUE (std::isnan (f));

    const auto nanRatio = bandsFor (218.0f, notANumber);
    EXPECT_EQ (nanRatio[0], 218.0f);

    for (size_t i = 1; i < nanRatio.size(); ++i)
        EXPECT_TRUE (std::isnan (nanRatio[i])) << "band " << i;

    EXPECT_EQ (bandsFor (notANumber, 1.5f, only ({ D })), all (30.0f));
}

TEST (BandFrequencies, FoldMatchesTheReflectionUpTo2To38)
{
    // These roots are exact in float and below 2^38. 29960*1000+124 is whole periods plus 104 past
    // 20, so it folds to 124, and 1.0e7f+2 has offset 23302 and folds to 6678.
    const float roots[] {
        480000.0f,
        29960.0f * 1000.0f + 124.0f,
        -29960.0f * 37.0f - 1.0f,
        1.0e7f + 2.0f,
    };

    for (float root : roots)
    {
        EXPECT_EQ (bandsFor (root, 1.0f), all (foldExactly ((std::int64_t) root))) << "root " << root;
        EXPECT_EQ (foldByReflection (root), foldExactly ((std::int64_t) root)) << "root " << root;
    }

    EXPECT_EQ (bandsFor (480000.0f, 1.0f)[0], 640.0f);

    // Here the float steps are no longer exact, and the bands keep what the loop gives.
    for (float root : { twoTo38, -twoTo38, 3.0e10f })
        EXPECT_EQ (bandsFor (root, 1.0f), all (foldByReflection (root))) << "root " << root;
}

TEST (BandFrequencies, FoldEndsForHugeAndInfiniteFrequencies)
{
    // Beyond 2^38 the band is reduced by whole periods, exactly.
    const std::int64_t justAbove2To38 = (std::int64_t (1) << 38) + 32768; // the next float up
    // At 2^38 the float spacing is 2^(38-23) = 32768, so this integer converts exactly and
    // foldExactly sees the same value the bank does.
    ASSERT_EQ ((float) justAbove2To38, std::nextafter (twoTo38, infinity));

    for (std::int64_t hertz : { justAbove2To38, std::int64_t (1) << 40, -(std::int64_t (3) << 45), std::int64_t (1) << 60 })
        EXPECT_EQ (bandsFor ((float) hertz, 1.0f), all (foldExactly (hertz))) << "root " << hertz;

    // Infinities settle on the edge they lie beyond. A ratio of -infinity flips the sign of the
    // running product at each band, so the bands after the root alternate 20 and 15000, which
    // again shows the product is kept unfolded.
    EXPECT_EQ (bandsFor (infinity, 1.0f), all (15000.0f));
    EXPECT_EQ (bandsFor (-infinity, 1.0f), all (20.0f));
    EXPECT_EQ (bandsFor (218.0f, infinity), (Bands { 218.0f, 15000.0f, 15000.0f, 15000.0f, 15000.0f, 15000.0f }));
    EXPECT_EQ (bandsFor (218.0f, -infinity), (Bands { 218.0f, 20.0f, 15000.0f, 20.0f, 15000.0f, 20.0f }));
    EXPECT_EQ (bandsFor (infinity, 1.0f, only ({ A })), all (14080.0f));

    for (float root : { 1.0e30f, -3.0e38f, std::numeric_limits<float>::max() })
    {
        for (float f : bandsFor (root, 1.0f))
        {
            EXPECT_GE (f, 20.0f) << "root " << root;
            EXPECT_LE (f, 15000.0f) << "root " << root;
            EXPECT_EQ (f, std::trunc (f)) << "root " << root;
        }
    }

    // A ratio that runs away within the six bands.
    for (float f : bandsFor (15000.0f, 1.0e10f))
    {
        EXPECT_GE (f, 20.0f);
        EXPECT_LE (f, 15000.0f);
    }
}

struct NoteLockCase
{
    Quarimel::Notes notes;
    float frequency, locked;
};

TEST (NoteLock, MovesToTheNextEnabledNoteStrictlyAbove)
{
    const auto everyNote = only ({ C, Cs, D, Ds, E, F, Fs, G, Gs, A, As, B });

    // With only A, 440 moves to 880 but 439.999 moves to 440, because the target must lie strictly
    // above. Past the highest enabled note the nearest note below is taken: 14080 gives 7040, and
    // 1.0e9 with every note gives 15804.264. Both 0 and -1.0e6 give 16.351, and a NaN or an empty
    // set gives 30.
    const NoteLockCase cases[] {
        { only ({ A }), 440.0f, 880.0f },
        { only ({ A }), 439.999f, 440.0f },
        { only ({ A }), 14080.0f, 7040.0f },
        { only ({ A }), 15000.0f, 14080.0f },
        { only ({ B }), 15804.264f, 7902.132f },
        { only ({ C, G }), 0.0f, 16.351f },
        { only ({ C, G }), -1.0e6f, 16.351f },
        { only ({ Fs }), 20.0f, 23.124f },
        { everyNote, 15804.0f, 15804.264f },
        { everyNote, 15804.264f, 14917.24f },
        { everyNote, 1.0e9f, 15804.264f },
        { only ({ As }), 1000.0f, 1864.655f },
        { only ({ D }), notANumber, 30.0f },
        { {}, 440.0f, 30.0f },
    };

    for (const auto& c : cases)
    {
        Quarimel bank;
        bank.parameters.notes = c.notes;
        EXPECT_EQ (bank.noteLock (c.frequency), c.locked) << "frequency " << c.frequency;
    }
}
