// The processor's events as the editor shows them: the bar position on the
// cells, the timing lights, the fill countdown glow, the flashes and the host
// taking over the transport.

#include "EditorTestKit.h"

using namespace editortest;

namespace
{
    constexpr std::uint32_t off = 0x18000000, dim = 0x18ffffff, lit = 0xffffffff, untouched = 0x12345678;

    struct EventTest : EditorTest
    {
        void SetUp() override
        {
            openEditor();

            // The opening's own notifications end by showing the row of the
            // resolution (through the relay thread).
            const int resolution = processor->resolution.load();
            ASSERT_TRUE (runMessagesUntil ([&] {
                for (int r : { 1, 2, 4 })
                    for (int c = 0; c < 4 * r; ++c)
                        if (editor->getProgressionBarRow (r)[c]->isVisible() != (r == resolution))
                            return false;
                return true;
            }));
            runMessages();
        }

        void send (int code, bool highlighted = true) { editor->setControlHighlight ({ code, highlighted, {} }); }

        std::uint32_t cell (int resolution, int index) const
        {
            return editor->getProgressionBarRow (resolution)[index]->colour.load();
        }

        void markAllCells()
        {
            for (auto* c : editor->progressionBars)
                c->colour = untouched;
        }

        VorlekEditor::FlashLight& light (int i) const { return *editor->flashLights[(size_t) i]; }

        // Lets every running countdown run out.
        void waitForDarkLights()
        {
            ASSERT_TRUE (runMessagesUntil ([&] {
                for (auto* l : editor->flashLights)
                    if (l->isCountingDown())
                        return false;
                return true;
            }));
        }
    };
} // namespace

TEST_F (EventTest, gridPositionsLightTheCurrentStepAndClearThePreviousBeat)
{
    struct Case
    {
        int resolution, position;
        std::vector<std::pair<int, std::uint32_t>> changed; // every other cell of the row stays untouched
    };
    const Case cases[] = {
        { 4, 8, { { 4, lit }, { 5, dim }, { 6, dim }, { 7, dim }, { 3, off }, { 2, off }, { 1, off }, { 0, off } } },
        { 4, 9, { { 4, lit }, { 5, dim }, { 6, dim }, { 7, dim }, { 3, off }, { 2, off }, { 1, off }, { 0, off } } }, // half-step: same cells
        { 4, 0, { { 0, lit }, { 1, dim }, { 2, dim }, { 3, dim }, { 15, off }, { 14, off }, { 13, off }, { 12, off } } },
        { 4, 14, { { 7, lit }, { 6, dim } } },
        { 2, 12, { { 3, lit }, { 2, dim } } },
        { 2, 16, { { 4, lit }, { 5, dim }, { 3, off }, { 2, off } } },
        { 1, 16, { { 2, lit }, { 1, off } } },
        { 1, 0, { { 0, lit }, { 3, off } } },
        { 1, 31, { { 3, lit }, { 2, off } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "resolution " << c.resolution << " position " << c.position);
        processor->resolution = c.resolution;
        markAllCells();
        send (c.position, false);

        for (int i = 0; i < 4 * c.resolution; ++i)
        {
            std::uint32_t expected = untouched;
            for (const auto& [index, colour] : c.changed)
                if (index == i)
                    expected = colour;
            EXPECT_EQ (cell (c.resolution, i), expected) << "cell " << i;
        }
        // The other rows are not touched.
        for (int other : { 1, 2, 4 })
        {
            for (int i = 0; other != c.resolution && i < 4 * other; ++i)
                EXPECT_EQ (cell (other, i), untouched);
        }
    }

    // Positions outside the bar, or a resolution without a row, change nothing.
    for (auto [resolution, position] : { std::pair { 4, 32 }, std::pair { 4, -1 }, std::pair { 3, 8 }, std::pair { 0, 8 } })
    {
        processor->resolution = resolution;
        markAllCells();
        send (position, false);
        for (auto* c : editor->progressionBars)
            EXPECT_EQ (c->colour.load(), untouched) << resolution << " " << position;
    }
}

TEST_F (EventTest, cellsRepaintFromTheMessageThreadAfterAGridEvent)
{
    processor->resolution = 4;
    auto* c = editor->getProgressionBarRow (4)[4];
    send (8, false);
    EXPECT_TRUE (runMessagesUntil ([&] { return ! c->isUpdatePending() && c->colour.load() == lit; }));
}

TEST_F (EventTest, aTimingLightTakesTheFirstIdleLightOfItsGroup)
{
    struct Case
    {
        int code;
        std::vector<int> running; // started beforehand
        int expected;
    };
    const Case cases[] = {
        { LightCode::stepEarly, {}, 7 },
        { LightCode::stepLate, { 10, 11 }, 12 },
        { LightCode::halfStepEarly, { 7 }, 8 },
        { LightCode::halfStepLate, { 11 }, 10 },
        { LightCode::outsideEarly, { 0 }, 1 },
        { LightCode::outsideLate, {}, 23 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.code);
        for (int i : c.running)
            light (i).startCountdown (LightCode::stepEarly);

        send (c.code);
        EXPECT_TRUE (light (c.expected).isCountingDown());
        EXPECT_EQ (light (c.expected).code.load(), c.code);
        for (int i : c.running)
            EXPECT_EQ (light (i).code.load(), LightCode::stepEarly) << "light " << i << " keeps its flash";
        EXPECT_TRUE (runMessagesUntil ([&] { return light (c.expected).isVisible(); }));

        waitForDarkLights();
    }
}

TEST_F (EventTest, withTheWholeGroupFlashingTheLightClosestToDarkIsRearmed)
{
    struct Case
    {
        int code;
        int first;
        int left[3];
        int expected;
        int duration;
    };
    const Case cases[] = {
        { LightCode::stepLate, 10, { 300, 300, 450 }, 10, 500 }, // a tie keeps the lower light
        { LightCode::outsideEarly, 0, { 75, 50, 50 }, 1, 100 },
        { LightCode::halfStepEarly, 7, { 400, 450, 125 }, 9, 500 },
        { LightCode::halfStepLate, 10, { 500, 500, 500 }, 10, 500 }, // a burst: all three at the full time
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.code);

        // The countdowns lower their times every 25 ms; an attempt in which
        // one of them stepped between setting the times and the event proves
        // nothing and is made again.
        bool decided = false;
        for (int attempt = 0; attempt < 20 && ! decided; ++attempt)
        {
            for (int k = 0; k < 3; ++k)
                light (c.first + k).startCountdown (LightCode::stepEarly);
            for (int k = 0; k < 3; ++k)
                light (c.first + k).remaining = c.left[k];

            send (c.code);

            bool othersUntouched = true;
            for (int k = 0; k < 3; ++k)
                if (c.first + k != c.expected && light (c.first + k).remaining.load() != c.left[k])
                    othersUntouched = false;
            const int rearmed = light (c.expected).remaining.load();

            if (othersUntouched && rearmed > c.duration - 25)
            {
                decided = true;
                EXPECT_EQ (light (c.expected).code.load(), c.code);
                for (int k = 0; k < 3; ++k)
                    EXPECT_TRUE (light (c.first + k).isCountingDown());
            }
            waitForDarkLights();
        }
        EXPECT_TRUE (decided);
    }
}

TEST_F (EventTest, theFillCountdownGlowsOnIdleLightsOnly)
{
    // Lights that flashed grey or late and went dark glow in the step-early
    // colour all the same.
    for (int code : { LightCode::outsideEarly, LightCode::outsideLate, LightCode::stepLate, LightCode::halfStepLate })
        send (code);
    waitForDarkLights();
    for (int i : { 0, 23, 10, 11 })
        ASSERT_NE (light (i).code.load(), LightCode::stepEarly) << i;

    light (7).startCountdown (LightCode::stepLate);

    send (EditorEvent::fillCountdown + 2); // 8: two steps left
    for (int i = 0; i < VorlekEditor::numLights; ++i)
    {
        if (i == 7)
            continue;
        EXPECT_EQ (light (i).code.load(), LightCode::stepEarly) << i;
        EXPECT_EQ (light (i).remaining.load(), 166) << i;
        EXPECT_FALSE (light (i).isCountingDown()) << i;
    }
    EXPECT_EQ (light (7).code.load(), LightCode::stepLate);
    EXPECT_TRUE (runMessagesUntil ([&] { return light (3).isVisible() && light (25).isVisible(); }));

    // Glows of 250, 166 and 125 ms for 1, 2 and 3 steps left (codes 7, 8, 9).
    for (auto [code, left] : { std::pair { 7, 250 }, std::pair { 8, 166 }, std::pair { 9, 125 } })
    {
        send (code);
        EXPECT_EQ (light (0).remaining.load(), left) << code;
    }

    // 6 puts the glow out.
    send (EditorEvent::fillCountdown);
    EXPECT_EQ (light (0).remaining.load(), 0);
    EXPECT_TRUE (runMessagesUntil ([&] { return ! light (3).isVisible() && ! light (25).isVisible(); }));

    // 13 flashes every idle light, glowing ones included.
    send (EditorEvent::fillCountdown + 3);
    send (EditorEvent::flashAllLights);
    for (int i = 0; i < VorlekEditor::numLights; ++i)
        EXPECT_TRUE (light (i).isCountingDown()) << i;
    EXPECT_EQ (light (7).code.load(), LightCode::stepLate);
    EXPECT_EQ (light (0).code.load(), LightCode::stepEarly);
    waitForDarkLights();
}

TEST_F (EventTest, sensitivityFlashesStartOrRestartTheSliders)
{
    auto& velocity = *editor->velocitySensitivitySlider;
    auto& dynamic = *editor->dynamicSensitivitySlider;

    send (EditorEvent::flashBothSensitivities);
    EXPECT_TRUE (velocity.isCountingDown());
    EXPECT_TRUE (dynamic.isCountingDown());
    EXPECT_TRUE (velocity.combined.load());
    EXPECT_TRUE (dynamic.combined.load());

    // 14 during the combined flash, near its end: that slider goes grey,
    // from the top (the countdown would need 1.5 s to come down to 500).
    ASSERT_TRUE (runMessagesUntil ([&] { return velocity.remaining.load() < VorlekEditor::FlashSlider::flashDuration; }));
    velocity.remaining = 250;
    send (EditorEvent::flashVelocitySensitivity);
    EXPECT_FALSE (velocity.combined.load());
    EXPECT_GT (velocity.remaining.load(), 500);
    EXPECT_TRUE (dynamic.combined.load());

    send (EditorEvent::flashDynamicSensitivity);
    EXPECT_FALSE (dynamic.combined.load());
}

TEST_F (EventTest, theHostTakingOverDisablesTheTransportControls)
{
    // Started with STOP already on: no toggle changes.
    ASSERT_TRUE (editor->stopButton->getToggleState());
    processor->resolution = 2;
    send (4, false);
    processor->hostSynced = true;
    send (EditorEvent::hostSyncStarted);
    EXPECT_TRUE (runMessagesUntil ([&] { return ! editor->startButton->isEnabled(); }));
    EXPECT_FALSE (editor->stopButton->isEnabled());
    EXPECT_FALSE (editor->tempoSlider->isEnabled());
    EXPECT_TRUE (editor->stopButton->getToggleState());
    EXPECT_FALSE (editor->startButton->getToggleState());
    for (auto* c : editor->progressionBars)
        EXPECT_EQ (c->colour.load(), off);

    // Started while running: STOP is switched on without running its steps.
    processor->hostSynced = false;
    send (EditorEvent::hostSyncEnded);
    EXPECT_TRUE (runMessagesUntil ([&] { return editor->startButton->isEnabled(); }));
    editor->startButton->triggerClick();
    runMessages();
    ASSERT_TRUE (processor->running.load());
    processor->running = false; // the processor clears it when it takes over
    processor->hostSynced = true;
    processor->pendingResolution = 4;
    send (EditorEvent::hostSyncStarted);
    EXPECT_TRUE (runMessagesUntil ([&] { return editor->stopButton->getToggleState(); }));
    EXPECT_FALSE (editor->startButton->getToggleState());
    EXPECT_EQ (processor->pendingResolution.load(), 4); // STOP's steps did not run

    // Ended with a resolution pending: applied at once.
    processor->hostSynced = false;
    send (EditorEvent::hostSyncEnded);
    EXPECT_TRUE (runMessagesUntil ([&] { return editor->startButton->isEnabled(); }));
    EXPECT_EQ (processor->resolution.load(), 4);
    EXPECT_EQ (processor->pendingResolution.load(), 0);

    // Started and ended again before the message thread runs: both are
    // shown (STOP switched on, the controls back).
    editor->startButton->setToggleState (true, juce::dontSendNotification);
    ASSERT_FALSE (editor->stopButton->getToggleState());
    send (EditorEvent::hostSyncStarted);
    send (EditorEvent::hostSyncEnded);
    EXPECT_TRUE (runMessagesUntil ([&] { return editor->stopButton->getToggleState(); }));
    EXPECT_TRUE (editor->startButton->isEnabled());
    EXPECT_TRUE (editor->stopButton->isEnabled());
    EXPECT_TRUE (editor->tempoSlider->isEnabled());
}

TEST_F (EventTest, quickResolutionChangesShowTheLastResolution)
{
    processor->resolution = 1;
    send (EditorEvent::resolutionChanged);
    processor->resolution = 4;
    send (EditorEvent::resolutionChanged);
    EXPECT_TRUE (runMessagesUntil ([&] {
        for (int r : { 1, 2, 4 })
            for (int c = 0; c < 4 * r; ++c)
                if (editor->getProgressionBarRow (r)[c]->isVisible() != (r == 4))
                    return false;
        return true;
    }));
}

TEST_F (EventTest, unknownCodesChangeNothing)
{
    markAllCells();
    for (int code : { 17, 42, -1, 1000, INT_MIN })
        send (code);
    runMessagesUntil ([] { return false; }, 50);

    for (auto* c : editor->progressionBars)
        EXPECT_EQ (c->colour.load(), untouched);
    for (auto* l : editor->flashLights)
        EXPECT_FALSE (l->isCountingDown());
    EXPECT_FALSE (editor->velocitySensitivitySlider->isCountingDown());
    EXPECT_FALSE (editor->dynamicSensitivitySlider->isCountingDown());
    EXPECT_TRUE (editor->startButton->isEnabled());
}
