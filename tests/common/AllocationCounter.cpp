/*
 * Replaces the C heap entry points with versions that add one to a counter when counting is on and
 * the caller is the thread that last called start, then forward to glibc's own __libc_ functions.
 * start records the thread and zeroes the count before switching counting on. stop switches
 * counting off before reading, so calls made after it are not added. When VORLEK_COUNT_ALLOCATIONS
 * is off, both are stubs and stop returns 0.
 */
#include "AllocationCounter.h"

#if VORLEK_COUNT_ALLOCATIONS

    #include <atomic>
    #include <cerrno>
    #include <cstddef>
    #include <pthread.h>

namespace
{
    std::atomic<bool> counting { false };
    std::atomic<long> calls { 0 };
    pthread_t countedThread;

    inline void noteCall() noexcept
    {
        // Calls from any other thread, such as JUCE's or the test's own, are ignored by comparing
        // against countedThread.
        if (counting.load (std::memory_order_relaxed) && pthread_equal (pthread_self(), countedThread))
            calls.fetch_add (1, std::memory_order_relaxed);
    }
} // namespace

void AllocationCounter::start()
{
    countedThread = pthread_self();
    calls.store (0);
    counting.store (true);
}

long AllocationCounter::stop()
{
    counting.store (false);
    return calls.load();
}

// glibc's own entry points, which the replacements below forward to.
extern "C"
{
    void* __libc_malloc (std::size_t);
    void* __libc_calloc (std::size_t, std::size_t);
    void* __libc_realloc (void*, std::size_t);
    void __libc_free (void*);
    void* __libc_memalign (std::size_t, std::size_t);

    void* malloc (std::size_t size)
    {
        noteCall();
        return __libc_malloc (size);
    }

    void* calloc (std::size_t count, std::size_t size)
    {
        noteCall();
        return __libc_calloc (count, size);
    }

    void* realloc (void* pointer, std::size_t size)
    {
        noteCall();
        return __libc_realloc (pointer, size);
    }

    void free (void* pointer)
    {
        // Freeing a null pointer releases nothing, so it is not counted as a heap call.
        if (pointer != nullptr)
            noteCall();
        __libc_free (pointer);
    }

    void* memalign (std::size_t alignment, std::size_t size)
    {
        noteCall();
        return __libc_memalign (alignment, size);
    }

    void* aligned_alloc (std::size_t alignment, std::size_t size)
    {
        noteCall();
        // aligned_alloc and posix_memalign both go through __libc_memalign, so every aligned form
        // shares one glibc path.
        return __libc_memalign (alignment, size);
    }

    int posix_memalign (void** result, std::size_t alignment, std::size_t size)
    {
        noteCall();
        void* pointer = __libc_memalign (alignment, size);
        // On failure the caller's *result is left as it was and ENOMEM is returned.
        if (pointer == nullptr)
            return ENOMEM;
        *result = pointer;
        return 0;
    }
}

#else

void AllocationCounter::start() {}
long AllocationCounter::stop() { return 0; }

#endif
