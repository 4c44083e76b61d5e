#pragma once

// Counts the threads (pthread_create calls) that one thread creates while
// counting is on. The test binary that links ThreadCounter.cpp interposes
// pthread_create and forwards to the C library's own.
//
// Sanitizers that watch threads (address, thread and memory) intercept
// pthread_create themselves; with them, and away from Linux, nothing is
// interposed and `available` is false.

#include "Sanitized.h"

#if defined(__linux__) && ! VORLEK_SANITIZED
    #define VORLEK_COUNT_THREADS 1
#else
    #define VORLEK_COUNT_THREADS 0
#endif

namespace ThreadCounter
{
    constexpr bool available = VORLEK_COUNT_THREADS != 0;

    // Starts counting the calling thread's thread creations from zero.
    void start();
    // Stops counting and returns the number of creations since start().
    long stop();
} // namespace ThreadCounter
