// With the editor open, the audio thread's blocks (and the events they send
// the editor) allocate nothing and create no thread, while the message
// thread carries out what the events asked for.

#include "../common/AllocationCounter.h"
#include "../common/DenseMidi.h"
#include "../common/ThreadCounter.h"
#include "EditorTestKit.h"

using namespace editortest;

namespace
{
    struct EditorAllocationTest : EditorTest
    {
        void SetUp() override
        {
            if (! AllocationCounter::available || ! ThreadCounter::available)
                GTEST_SKIP() << "counting needs the plain Linux allocator and thread library";
        }
    };
} // namespace

TEST_F (EditorAllocationTest, blocksAndEveryEventAllocateNothingWithTheEditorOpen)
{
    processor->recordHits = false;
    processor->setRateAndBufferSizeDetails (44100.0, 256);
    processor->prepareToPlay (44100.0, 256);
    processor->velocitySensitivity = 0.05; // fills start easily
    processor->dynamicSensitivity = 0.05;
    processor->autoKick = true;
    processor->autoSnare = true;
    processor->resolution = 4;
    processor->tempo = 240.0;
    processor->tempoChanged = true;

    auto& e = openEditor();
    runMessages();
    e.startButton->triggerClick();
    runMessages();
    ASSERT_TRUE (processor->running.load());

    std::atomic<bool> done { false };
    long allocations = -1, threads = -1, blocks = 0;

    std::thread audio ([&] {
        DenseMidi dense (11);
        juce::AudioBuffer<float> audioBuffer (2, 256);
        juce::MidiBuffer midi;
        midi.ensureSize (4096);

        // Warm up, then count: blocks, and every event code sent straight.
        for (int b = 0; b < 50; ++b)
        {
            dense.fill (midi, 256);
            processor->processBlock (audioBuffer, midi);
        }

        AllocationCounter::start();
        ThreadCounter::start();
        for (int b = 0; b < 3000; ++b, ++blocks)
        {
            dense.fill (midi, 256);
            processor->processBlock (audioBuffer, midi);

            processor->onGridPosition (b % 32, 4);
            processor->onTimingLight (b % 6);
            processor->onFillCountdown (b % 4);
            if (b % 50 == 0)
                processor->onFlashAll();
            processor->onSensitivityFlash (b % 3);
            processor->onResolutionChanged();
            if (b % 100 == 0)
            {
                // The host taking over and letting go, as the processor tells it.
                const juce::AudioProcessorEditor::ParameterControlHighlightInfo started { EditorEvent::hostSyncStarted, true, {} },
                    ended { EditorEvent::hostSyncEnded, true, {} };
                e.setControlHighlight (started);
                e.setControlHighlight (ended);
            }
        }
        threads = ThreadCounter::stop();
        allocations = AllocationCounter::stop();
        done = true;
    });

    // Meanwhile the message thread carries out the updates.
    while (! done)
    {
        runMessages();
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    audio.join();

    EXPECT_EQ (allocations, 0) << "over " << blocks << " blocks";
    EXPECT_EQ (threads, 0);

    // And the editor did show what it was sent: the sensitivity flashes
    // reached the slider's colour on the message thread.
    EXPECT_TRUE (runMessagesUntil ([&] { return e.velocitySensitivitySlider->isColourSpecified (juce::Slider::trackColourId); }, 2000));
}
