// The countdowns of the flash lights and flash sliders: one thread per
// widget for its whole life, requests that are never lost, the 25 ms steps,
// and destruction that ends a running countdown at once. Real clock, with
// tolerances on the generous side: only lower bounds are tight, since a busy
// machine can only make a countdown longer.

#include "WidgetTestKit.h"

#include <memory>
#include <random>
#include <vector>

using namespace widgettest;
using FlashLight = VorlekEditor::FlashLight;
using FlashSlider = VorlekEditor::FlashSlider;

namespace
{
    // A thread that only counts down the way the widgets do, with no pauses,
    // so that requests meet its end test as often as possible.
    struct FastCountdown : juce::Thread
    {
        FastCountdown() : juce::Thread ("fast countdown") { startThread(); }
        ~FastCountdown() override { countdown.stopThread (*this); }

        void run() override
        {
            countdown.runThread (*this, [this] {
                for (int step = 0; step < 3; ++step)
                {
                    countdown.takeRequest();
                    seen = latest.load();
                }
                // The final update: a window for requests after the last test.
                for (volatile int spin = 500; spin > 0; --spin)
                {
                }
                return false;
            });
        }

        WidgetCountdown countdown;
        std::atomic<int> latest { 0 }; // written by the requester before request()
        std::atomic<int> seen { 0 };   // what the countdown's last test read
    };

    // A juce::Thread that is never started, for its exit flag.
    struct NotStarted : juce::Thread
    {
        NotStarted() : juce::Thread ("not started") {}
        void run() override {}
    };

    bool waitUntilIdle (const FastCountdown& c, int timeoutMs)
    {
        const auto start = Clock::now();
        while (c.countdown.isCountingDown())
        {
            if (msSince (start) > timeoutMs)
                return false;
            std::this_thread::yield();
        }
        return true;
    }

    // The track colour is on the grey scale (single flash) or the blue one
    // (combined flash), and not yet black.
    bool isGrey (juce::Colour c) { return c.getRed() > 0 && c.getRed() == c.getGreen() && c.getGreen() == c.getBlue(); }
    bool isBlue (juce::Colour c) { return c.getRed() == 0 && c.getBlue() > 0 && c.getGreen() == c.getBlue() / 2; }
} // namespace

TEST (WidgetCountdownProtocol, requestsBeforeOrAfterTheLastTest)
{
    NotStarted thread;
    WidgetCountdown c;
    EXPECT_FALSE (c.isCountingDown());

    c.request();
    EXPECT_TRUE (c.isCountingDown());
    EXPECT_TRUE (c.waitForRequest (thread)); // at once: a request is there

    // Seen by a test: the countdown may end.
    c.takeRequest();
    c.request();
    c.takeRequest();
    EXPECT_TRUE (c.tryFinish());
    EXPECT_FALSE (c.isCountingDown());

    // After the last test: the end fails, and the countdown runs again.
    c.request();
    c.takeRequest();
    c.request();
    EXPECT_FALSE (c.tryFinish());
    EXPECT_TRUE (c.isCountingDown());
    c.takeRequest();
    EXPECT_TRUE (c.tryFinish());

    // Asked to exit: no more sleeping, and no more countdowns, even for a
    // request that is still pending.
    thread.signalThreadShouldExit();
    EXPECT_FALSE (c.waitForRequest (thread));
    c.request();
    EXPECT_FALSE (c.waitForRequest (thread));
}

TEST (WidgetCountdownProtocol, noRequestIsLostUnderContention)
{
    // Two requests a random moment apart: the second one lands anywhere in
    // the countdown that the first one started, its end test included. The
    // last test of the countdown must always see the second one.
    FastCountdown c;
    std::mt19937 random (12);
    std::uniform_int_distribution<int> gap (0, 3000);
    int lost = 0;

    for (int round = 1; round <= 10000; ++round)
    {
        c.latest = 2 * round - 1;
        c.countdown.request();
        for (volatile int spin = gap (random); spin > 0; --spin)
        {
        }
        c.latest = 2 * round;
        c.countdown.request();

        ASSERT_TRUE (waitUntilIdle (c, 5000)) << "round " << round << ": the countdown thread never went idle";
        if (c.seen.load() != 2 * round)
            ++lost;
    }
    EXPECT_EQ (lost, 0);
}

TEST_F (WidgetTest, greyLightHidesAfterAbout100ms)
{
    FlashLight light;
    light.setBounds (0, 0, 18, 18);
    ASSERT_TRUE (light.isThreadRunning());
    const auto threadId = light.getThreadId();

    const auto start = Clock::now();
    std::thread ([&] { light.startCountdown (4); }).join();
    EXPECT_TRUE (light.isCountingDown());

    ASSERT_TRUE (pumpUntil ([&] { return ! light.isCountingDown(); }));
    const double elapsed = msSince (start);
    runMessages();

    EXPECT_GE (elapsed, 99.0); // four 25 ms pauses at least
    EXPECT_LT (elapsed, 3000.0);
    EXPECT_FALSE (light.isVisible());
    EXPECT_LE (light.remaining.load(), 0);
    EXPECT_EQ (light.code.load(), 4);
    EXPECT_TRUE (light.isThreadRunning()); // asleep, not ended
    EXPECT_EQ (light.getThreadId(), threadId);
}

TEST_F (WidgetTest, reArmingLengthensTheCountdownOnTheSameThread)
{
    FlashLight light;
    light.setBounds (0, 0, 18, 18);
    const auto threadId = light.getThreadId();

    const auto start = Clock::now();
    light.startCountdown (0);
    bool shown = false;
    ASSERT_TRUE (pumpUntil ([&] {
        shown = shown || light.isVisible();
        return msSince (start) >= 300.0 && light.remaining.load() <= 250;
    }));

    // The re-arm sets the full time at once: it would take the countdown
    // another 200 ms to come down to 250 again.
    const auto rearmed = Clock::now();
    std::thread ([&] { light.rearm (1); }).join();
    EXPECT_EQ (light.code.load(), 1);
    EXPECT_GT (light.remaining.load(), 250);
    EXPECT_LE (light.remaining.load(), 500);

    ASSERT_TRUE (pumpUntil ([&] {
        shown = shown || light.isVisible();
        return ! light.isCountingDown();
    }));
    const double sinceRearm = msSince (rearmed), sinceStart = msSince (start);
    runMessages();

    EXPECT_TRUE (shown);
    EXPECT_FALSE (light.isVisible());
    EXPECT_GE (sinceRearm, 474.0); // 19 pauses after the re-arm at least
    EXPECT_GE (sinceStart, 774.0);
    EXPECT_LT (sinceRearm, 5000.0);
    EXPECT_EQ (light.getThreadId(), threadId);

    // A re-arm with a shorter code takes the shorter time at once.
    light.startCountdown (0);
    sleepMs (50);
    const auto shortened = Clock::now();
    light.rearm (4);
    EXPECT_LE (light.remaining.load(), 100);
    ASSERT_TRUE (pumpUntil ([&] { return ! light.isCountingDown(); }));
    EXPECT_GE (msSince (shortened), 74.0);
    EXPECT_EQ (light.getThreadId(), threadId);
}

TEST_F (WidgetTest, reArmsNearTheEndCountDownAgain)
{
    // Re-arms aimed at the end of a 100 ms countdown: one that arrives after
    // the last test still gets its full time, on the same thread.
    FlashLight light;
    const auto threadId = light.getThreadId();

    for (int delay : { 90, 95, 98, 100, 102, 105, 110 })
    {
        SCOPED_TRACE (testing::Message() << "re-armed " << delay << " ms after the start");
        light.startCountdown (4);
        sleepMs (delay);
        const auto rearmed = Clock::now();
        light.rearm (5);

        ASSERT_TRUE (pumpUntil ([&] { return ! light.isCountingDown(); }));
        EXPECT_GE (msSince (rearmed), 74.0);
        EXPECT_EQ (light.getThreadId(), threadId);
    }
}

TEST_F (WidgetTest, sliderFlashesRestartTheFadeFrom2000ms)
{
    FlashSlider slider ("DYNAMIC SENS.");
    const auto threadId = slider.getThreadId();
    const auto track = [&] { return slider.findColour (juce::Slider::trackColourId); };

    const auto start = Clock::now();
    std::thread ([&] { slider.flash (false); }).join();
    pumpUntil ([&] { return msSince (start) >= 400.0; });
    EXPECT_TRUE (isGrey (track())) << track().toString();

    // The combined flash during the grey fade: blue, from the full time.
    std::thread ([&] { slider.flash (true); }).join();
    EXPECT_TRUE (pumpUntil ([&] { return isBlue (track()); })) << track().toString();

    // A single flash during the combined one: grey again.
    const auto lastFlash = Clock::now();
    std::thread ([&] { slider.flash (false); }).join();
    EXPECT_TRUE (pumpUntil ([&] { return isGrey (track()); })) << track().toString();

    ASSERT_TRUE (pumpUntil ([&] { return ! slider.isCountingDown(); }));
    const double elapsed = msSince (lastFlash);
    runMessages();

    EXPECT_GE (elapsed, 1974.0); // 79 pauses after the last flash at least
    EXPECT_LT (elapsed, 10000.0);
    EXPECT_EQ (track().getARGB(), 0xff000000u);
    EXPECT_EQ (slider.getThreadId(), threadId);
}

TEST_F (WidgetTest, destructionEndsARunningCountdownAtOnce)
{
    // Mid-flash: a light 100 ms into its 500 ms, a slider 100 ms into its
    // 2000 ms. Each goes within a few milliseconds, not when its flash ends.
    {
        auto light = std::make_unique<FlashLight>();
        auto slider = std::make_unique<FlashSlider> ("VELOCITY SENS.");
        light->startCountdown (1);
        slider->flash (false);
        sleepMs (100);
        ASSERT_TRUE (light->isCountingDown());
        ASSERT_TRUE (slider->isCountingDown());

        const auto start = Clock::now();
        light.reset();
        slider.reset();
        EXPECT_LT (msSince (start), 100.0);
    }

    // Idle widgets, as many as an editor has, go at once; so do widgets
    // destroyed right after construction, before their threads got going,
    // and widgets whose countdown was requested a moment before.
    const auto idleStart = Clock::now();
    {
        std::vector<std::unique_ptr<FlashLight>> lights;
        for (int i = 0; i < VorlekEditor::numLights; ++i)
            lights.push_back (std::make_unique<FlashLight>());
        FlashSlider a ("VELOCITY SENS."), b ("DYNAMIC SENS.");
        sleepMs (20);
    }
    for (int i = 0; i < 10; ++i)
    {
        FlashLight quick;
        FlashSlider flashed ("DYNAMIC SENS.");
        quick.startCountdown (i % 6);
        flashed.flash (i % 2 == 0);
    }
    EXPECT_LT (msSince (idleStart), 3000.0);
}
