// Under load: an audio thread runs blocks and sends every editor event at
// full rate while the message thread opens and closes the editor again and
// again. Meant for the thread sanitizer (races), the address sanitizer (use
// after free, leaks) and plain runs (crashes, hangs).

#include "EditorTestKit.h"

#include <random>

using namespace editortest;

namespace
{
    // A host transport that starts and stops every few blocks, so that the
    // processor takes the grid over and lets it go (host sync events).
    struct TogglingPlayHead : juce::AudioPlayHead
    {
        mutable std::atomic<long> calls { 0 };

        juce::Optional<PositionInfo> getPosition() const override
        {
            const long n = calls.fetch_add (1);
            PositionInfo info;
            info.setBpm (120.0);
            info.setTimeSignature (TimeSignature { 4, 4 });
            info.setPpqPosition ((double) n * 0.05);
            info.setIsPlaying ((n / 7) % 2 == 0);
            return info;
        }
    };

    int envOr (const char* name, int fallback)
    {
        const auto value = juce::SystemStats::getEnvironmentVariable (name, {});
        return value.isEmpty() ? fallback : value.getIntValue();
    }
} // namespace

TEST_F (EditorTest, everyEventAtFullRateWhileTheEditorOpensAndCloses)
{
    const int cycles = envOr ("VORLEK_STRESS_CYCLES", 100);

    processor->recordHits = false;
    processor->setRateAndBufferSizeDetails (44100.0, 128);
    processor->prepareToPlay (44100.0, 128);
    processor->velocitySensitivity = 0.05;
    processor->dynamicSensitivity = 0.05;
    processor->running = true;
    TogglingPlayHead playHead;
    processor->setPlayHead (&playHead);

    std::atomic<bool> stop { false };
    std::atomic<long> rounds { 0 };

    std::thread audio ([&] {
        std::mt19937 random (5);
        std::uniform_int_distribution<int> note (30, 90), velocity (1, 127), time (0, 127);
        juce::AudioBuffer<float> buffer (2, 128);
        juce::MidiBuffer midi;
        midi.ensureSize (1024);

        for (long r = 0; ! stop.load (std::memory_order_relaxed); ++r)
        {
            midi.clear();
            for (int i = 0; i < 4; ++i)
                midi.addEvent (juce::MidiMessage::noteOn (1, note (random), (juce::uint8) velocity (random)), time (random));
            {
                const juce::ScopedLock lock (processor->getCallbackLock());
                processor->processBlock (buffer, midi);
            }

            // Every code the editor knows, and a few it does not.
            for (int p = 0; p < 32; p += 3)
                processor->onGridPosition (p, 2);
            for (int c = 0; c <= 5; ++c)
                processor->onTimingLight (c);
            for (int s = 0; s < 4; ++s)
                processor->onFillCountdown (s);
            processor->onFlashAll();
            for (int w = 0; w < 3; ++w)
                processor->onSensitivityFlash (w);
            processor->onResolutionChanged();
            rounds.fetch_add (1, std::memory_order_relaxed);
        }
    });

    for (int i = 0; i < cycles; ++i)
    {
        openEditor();
        runMessagesUntil ([] { return false; }, 10 + (i % 5) * 5);
        closeEditor();
    }

    stop = true;
    audio.join();
    processor->setPlayHead (nullptr);
    runMessages();
    EXPECT_GT (rounds.load(), (long) cycles);
}
