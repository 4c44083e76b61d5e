#pragma once

// Counts heap calls (malloc, calloc, realloc, free and the aligned forms, and
// so operator new and delete too) made by one thread while counting is on.
// The test binary replaces glibc's entry points with forwarding ones. In
// builds with a sanitizer, which owns those entry points, and away from
// Linux, nothing is replaced and `available` is false.

#include "Sanitized.h"

#if defined(__linux__) && ! VORLEK_SANITIZED
    #define VORLEK_COUNT_ALLOCATIONS 1
#else
    #define VORLEK_COUNT_ALLOCATIONS 0
#endif

namespace AllocationCounter
{
    constexpr bool available = VORLEK_COUNT_ALLOCATIONS != 0;

    // Starts counting the calling thread's heap calls from zero.
    void start();
    // Stops counting and returns the number of calls since start().
    long stop();
} // namespace AllocationCounter
