#pragma once

namespace quarimel_test
{

// Counts the heap allocations that the calling thread makes while counting is on, whoever makes
// them: the framework allocates with std::malloc (a long MIDI message, for one) as well as with
// operator new.
void startCountingAllocations();
int stopCountingAllocations();

template <typename Fn>
int allocationsDuring (Fn&& fn)
{
    startCountingAllocations();
    fn();
    return stopCountingAllocations();
}

} // namespace quarimel_test
