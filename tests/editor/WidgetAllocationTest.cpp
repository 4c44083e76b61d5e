// Starting, re-arming and flashing the widgets' countdowns from another
// thread (as the audio thread does) allocates nothing and creates no thread.

#include "../common/AllocationCounter.h"
#include "../common/ThreadCounter.h"
#include "WidgetTestKit.h"

#include <memory>

using namespace widgettest;
using FlashLight = VorlekEditor::FlashLight;
using FlashSlider = VorlekEditor::FlashSlider;

namespace
{
    struct WidgetAllocationTest : WidgetTest
    {
        void SetUp() override
        {
            if (! AllocationCounter::available && ! ThreadCounter::available)
                GTEST_SKIP() << "counting needs the plain Linux allocator and thread library";
        }
    };

    struct Counts
    {
        long allocations = 0, threads = 0;
    };

    template <typename Work>
    Counts countOnAnotherThread (Work&& work)
    {
        Counts counts;
        std::thread requester ([&] {
            AllocationCounter::start();
            ThreadCounter::start();
            work();
            counts.threads = ThreadCounter::stop();
            counts.allocations = AllocationCounter::stop();
        });
        requester.join();
        return counts;
    }

    bool waitUntilIdle (const FlashLight& light)
    {
        const auto start = Clock::now();
        while (light.isCountingDown())
        {
            if (msSince (start) > 5000.0)
                return false;
            sleepMs (1);
        }
        return true;
    }
} // namespace

TEST_F (WidgetAllocationTest, theCountersSeeWhatTheyCount)
{
    // Without this, a counter that never counts would pass every test.
    const auto counts = countOnAnotherThread ([] {
        std::thread ([] {}).join();
        auto p = std::make_unique<int> (1);
    });
    if (AllocationCounter::available)
    {
        EXPECT_GT (counts.allocations, 0);
    }
    if (ThreadCounter::available)
    {
        EXPECT_EQ (counts.threads, 1);
    }
}

TEST_F (WidgetAllocationTest, requestingCountdownsAllocatesNothingAndCreatesNoThread)
{
    // Built on the message thread, as the editor builds them.
    FlashLight light;
    FlashSlider velocity ("VELOCITY SENS."), dynamic ("DYNAMIC SENS.");
    bool lightWentIdle = true;

    const auto counts = countOnAnotherThread ([&] {
        dynamic.flash (true); // from idle: wakes the thread
        velocity.flash (false);

        for (int round = 0; round < 3; ++round)
        {
            light.startCountdown (round); // from idle: wakes the thread
            for (int i = 0; i < 5; ++i)
            {
                sleepMs (10);
                light.rearm (4 + (i & 1)); // while it runs
                velocity.flash (i & 1);
            }
            lightWentIdle = waitUntilIdle (light) && lightWentIdle;
            light.rearm (4); // from idle again
            lightWentIdle = waitUntilIdle (light) && lightWentIdle;
        }
        dynamic.flash (false);
        (void) velocity.isCountingDown();
    });

    EXPECT_TRUE (lightWentIdle);
    if (AllocationCounter::available)
    {
        EXPECT_EQ (counts.allocations, 0);
    }
    if (ThreadCounter::available)
    {
        EXPECT_EQ (counts.threads, 0);
    }

    runMessages(); // the sliders' destructors wait for their fades
}
