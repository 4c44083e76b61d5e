/*
 * Interposes pthread_create so that creations made while counting is on, by the thread that called
 * start, are counted and then passed to the next pthread_create that dlsym(RTLD_NEXT) finds. start
 * and stop work as in the heap counter. Off Linux or under sanitizers both are stubs that return
 * 0.
 */
#include "ThreadCounter.h"

#if VORLEK_COUNT_THREADS

    #include <atomic>
    #include <dlfcn.h>
    #include <pthread.h>

namespace
{
    using CreateFunction = int (*) (pthread_t*, const pthread_attr_t*, void* (*) (void*), void*);

    std::atomic<bool> counting { false };
    std::atomic<long> calls { 0 };
    pthread_t countedThread;

    // The C library's pthread_create, the next definition after ours.
    CreateFunction libraryCreate() noexcept
    {
        // Resolved on the first call only; later calls reuse the stored pointer.
        static const auto function = reinterpret_cast<CreateFunction> (dlsym (RTLD_NEXT, "pthread_create"));
        return function;
    }
} // namespace

void ThreadCounter::start()
{
    libraryCreate(); // looked up now, not inside a counted call
    countedThread = pthread_self();
    calls.store (0);
    counting.store (true);
}

long ThreadCounter::stop()
{
    counting.store (false);
    return calls.load();
}

extern "C" int pthread_create (pthread_t* thread, const pthread_attr_t* attributes,
                               void* (*function) (void*), void* argument) noexcept
{
    if (counting.load (std::memory_order_acquire) && pthread_equal (pthread_self(), countedThread))
        calls.fetch_add (1, std::memory_order_relaxed);

    return libraryCreate() (thread, attributes, function, argument);
}

#else

void ThreadCounter::start() {}
long ThreadCounter::stop() { return 0; }

#endif
