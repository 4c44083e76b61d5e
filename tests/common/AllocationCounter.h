#pragma once

// Counts heap calls (malloc, calloc, realloc, free and the aligned forms, and
// so operator new and delete too) made by one thread while counting is on.
// The test binary replaces glibc's entry points with forwarding ones. In
// builds with AddressSanitizer or ThreadSanitizer, which own those entry
// points, and away from Linux, nothing is replaced and `available` is false.

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    #define VORLEK_COUNT_ALLOCATIONS 0
#elif defined(__has_feature)
    #if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
        #define VORLEK_COUNT_ALLOCATIONS 0
    #endif
#endif

#if ! defined(VORLEK_COUNT_ALLOCATIONS)
    #if defined(__linux__)
        #define VORLEK_COUNT_ALLOCATIONS 1
    #else
        #define VORLEK_COUNT_ALLOCATIONS 0
    #endif
#endif

namespace AllocationCounter
{
    constexpr bool available = VORLEK_COUNT_ALLOCATIONS != 0;

    // Starts counting the calling thread's heap calls from zero.
    void start();
    // Stops counting and returns the number of calls since start().
    long stop();
} // namespace AllocationCounter
