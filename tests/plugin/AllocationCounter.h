#pragma once

namespace quarimel_test
{

// Counts the heap calls (allocations and releases) that the calling thread makes while counting
// is on, whoever makes them: the framework allocates with std::malloc (a long MIDI message, for
// one) as well as with operator new.
struct HeapCalls
{
    int allocations = 0;
    int releases = 0;
};

void startCountingHeapCalls();
HeapCalls stopCountingHeapCalls();

template <typename Fn>
int heapCallsDuring (Fn&& fn)
{
    startCountingHeapCalls();
    fn();
    const auto calls = stopCountingHeapCalls();
    return calls.allocations + calls.releases;
}

template <typename Fn>
int allocationsDuring (Fn&& fn)
{
    startCountingHeapCalls();
    fn();
    return stopCountingHeapCalls().allocations;
}

// Whether this test program serves the heap itself and so can make allocations fail: not under
// the address or thread sanitizer, whose allocators serve it instead.
bool canLimitAllocations();

// While the limit is on, the calling thread may make the given number of allocations more; the
// ones after fail as when memory runs out (malloc returns null, operator new throws
// std::bad_alloc).
void startLimitingAllocations (int allowed);
void stopLimitingAllocations();

template <typename Fn>
void withAllocationsLimitedTo (int allowed, Fn&& fn)
{
    startLimitingAllocations (allowed);

    try
    {
        fn();
    }
    catch (...)
    {
        stopLimitingAllocations();
        throw;
    }

    stopLimitingAllocations();
}

} // namespace quarimel_test
