#include "WakeSignal.h"

#if defined(__linux__)
    #include <climits>
    #include <linux/futex.h>
    #include <sys/syscall.h>
    #include <unistd.h>
#elif defined(_WIN32)
    #ifndef NOMINMAX
        #define NOMINMAX
    #endif
    #include <windows.h>
// WaitOnAddress and WakeByAddressAll live in the "synchronization" library.
#else
    #include <chrono>
    #include <thread>
#endif

namespace
{
    // The counter's own 32-bit word, which the system calls wait on.
    inline std::uint32_t* wordOf (const std::atomic<std::uint32_t>& counter) noexcept
    {
        return reinterpret_cast<std::uint32_t*> (const_cast<std::atomic<std::uint32_t>*> (&counter));
    }
} // namespace

void WakeSignal::signal() noexcept
{
    counter.fetch_add (1);

#if defined(__linux__)
    syscall (SYS_futex, wordOf (counter), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
#elif defined(_WIN32)
    WakeByAddressAll (wordOf (counter));
#endif
}

void WakeSignal::wait (std::uint32_t ticket) const noexcept
{
#if defined(__linux__)
    // Sleeps only while the word still holds the ticket (the kernel compares
    // and sleeps atomically); a signal in between makes it return at once.
    syscall (SYS_futex, wordOf (counter), FUTEX_WAIT_PRIVATE, ticket, nullptr, nullptr, 0);
#elif defined(_WIN32)
    WaitOnAddress (wordOf (counter), &ticket, sizeof (ticket), INFINITE);
#else
    // No address wait on this system: poll.
    if (counter.load() == ticket)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
#endif
}
