// Opening and closing the editor while blocks run, as a musician does with
// the music playing: the audio thread never waits for the editor being
// built, the new editor shows what happened meanwhile, and closing never
// waits for a flash to fade.

#include "../common/Sanitized.h"
#include "EditorTestKit.h"

using namespace editortest;

namespace
{
    constexpr int blockSize = 512;
    constexpr double sampleRate = 44100.0;

    // A host transport in 4/4 at 120 BPM that the test starts and stops; it
    // moves on by one block after every block while it plays.
    struct Transport : juce::AudioPlayHead
    {
        std::atomic<bool> playing { false };
        std::atomic<double> ppq { 0.0 };

        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;
            info.setBpm (120.0);
            info.setTimeSignature (TimeSignature { 4, 4 });
            info.setPpqPosition (ppq.load());
            info.setIsPlaying (playing.load());
            return info;
        }

        void advance() noexcept
        {
            if (playing.load())
                ppq.store (ppq.load() + blockSize / sampleRate * 2.0);
        }
    };

    // JUCE builds an editor inside createEditor, holding the lock on its
    // active editor for the whole of it. `duringConstruction` runs there, on
    // the message thread, for as long as the test wants construction held.
    // `duringPublication` runs as the complete editor publishes itself, just
    // before the processor stores it.
    struct HeldConstructionProcessor : RecordingProcessor
    {
        std::function<void()> duringConstruction, duringPublication;

        juce::AudioProcessorEditor* createEditor() override
        {
            if (auto hold = std::exchange (duringConstruction, nullptr))
                hold();
            return RecordingProcessor::createEditor();
        }

        void publishEditor (juce::AudioProcessorEditor& e) noexcept override
        {
            if (auto hold = std::exchange (duringPublication, nullptr))
                hold();
            RecordingProcessor::publishEditor (e);
        }
    };

    // Blocks back to back on an audio thread, with notes in every block and
    // the callback lock held around each, as the host wrapper does.
    class AudioThread
    {
    public:
        AudioThread (VorlekAudioProcessor& p, Transport& t) : processor (p), transport (t)
        {
            thread = std::thread ([this] { run(); });
        }

        ~AudioThread()
        {
            stop = true;
            thread.join();
        }

        long blocks() const noexcept { return done.load(); }

        // Waits until `count` more blocks have completed; false on the timeout.
        bool waitForBlocks (long count, int timeoutMs = 5000) const
        {
            const long target = blocks() + count;
            return waitFor ([&] { return blocks() >= target; }, timeoutMs);
        }

        template <typename Condition>
        static bool waitFor (Condition&& condition, int timeoutMs = 5000)
        {
            const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);
            while (! condition())
            {
                if (std::chrono::steady_clock::now() > end)
                    return false;
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
            }
            return true;
        }

    private:
        void run()
        {
            juce::AudioBuffer<float> buffer (2, blockSize);
            juce::MidiBuffer midi;
            midi.ensureSize (1024);

            for (int b = 0; ! stop.load(); ++b)
            {
                midi.clear();
                for (int i = 0; i < 4; ++i)
                    midi.addEvent (juce::MidiMessage::noteOn (1, 40 + (b + i) % 30, (juce::uint8) (30 + (b * 37 + i * 11) % 97)), i * 120);
                {
                    const juce::ScopedLock lock (processor.getCallbackLock());
                    processor.processBlock (buffer, midi);
                }
                transport.advance();
                done.fetch_add (1);
            }
        }

        VorlekAudioProcessor& processor;
        Transport& transport;
        std::atomic<bool> stop { false };
        std::atomic<long> done { 0 };
        std::thread thread;
    };

    struct OpeningTest : EditorTest
    {
        HeldConstructionProcessor* held = nullptr;
        Transport transport;

        void SetUp() override
        {
            auto p = std::make_unique<HeldConstructionProcessor>();
            held = p.get();
            processor = std::move (p);
            processor->recordHits = false;
            processor->setRateAndBufferSizeDetails (sampleRate, blockSize);
            processor->prepareToPlay (sampleRate, blockSize);
            processor->velocitySensitivity = 0.05; // fills and flashes come easily
            processor->dynamicSensitivity = 0.05;
            processor->setPlayHead (&transport);
        }

        void TearDown() override
        {
            EditorTest::TearDown();
            processor->setPlayHead (nullptr);
        }

        bool onlyRowShown (int resolution) const
        {
            for (int r : { 1, 2, 4 })
                for (int c = 0; c < 4 * r; ++c)
                    if (editor->getProgressionBarRow (r)[c]->isVisible() != (r == resolution))
                        return false;
            return true;
        }
    };
} // namespace

// While construction is held, or as the complete editor publishes itself,
// the host's transport changes and the engine comes to a beat start. Every
// block completes meanwhile, and the events the processor sent then (dropped,
// as no editor was published to take them) are shown by the editor anyway:
// it reads the processor's state after it has published itself, so a change
// that comes before the publication is read, and one that comes after it
// sends its event to the editor.
TEST_F (OpeningTest, blocksGoOnWhileTheEditorIsBuiltAndTheEditorShowsWhatHappened)
{
    struct Case
    {
        const char* what;
        bool playingBefore, playingDuring;
        int chosenResolution; // chosen as the hold begins; 0 for none
        bool hostSyncedAfter;
        int resolutionAfter;
    };
    const Case cases[] = {
        { "the host starts playing", false, true, 0, true, 2 },
        { "the host stops", true, false, 0, false, 2 },
        { "a chosen resolution comes into force at a beat start", true, true, 4, true, 4 },
    };

    for (const bool asItPublishes : { false, true })
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (testing::Message() << c.what << (asItPublishes ? ", as the editor publishes itself" : ", while it is built"));
            SetUp();
            processor->resolution = 2;
            transport.playing = c.playingBefore;
            AudioThread audio (*processor, transport);
            ASSERT_TRUE (AudioThread::waitFor ([&] { return processor->hostSynced.load() == c.playingBefore; }));

            long blocksWhileHeld = -1;
            (asItPublishes ? held->duringPublication : held->duringConstruction) = [&] {
                const long before = audio.blocks();
                processor->pendingResolution = c.chosenResolution;
                transport.playing = c.playingDuring;
                EXPECT_TRUE (audio.waitForBlocks (50)) << "the audio thread waited for the editor";
                EXPECT_TRUE (AudioThread::waitFor ([&] {
                    return processor->hostSynced.load() == c.hostSyncedAfter && processor->resolution.load() == c.resolutionAfter;
                }));
                blocksWhileHeld = audio.blocks() - before;
            };

            auto& e = openEditor();
            EXPECT_GE (blocksWhileHeld, 50);

            EXPECT_EQ (e.startButton->isEnabled(), ! c.hostSyncedAfter);
            EXPECT_EQ (e.stopButton->isEnabled(), ! c.hostSyncedAfter);
            EXPECT_EQ (e.tempoSlider->isEnabled(), ! c.hostSyncedAfter); // a disabled tempo slider has no thumb
            EXPECT_TRUE (e.stopButton->getToggleState());
            EXPECT_FALSE (e.startButton->getToggleState());

            EXPECT_TRUE (runMessagesUntil ([&] { return onlyRowShown (c.resolutionAfter); }));
            EXPECT_EQ (e.hiHatComboBox->getText(), juce::String (c.resolutionAfter == 4 ? "16" : "8"));

            closeEditor();
            runMessages();
        }
    }
}

// Closing with every light and both sensitivity sliders flashing: each
// countdown ends at once, so the editor goes within 100 ms (four times that
// in the sanitizer builds). A widget that slept out its current 25 ms step
// would cost about 12 ms on average: some 350 ms for all 28.
TEST_F (OpeningTest, closingDuringFlashesDoesNotWaitForThem)
{
    const double closingLimitMs = VORLEK_SANITIZED ? 400.0 : 100.0;

    auto& e = openEditor();
    processor->onFlashAll();
    processor->onSensitivityFlash (2);

    // Every countdown is under way: its first update has been shown.
    ASSERT_TRUE (runMessagesUntil ([&] {
        for (auto* light : e.flashLights)
            if (! light->isVisible())
                return false;
        return e.velocitySensitivitySlider->isColourSpecified (juce::Slider::trackColourId)
               && e.dynamicSensitivitySlider->isColourSpecified (juce::Slider::trackColourId);
    }));

    // Again, for any light that has gone dark meanwhile on a busy machine;
    // the sliders' flashes start over from 2000 ms.
    processor->onFlashAll();
    processor->onSensitivityFlash (2);
    for (auto* light : e.flashLights)
        ASSERT_TRUE (light->isCountingDown());
    ASSERT_TRUE (e.velocitySensitivitySlider->isCountingDown());
    ASSERT_TRUE (e.dynamicSensitivitySlider->isCountingDown());

    const auto start = std::chrono::steady_clock::now();
    closeEditor();
    const double closingMs = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
    EXPECT_LT (closingMs, closingLimitMs);
}
