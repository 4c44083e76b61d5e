#pragma once

// Shared by the widget tests: the test thread is the message thread, and the
// widgets' updates are dispatched by JUCE's own step of the message loop.

#include "../../src/editor/VorlekEditorWidgets.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace juce
{
    // JUCE's own step of the message loop (declared in its messaging code).
    bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace widgettest
{
    using Clock = std::chrono::steady_clock;

    inline double msSince (Clock::time_point t)
    {
        return std::chrono::duration<double, std::milli> (Clock::now() - t).count();
    }

    inline void sleepMs (int ms)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (ms));
    }

    struct WidgetTest : ::testing::Test
    {
        // This thread becomes the message thread.
        juce::ScopedJuceInitialiser_GUI juceInitialiser;

        static void runMessages()
        {
            while (juce::dispatchNextMessageOnSystemQueue (true))
            {
            }
        }

        // Runs the message loop until done() holds (true) or the time is up
        // (false). done() is tested after every round of messages.
        template <typename Done>
        static bool pumpUntil (Done&& done, int timeoutMs = 10000)
        {
            const auto start = Clock::now();
            for (;;)
            {
                runMessages();
                if (done())
                    return true;
                if (msSince (start) > timeoutMs)
                    return false;
                sleepMs (1);
            }
        }
    };
} // namespace widgettest
