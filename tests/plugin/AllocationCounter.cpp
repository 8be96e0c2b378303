#include "AllocationCounter.h"

#include <cerrno>
#include <cstddef>

#if defined(__has_feature)
 #if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
  #define QUARIMEL_SANITIZER_OWNS_ALLOCATOR 1
 #endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
 #define QUARIMEL_SANITIZER_OWNS_ALLOCATOR 1
#endif

namespace
{
thread_local bool counting = false;
thread_local quarimel_test::HeapCalls count;
thread_local bool limiting = false;
thread_local int allowedAllocations = 0;

void noteAllocation()
{
    if (counting)
        ++count.allocations;
}

void noteRelease()
{
    if (counting)
        ++count.releases;
}

// False for an allocation that the thread's limit, while it is on, does not allow.
[[maybe_unused]] bool allowed()
{
    if (! limiting)
        return true;

    if (allowedAllocations == 0)
        return false;

    --allowedAllocations;
    return true;
}
} // namespace

#if QUARIMEL_SANITIZER_OWNS_ALLOCATOR

// The sanitizer's own allocator serves malloc and operator new, and replacing malloc here would
// hand it blocks it never made. It calls these hooks on each allocation and release instead.
// (The thread sanitizer's runtime does not call them for aligned allocations; only the
// address-sanitized build runs this count.)
extern "C" int __sanitizer_install_malloc_and_free_hooks (void (*) (const volatile void*, std::size_t),
                                                          void (*) (const volatile void*));

namespace
{
void onAllocation (const volatile void*, std::size_t) { noteAllocation(); }
void onRelease (const volatile void*) { noteRelease(); }

[[maybe_unused]] const bool hooksInstalled = __sanitizer_install_malloc_and_free_hooks (onAllocation, onRelease) != 0;
} // namespace

#else

// glibc's allocator under its own names, so the replacements below can count and forward.
extern "C" void* __libc_malloc (std::size_t);
extern "C" void* __libc_calloc (std::size_t, std::size_t);
extern "C" void* __libc_realloc (void*, std::size_t);
extern "C" void* __libc_memalign (std::size_t, std::size_t);
extern "C" void __libc_free (void*);

namespace
{
// Counts an allocation, and tells whether the limit allows it.
bool admitted()
{
    noteAllocation();
    return allowed();
}

// What an allocation that the limit does not allow returns, as when memory runs out.
void* refused()
{
    errno = ENOMEM;
    return nullptr;
}
} // namespace

// Replacing the C allocator of the test executable catches every heap call of the process,
// operator new and delete included, which libstdc++ builds on malloc and free.
extern "C" void* malloc (std::size_t size) noexcept
{
    if (! admitted())
        return refused();

    return __libc_malloc (size);
}

extern "C" void* calloc (std::size_t count, std::size_t size) noexcept
{
    if (! admitted())
        return refused();

    return __libc_calloc (count, size);
}

extern "C" void* realloc (void* pointer, std::size_t size) noexcept
{
    if (! admitted())
        return refused();

    return __libc_realloc (pointer, size);
}

extern "C" void* aligned_alloc (std::size_t alignment, std::size_t size) noexcept
{
    if (! admitted())
        return refused();

    return __libc_memalign (alignment, size);
}

extern "C" void* memalign (std::size_t alignment, std::size_t size) noexcept
{
    if (! admitted())
        return refused();

    return __libc_memalign (alignment, size);
}

extern "C" int posix_memalign (void** result, std::size_t alignment, std::size_t size) noexcept
{
    if (! admitted())
        return ENOMEM;

    if (alignment % sizeof (void*) != 0 || (alignment & (alignment - 1)) != 0)
        return EINVAL;

    *result = __libc_memalign (alignment, size);
    return *result != nullptr || size == 0 ? 0 : ENOMEM;
}

extern "C" void free (void* pointer) noexcept
{
    if (pointer != nullptr)
        noteRelease();

    __libc_free (pointer);
}

#endif

namespace quarimel_test
{

void startCountingHeapCalls()
{
    count = {};
    counting = true;
}

HeapCalls stopCountingHeapCalls()
{
    counting = false;
    return count;
}

bool canLimitAllocations()
{
   #if QUARIMEL_SANITIZER_OWNS_ALLOCATOR
    return false;
   #else
    return true;
   #endif
}

void startLimitingAllocations (int allowedCount)
{
    allowedAllocations = allowedCount;
    limiting = true;
}

void stopLimitingAllocations()
{
    limiting = false;
}

} // namespace quarimel_test
