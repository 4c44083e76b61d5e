#pragma once

#include "VorlekEditor.h"
#include "WakeSignal.h"

#include <atomic>
#include <cstdint>
#include <thread>

// The state shared by a widget's countdown thread and the threads that ask
// it for a countdown (the editor's event channel, mostly on the audio thread).
//
// The thread is started once, with the widget, and sleeps between countdowns.
// One atomic word says what it is doing:
//   idle       asleep, or about to sleep; no countdown in progress
//   counting   a countdown is in progress and has seen every request so far
//   requested  a start or re-arm that the countdown has not seen yet
//
// A requester writes the widget's fields first, then request(): the word
// becomes `requested`, and an idle thread is woken. Just before each test of
// the remaining time the thread takes the word back to `counting`, so a
// request written before that test is seen by the test. At the end the
// thread moves `counting` to `idle`; when that fails, a request came after
// the last test, and the thread counts down again. No request is lost.
class WidgetCountdown
{
public:
    WidgetCountdown() = default;

    // Requesting thread: lock-free and wait-free; never allocates.
    void request() noexcept
    {
        if (state.exchange (requested) == idle)
            wake.signal();
    }

    // Any thread: a countdown is in progress (or requested and about to run).
    bool isCountingDown() const noexcept { return state.load() != idle; }

    // Countdown thread: the whole of run(). Sleeps between countdowns and
    // calls countDown() for each request; calls it again while it returns
    // true (it noticed a re-arm itself) or while a request arrived after its
    // last test. Returns when the thread is asked to exit: at once when idle,
    // and when the countdown in progress has seen the request (countDown()
    // leaves its loop as soon as threadShouldExit() is true).
    template <typename CountDown>
    void runThread (const juce::Thread& thread, CountDown&& countDown)
    {
        while (waitForRequest (thread))
        {
            bool again = false;
            do
            {
                again = countDown();
            } while (! thread.threadShouldExit() && (again || ! tryFinish()));
            // Asked to exit mid-countdown: waitForRequest says so next.
        }

        ended.store (true);
        wake.signal();
    }

    // Countdown thread: sleeps until a countdown is requested (true) or the
    // thread is asked to exit (false, whether a request is pending or not).
    bool waitForRequest (const juce::Thread& thread) const noexcept
    {
        for (;;)
        {
            const auto ticket = wake.prepareWait();

            if (thread.threadShouldExit())
                return false;

            if (state.load() != idle)
                return true;

            wake.wait (ticket);
        }
    }

    // Countdown thread, just before each test of the remaining time.
    void takeRequest() noexcept { state.exchange (counting); }

    // Countdown thread, after the final update: true when the countdown is
    // over and the thread goes idle, false when a request arrived since the
    // last takeRequest() and the countdown has to run again.
    bool tryFinish() noexcept
    {
        int expected = counting;
        return state.compare_exchange_strong (expected, idle);
    }

    // Owner's destructor (message thread), for a thread whose run() is
    // runThread(): asks the thread to exit and waits until it has ended. A
    // countdown in progress ends at once: the thread is woken from its pause
    // (the rest of the fade would never be seen, as the widget is going).
    void stopThread (juce::Thread& thread) noexcept
    {
        thread.signalThreadShouldExit();
        thread.notify();
        wake.signal();

        // Not juce::Thread::stopThread() alone: it polls every 2 ms (a whole
        // timer tick on Windows), which adds up over the editor's 28 widgets.
        // Sleep until run() has returned instead; after that the thread only
        // closes its handle.
        if (thread.isThreadRunning())
        {
            for (;;)
            {
                const auto ticket = wake.prepareWait();
                if (ended.load())
                    break;
                wake.wait (ticket);
            }

            while (thread.isThreadRunning())
                std::this_thread::yield();
        }

        thread.stopThread (-1); // nothing left to stop
    }

private:
    enum : int
    {
        idle,
        counting,
        requested
    };

    std::atomic<int> state { idle };
    std::atomic<bool> ended { false }; // run() has returned
    WakeSignal wake;

    JUCE_DECLARE_NON_COPYABLE (WidgetCountdown)
};

// One cell of the bar-position display: it only holds a colour, which the
// event channel and the editor's handlers set; whoever changes it triggers
// the cell's asynchronous update afterwards.
class VorlekEditor::ProgressionBar : public juce::Component,
                                     public juce::AsyncUpdater
{
public:
    ProgressionBar() = default;
    ~ProgressionBar() override = default;

    // Message thread.
    void paint (juce::Graphics& g) override;
    void handleAsyncUpdate() override;

    // The three colours a cell shows (ARGB): off, dim (the rest of the
    // current beat) and lit (the current step).
    static constexpr std::uint32_t offColour = 0x18000000, dimColour = 0x18ffffff, litColour = 0xffffffff;

    // ARGB; written by the audio thread and the message thread.
    std::atomic<std::uint32_t> colour { offColour };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProgressionBar)
};

// One timing light: nine dots in the colour of its light code, with lines
// and a frame for the long codes, fading out over the code's duration in
// 25 ms steps counted by the light's own thread.
class VorlekEditor::FlashLight : public juce::Component,
                                 public juce::AsyncUpdater,
                                 public juce::Thread
{
public:
    FlashLight();
    // Ends a countdown in progress at once and waits for the thread to end.
    ~FlashLight() override;

    // Message thread.
    void paint (juce::Graphics& g) override;
    void handleAsyncUpdate() override;
    // The countdown thread.
    void run() override;

    // Any thread (the event channel, mostly the audio thread). Lock-free,
    // allocation-free, never create a thread and never wait.
    bool isCountingDown() const noexcept { return countdown.isCountingDown(); }
    // code = newCode, then start the countdown.
    void startCountdown (int newCode) noexcept;
    // code = newCode, then remaining = the code's duration: a running
    // countdown continues from the new time; one that is just ending counts
    // down again.
    void rearm (int newCode) noexcept;

    // The code's duration in ms (a code outside 0..5 counts as 0).
    static int durationOf (int lightCode) noexcept;

    // Time left of the current flash in ms; below 1 means dark.
    std::atomic<int> remaining { 0 };
    // The light code, 0..5: duration and colour.
    std::atomic<int> code { 0 };
    // The copy of `remaining` that one paint works with (message thread).
    int remainingAtPaint = 0;

private:
    WidgetCountdown countdown;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FlashLight)
};

// A sensitivity slider whose track colour flashes white (blue for the flash
// of both sliders at once) and fades to black over 2000 ms, counted down in
// 25 ms steps by the slider's own thread.
class VorlekEditor::FlashSlider : public juce::Slider,
                                  public juce::AsyncUpdater,
                                  public juce::Thread
{
public:
    explicit FlashSlider (const juce::String& name);
    // Ends a countdown in progress at once and waits for the thread to end.
    ~FlashSlider() override;

    // Message thread.
    void handleAsyncUpdate() override;
    // The countdown thread.
    void run() override;

    // Any thread (the event channel, mostly the audio thread). Lock-free,
    // allocation-free, never create a thread and never wait.
    bool isCountingDown() const noexcept { return countdown.isCountingDown(); }
    // combined = isCombined, remaining = 2000, then start the countdown (or
    // let the running one continue from the new time).
    void flash (bool isCombined) noexcept;

    static constexpr int flashDuration = 2000;

    // Listeners are the slider's (juce::Thread has listeners of its own).
    using juce::Slider::addListener;
    using juce::Slider::removeListener;

    // The current flash is the one for both sliders (a blue scale).
    std::atomic<bool> combined { false };
    // Time left of the flash in ms.
    std::atomic<int> remaining { 0 };

private:
    WidgetCountdown countdown;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FlashSlider)
};
