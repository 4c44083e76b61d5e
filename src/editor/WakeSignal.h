#pragma once

#include <atomic>
#include <cstdint>

// A lock-free wake-up for a thread that sleeps until another thread has
// something for it (an "event count").
//
// Why not juce::WaitableEvent: its signal() takes a mutex, and the widgets'
// countdowns are started from the audio thread, which must never lock,
// allocate or wait. Here the waking side only increments a counter and makes
// one non-blocking system call (futex wake on Linux, WakeByAddressAll on
// Windows).
//
// The sleeper's side, for a condition that the wakers make true before they
// call signal():
//
//     for (;;)
//     {
//         const auto ticket = wake.prepareWait();
//         if (condition())
//             break;
//         wake.wait (ticket);
//     }
//
// A signal() that comes after prepareWait() changes the counter, so wait()
// then returns at once instead of sleeping through it. wait() may also return
// for no reason; the loop tests the condition again.
class WakeSignal
{
public:
    WakeSignal() = default;

    // Any thread; lock-free, never blocks, never allocates.
    void signal() noexcept;

    // The sleeping thread: read the ticket, test the condition, then wait.
    std::uint32_t prepareWait() const noexcept { return counter.load(); }
    void wait (std::uint32_t ticket) const noexcept;

private:
    std::atomic<std::uint32_t> counter { 0 };

    static_assert (sizeof (std::atomic<std::uint32_t>) == sizeof (std::uint32_t));
    static_assert (std::atomic<std::uint32_t>::is_always_lock_free);

    WakeSignal (const WakeSignal&) = delete;
    WakeSignal& operator= (const WakeSignal&) = delete;
};
