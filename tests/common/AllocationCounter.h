#pragma once

// Counts heap allocations made by the calling thread between start() and
// stop(). Include this header in exactly one source file of a test binary: it
// replaces operator new/delete and interposes malloc, calloc and realloc
// (glibc), so that allocations made through juce::HeapBlock are seen too.
//
// Not usable under AddressSanitizer, which owns the allocator; tests check
// AllocationCounter::available() and skip.

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
    #define VORLEK_ALLOCATION_COUNTER 0
#elif defined(__has_feature)
    #if __has_feature(address_sanitizer)
        #define VORLEK_ALLOCATION_COUNTER 0
    #endif
#endif
#if ! defined(VORLEK_ALLOCATION_COUNTER) && defined(__GLIBC__)
    #define VORLEK_ALLOCATION_COUNTER 1
#endif
#if ! defined(VORLEK_ALLOCATION_COUNTER)
    #define VORLEK_ALLOCATION_COUNTER 0
#endif

namespace AllocationCounter
{
    inline thread_local bool counting = false;
    inline std::atomic<long> count { 0 };

    inline bool available() { return VORLEK_ALLOCATION_COUNTER != 0; }

    inline void start()
    {
        count = 0;
        counting = true;
    }

    inline long stop()
    {
        counting = false;
        return count.load();
    }

    inline void note()
    {
        if (counting)
            ++count;
    }
} // namespace AllocationCounter

#if VORLEK_ALLOCATION_COUNTER
extern "C"
{
    void* __libc_malloc (std::size_t);
    void* __libc_calloc (std::size_t, std::size_t);
    void* __libc_realloc (void*, std::size_t);
    void __libc_free (void*);

    void* malloc (std::size_t size)
    {
        AllocationCounter::note();
        return __libc_malloc (size);
    }

    void* calloc (std::size_t n, std::size_t size)
    {
        AllocationCounter::note();
        return __libc_calloc (n, size);
    }

    void* realloc (void* p, std::size_t size)
    {
        AllocationCounter::note();
        return __libc_realloc (p, size);
    }

    void free (void* p) { __libc_free (p); }
}

void* operator new (std::size_t size)
{
    AllocationCounter::note();
    if (void* p = __libc_malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* operator new[] (std::size_t size) { return operator new (size); }
void operator delete (void* p) noexcept { __libc_free (p); }
void operator delete[] (void* p) noexcept { __libc_free (p); }
void operator delete (void* p, std::size_t) noexcept { __libc_free (p); }
void operator delete[] (void* p, std::size_t) noexcept { __libc_free (p); }
#endif
