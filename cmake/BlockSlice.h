#pragma once

/*  One slice of a block that the VST3 client plays in slices of the size it prepared for: the
    slices run from the block's start, each as long as that size, and the last one holds what
    remains. Each slice is cut from what remains of the block rather than by adding the slice size
    to its start, so no sum passes the block's length and none can overflow, whatever length a
    host sends.
*/
struct BlockSlice
{
    int start;
    int length;
    int remaining; // the samples from start to the block's end

    // The first slice of a block of numSamples (>= 0) samples, in slices of sliceSize (>= 1).
    static constexpr BlockSlice first (int numSamples, int sliceSize) noexcept
    {
        return { 0, numSamples < sliceSize ? numSamples : sliceSize, numSamples };
    }

    // The slice after this one; its length is 0 past the block's end.
    constexpr BlockSlice next (int sliceSize) const noexcept
    {
        const auto left = remaining - length;
        return { start + length, left < sliceSize ? left : sliceSize, left };
    }

    constexpr bool isLast() const noexcept { return length == remaining; }
};
