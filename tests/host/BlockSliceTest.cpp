// The slices in which the VST3 client plays a block longer than the size it prepared for, down to
// the arithmetic: a broken host can send a block of up to 2^31-1 samples, which no host can back
// with memory, so the cut is checked here rather than by playing one. The walks are worked out by
// the compiler, which refuses to compile a sum that overflows.

#include "BlockSlice.h"

#include <gtest/gtest.h>

#include <array>
#include <climits>

namespace
{
struct SliceCase
{
    const char* name;
    int numSamples;
    int sliceSize;
    long long numSlices;
    int lastLength;
};

constexpr std::array<SliceCase, 6> cases { {
    { "LongestBlockInLongestSlices", INT_MAX, 1 << 20, 2048, (1 << 20) - 1 },
    { "LongestBlockInTwoSlices", INT_MAX, INT_MAX - 1, 2, 1 },
    { "LongestBlockInHalves", INT_MAX, 1 << 30, 2, (1 << 30) - 1 },
    { "WholeSlicesUpToTheLongestBlock", INT_MAX - (INT_MAX % 65536), 65536, INT_MAX / 65536, 65536 },
    { "ShortLastSlice", 16 * 64 + 5, 64, 17, 5 },
    { "OneSlice", 64, 64, 1, 64 },
} };

// What a walk over a block's slices found: how many there were, the last one's length, and
// whether they followed one another without gap or overlap, none longer than the slice size and
// only the last one marked last, up to the block's end.
struct Walk
{
    long long numSlices = 0;
    int lastLength = 0;
    bool ordered = true;
};

constexpr Walk walk (int numSamples, int sliceSize)
{
    Walk result;
    long long next = 0;

    for (auto slice = BlockSlice::first (numSamples, sliceSize); slice.length > 0; slice = slice.next (sliceSize))
    {
        const auto end = next + slice.length;
        result.ordered = result.ordered && slice.start == next && slice.length <= sliceSize
                      && slice.remaining == numSamples - next && slice.isLast() == (end == numSamples);
        result.numSlices += 1;
        result.lastLength = slice.length;
        next = end;
    }

    result.ordered = result.ordered && next == numSamples;
    return result;
}

constexpr auto walkEveryCase()
{
    std::array<Walk, cases.size()> walks {};

    for (size_t i = 0; i < cases.size(); ++i)
        walks[i] = walk (cases[i].numSamples, cases[i].sliceSize);

    return walks;
}
} // namespace

TEST (BlockSlices, CoverTheBlockInOrderWithoutOverflowing)
{
    constexpr auto walks = walkEveryCase();

    for (size_t i = 0; i < cases.size(); ++i)
    {
        SCOPED_TRACE (cases[i].name);
        EXPECT_TRUE (walks[i].ordered);
        EXPECT_EQ (walks[i].numSlices, cases[i].numSlices);
        EXPECT_EQ (walks[i].lastLength, cases[i].lastLength);
    }
}
