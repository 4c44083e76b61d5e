#pragma once

// VORLEK_SANITIZED is 1 in builds with AddressSanitizer, ThreadSanitizer or
// MemorySanitizer. They run several times slower (timing bounds of the tests
// allow for it), and they own the heap and thread entry points (the counters
// of heap calls and thread creations stand aside).

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    #define VORLEK_SANITIZED 1
#elif defined(__has_feature)
    #if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
        #define VORLEK_SANITIZED 1
    #endif
#endif

#if ! defined(VORLEK_SANITIZED)
    #define VORLEK_SANITIZED 0
#endif
