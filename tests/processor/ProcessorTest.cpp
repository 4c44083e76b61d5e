// The processor: its defaults, its hooks, and the block scheduler.

#include "ProcessorFixture.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

using Call = RecordingProcessor::Call;

TEST_F (ProcessorTest, newProcessorAnswersAndDefaults)
{
    RecordingProcessor p;
    EXPECT_EQ (p.getName(), "Vorlek");
    EXPECT_EQ (p.getNumPrograms(), 1);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_EQ (p.getProgramName (0), "");
    EXPECT_EQ (p.getTailLengthSeconds(), 0.0);
    EXPECT_TRUE (p.acceptsMidi());
    EXPECT_TRUE (p.producesMidi());
    EXPECT_TRUE (p.hasEditor());
    JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")
    EXPECT_EQ (p.getNumParameters(), 0);
    EXPECT_EQ (p.getOutputChannelName (0), "1");
    EXPECT_EQ (p.getOutputChannelName (1), "2");
    EXPECT_EQ (p.getInputChannelName (1), "2");
    EXPECT_TRUE (p.isOutputChannelStereoPair (0));
    JUCE_END_IGNORE_WARNINGS_GCC_LIKE

    EXPECT_EQ (p.tempo.load(), 120.0);
    EXPECT_EQ (p.hostTempo.load(), 120.0);
    EXPECT_EQ (p.resolution.load(), 2);
    EXPECT_EQ (p.kitMode.load(), KitMode::internalKit);
    EXPECT_EQ (p.volume.load(), 1.0);
    EXPECT_EQ (p.velocitySensitivity.load(), 0.5);
    EXPECT_EQ (p.dynamicSensitivity.load(), 0.5);
    EXPECT_FALSE (p.autoKick.load());
    EXPECT_FALSE (p.autoSnare.load());
    EXPECT_FALSE (p.bassEnabled.load());
    EXPECT_FALSE (p.running.load());
    EXPECT_FALSE (p.hostSynced.load());
    EXPECT_EQ (p.velocityAverage, 64);
    EXPECT_EQ (p.stepLength, 22050.0);
    const int notes[] = { 38, 36, 42, 46, 51, 49, 50, 45, 43, 41 };
    for (int i = 0; i < DrumPiece::count; ++i)
    {
        EXPECT_EQ (p.drumMapNote[(size_t) i].load(), notes[i]);
        EXPECT_EQ (p.drumMapVelocityScale[(size_t) i].load(), 1.0f);
        EXPECT_EQ (p.voiceVelocity[i], 0);
    }
    for (int v = 0; v < 128; ++v)
        ASSERT_TRUE (p.layerForVelocity[v] >= 0 && p.layerForVelocity[v] < 16);
}

TEST_F (ProcessorTest, resetDrumMapRestoresOnlyTheDrumMap)
{
    RecordingProcessor p;
    for (int i = 0; i < DrumPiece::count; ++i)
    {
        p.drumMapNote[(size_t) i] = 60 + i;
        p.drumMapVelocityScale[(size_t) i] = 0.25f;
    }
    p.tempo = 90.0;
    p.resetDrumMap();
    EXPECT_EQ (p.drumMapNote[0].load(), 38);
    EXPECT_EQ (p.drumMapNote[9].load(), 41);
    EXPECT_EQ (p.drumMapVelocityScale[5].load(), 1.0f);
    EXPECT_EQ (p.tempo.load(), 90.0);
}

TEST_F (ProcessorTest, samplesPerMillisecondTruncates)
{
    const std::pair<double, int> cases[] = { { 44100.0, 44 }, { 48000.0, 48 }, { 22050.0, 22 }, { 0.0, 0 } };
    for (const auto& [rate, expected] : cases)
    {
        RecordingProcessor p;
        p.setRateAndBufferSizeDetails (rate, 512);
        EXPECT_EQ (p.getSamplesPerMillisecond(), expected) << rate;
    }
}

TEST_F (ProcessorTest, editorEventsReachOnlyAnActiveEditor)
{
    RecordingProcessor p;

    // No editor published: the event is dropped. JUCE's active editor does
    // not get it before it has published itself (the processor never looks
    // the host wrapper's editor up), and it is not kept for later.
    p.publishRecordingEditor = false;
    auto* editor = dynamic_cast<RecordingEditor*> (p.createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    ASSERT_EQ (p.getActiveEditor(), editor);
    p.onTimingLight (3);
    EXPECT_TRUE (editor->events.empty());

    p.publishEditor (*editor);
    p.onGridPosition (12, 2);
    p.onFillCountdown (4);
    p.onFillCountdown (0);
    p.onFillCountdown (3);
    p.onTimingLight (5);
    p.onFlashAll();
    p.onSensitivityFlash (2);
    p.onResolutionChanged();

    const std::vector<std::pair<int, bool>> expected = { { 12, false }, { 6, true }, { 9, true }, { 5, true }, { 13, true }, { 16, true }, { 12, true } };
    ASSERT_EQ (editor->events.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ (editor->events[i].code, expected[i].first) << i;
        EXPECT_EQ (editor->events[i].highlighted, expected[i].second) << i;
    }

    p.editorBeingDeleted (editor);
    delete editor;
}

// A host may build the next editor before it deletes the last one. Events
// go to the newer editor from its publication on, and keep reaching it once
// the older one has withdrawn.
TEST_F (ProcessorTest, aSecondEditorKeepsTheEventsWhenTheFirstGoes)
{
    RecordingProcessor p;
    const auto codes = [] (const RecordingEditor& e) {
        std::vector<int> r;
        for (const auto& event : e.events)
            r.push_back (event.code);
        return r;
    };

    auto first = std::make_unique<RecordingEditor> (p);
    p.onTimingLight (1);
    auto second = std::make_unique<RecordingEditor> (p);
    p.onTimingLight (2);
    EXPECT_EQ (codes (*first), std::vector<int> { 1 });

    first.reset();
    p.onTimingLight (3);
    p.onTimingLight (4);
    EXPECT_EQ (codes (*second), (std::vector<int> { 2, 3, 4 }));
}

// The hand-off under contention: two senders at full rate (the audio thread
// and the message thread both send: a resolution chosen in the editor is
// announced from there) while the message thread publishes and withdraws an
// editor over and over. Once withdrawEditor has returned, no sender is inside
// the editor and none comes in, however the senders' steps fall against the
// withdrawal's.
TEST_F (ProcessorTest, noEventReachesAnEditorOnceItsWithdrawalIsOver)
{
    struct CountingEditor : juce::AudioProcessorEditor
    {
        explicit CountingEditor (juce::AudioProcessor& p) : juce::AudioProcessorEditor (p) {}

        void setControlHighlight (ParameterControlHighlightInfo) override
        {
            inside.fetch_add (1);
            if (withdrawn.load())
                late.fetch_add (1);
            arrived.fetch_add (1);
            inside.fetch_sub (1);
        }

        std::atomic<int> inside { 0 };
        std::atomic<bool> withdrawn { true };
        std::atomic<long> arrived { 0 }, late { 0 };
    };

    RecordingProcessor p;
    CountingEditor editor (p);
    std::atomic<bool> stop { false };
    const auto send = [&] {
        while (! stop.load())
            p.onResolutionChanged();
    };
    std::thread senders[] = { std::thread (send), std::thread (send) };

    // Rounds for 300 ms, and on until events have come in (with fewer cores
    // than threads, the senders may not run at first).
    const auto start = std::chrono::steady_clock::now();
    const auto elapsed = [&] { return std::chrono::steady_clock::now() - start; };
    while (elapsed() < std::chrono::milliseconds (300) || (editor.arrived.load() < 1000 && elapsed() < std::chrono::seconds (20)))
    {
        editor.withdrawn = false;
        p.publishEditor (editor);
        p.withdrawEditor (editor);
        editor.withdrawn = true;
        editor.late += editor.inside.load();
    }

    stop = true;
    for (auto& sender : senders)
        sender.join();
    EXPECT_GE (editor.arrived.load(), 1000);
    EXPECT_EQ (editor.late.load(), 0);
}

TEST_F (ProcessorTest, applyResolutionSetsStepLengthAndClearsThePendingChoice)
{
    RecordingProcessor p;
    p.prepare (44100.0, 512);
    p.pendingResolution = 4;
    p.tempoChanged = true;
    p.applyResolution (4);
    EXPECT_EQ (p.resolution.load(), 4);
    EXPECT_DOUBLE_EQ (p.stepLength, 5512.5);
    EXPECT_FALSE (p.tempoChanged.load());
    EXPECT_EQ (p.pendingResolution.load(), 0);
}

TEST_F (ProcessorTest, aNoteExactlyAtAGridEventComesAfterIt)
{
    // The first grid point lies one host block into the grid: time 0 of the
    // second block. The window closes 1749 samples later (W(103) = 1749.5).
    // The scheduler meets a note at a grid event's sample in one of two ways:
    // walking the input up to the event, or holding it from an earlier
    // event of the block that it lay beyond.
    struct Case
    {
        const char* what;
        std::vector<int> noteTimes; // in the second block
        std::vector<Call> expected; // the first calls of that block
    };
    const Case cases[] = {
        { "notes at, between and on grid events",
          { 0, 1749, 1000 },
          { { Call::grid, 0, 0 }, { Call::note, 0, 90 }, { Call::note, 1000, 90 }, { Call::grid, 1749, 0 }, { Call::note, 1749, 90 } } },
        { "a single note, held past the first event",
          { 1749 },
          { { Call::grid, 0, 0 }, { Call::grid, 1749, 0 }, { Call::note, 1749, 90 } } },
    };

    for (const auto& c : cases)
    {
        RecordingProcessor p;
        p.prepare (44100.0, 512);
        p.start();
        p.block (512);
        EXPECT_TRUE (p.calls.empty()) << c.what;

        juce::MidiBuffer input;
        for (int time : c.noteTimes)
            input.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 90), time);
        p.block (2048, input);

        ASSERT_GE (p.calls.size(), c.expected.size()) << c.what;
        for (size_t i = 0; i < c.expected.size(); ++i)
            EXPECT_EQ (p.calls[i], c.expected[i]) << c.what << ", call " << i;
    }
}

TEST_F (ProcessorTest, gridEventTimesFollowTheSchedule)
{
    RecordingProcessor p;
    p.prepare (44100.0, 512);
    p.start();
    p.block (512);
    p.block (11025);

    // Grid point at 0, window closing W(103) after it, midpoint halfway to
    // the half-step at 5512, window opening W(100) before it, its grid point;
    // after a half-step the window closes a sixth of a step later.
    std::vector<int> times;
    for (const auto& c : p.calls)
        times.push_back (c.time);
    const std::vector<int> expected = { 0, 1749, 2756, 3762, 5512, 9099, 9186, 9274, 11024 };
    EXPECT_EQ (times, expected);
}

TEST_F (ProcessorTest, notesKeptWhileStoppedAreAgedAndReachTheFirstRunningBlock)
{
    RecordingProcessor p;
    p.prepare (44100.0, 512);
    const auto on = [] (int v) { return juce::MidiMessage::noteOn (1, 60, (juce::uint8) v); };

    p.block (512, midiOf ({ { 10, on (30) } })); // ages to -2038 by the running block: dropped
    p.block (512);
    p.block (512);
    p.block (512, midiOf ({ { 400, on (70) } })); // ages to -624: kept
    p.start();
    p.block (512, midiOf ({ { 0, on (50) }, { 5, on (60) } }));

    const std::vector<Call> expected = { { Call::note, 0, 50 }, { Call::note, 0, 70 }, { Call::note, 5, 60 } };
    EXPECT_EQ (p.notes(), expected);
}

TEST_F (ProcessorTest, noteOffsAndSilentNoteOnsNeverReachTheEngine)
{
    RecordingProcessor p;
    p.prepare (44100.0, 512);
    p.start();
    p.block (512, midiOf ({ { 1, juce::MidiMessage::noteOff (1, 60, (juce::uint8) 64) },
                            { 2, juce::MidiMessage::noteOn (1, 61, (juce::uint8) 0) },
                            { 3, juce::MidiMessage::controllerEvent (1, 64, 127) },
                            { 4, juce::MidiMessage::pitchWheel (1, 9000) },
                            { 5, juce::MidiMessage::noteOn (16, 62, (juce::uint8) 1) } }));
    const std::vector<Call> expected = { { Call::note, 5, 1 } };
    EXPECT_EQ (p.notes(), expected);
}

TEST_F (ProcessorTest, inputNeverLeavesAndStoppedBlocksAreSilent)
{
    RecordingProcessor p;
    p.prepare (44100.0, 512);
    for (bool running : { false, true })
    {
        if (running)
            p.start();
        juce::AudioBuffer<float> audio (2, 512);
        audio.clear();
        audio.setSample (0, 7, 0.5f); // whatever the host left in the buffer
        const auto out = p.block (512, midiOf ({ { 3, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100) }, { 9, juce::MidiMessage::controllerEvent (1, 7, 1) } }), &audio);
        EXPECT_TRUE (out.isEmpty()) << running;
        EXPECT_EQ (audio.getMagnitude (0, 512), 0.0f) << running;
    }
}

TEST_F (ProcessorTest, auditionBetweenBlocksLeavesWithTheNextBlockInMidiOutputMode)
{
    for (bool running : { false, true })
    {
        RecordingProcessor p;
        p.prepare (44100.0, 512);
        p.kitMode = KitMode::midiOutput;
        if (running)
            p.start();
        p.block (512);

        p.playHit (DrumPiece::ride, 90);
        const auto rides = [] (const juce::MidiBuffer& out) {
            std::vector<juce::MidiMessage> r;
            for (const auto meta : out)
                if (meta.data[1] == 51)
                    r.push_back (meta.getMessage());
            return r;
        };
        const auto out = rides (p.block (512));
        ASSERT_EQ (out.size(), 1u) << running;
        EXPECT_EQ (out[0].getRawData()[0], 0x99);
        EXPECT_EQ (out[0].getVelocity(), 90);
        EXPECT_GE (out[0].getTimeStamp(), 0);
        EXPECT_LT (out[0].getTimeStamp(), 512);

        EXPECT_TRUE (rides (p.block (512)).empty()) << "sent once";
    }
}

TEST_F (ProcessorTest, midiVelocityIsScaledByTheDrumMapAndStaysWithinAByte)
{
    struct Case
    {
        int velocity;
        float scale;
        int expected;
    };
    const Case cases[] = { { 100, 0.5f, 50 }, { 100, 2.0f, 127 }, { 100, 0.0f, 0 }, { 100, -1.0f, 0 }, { 300, 1.0f, 127 }, { -20, 1.0f, 0 }, { 127, 0.99f, 125 } };

    for (const auto& c : cases)
    {
        RecordingProcessor p;
        p.prepare (44100.0, 512);
        p.kitMode = KitMode::midiOutput;
        p.drumMapNote[DrumPiece::kick] = 36 + 128; // only the low seven bits are sent
        p.drumMapVelocityScale[DrumPiece::kick] = c.scale;
        p.playHit (DrumPiece::kick, c.velocity);
        const auto out = p.block (64);
        ASSERT_EQ (out.getNumEvents(), 1);
        const auto meta = *out.begin();
        EXPECT_EQ (meta.data[1], 36);
        EXPECT_EQ (meta.data[2], c.expected) << c.velocity << " x " << c.scale;
    }
}

TEST_F (ProcessorTest, aHitSoundsFromItsSecondSampleAndEndsWithItsLayer)
{
    RecordingProcessor p;
    p.prepare (44100.0, 512);
    auto& layer = p.sampleLayers[DrumPiece::snare][0];
    layer.setSize (2, 300);
    for (int i = 0; i < 300; ++i)
    {
        layer.setSample (0, i, (float) (i + 1) / 1000.0f);
        layer.setSample (1, i, -(float) (i + 1) / 1000.0f);
    }
    p.start();
    p.currentEventOffset = 100;
    p.playHit (DrumPiece::snare, 127);

    juce::AudioBuffer<float> audio (2, 512);
    p.block (512, {}, &audio);

    for (int k = 0; k < 512; ++k)
    {
        const float expected = (k >= 101 && k <= 399) ? (float) (k - 100 + 1) / 1000.0f : 0.0f;
        ASSERT_FLOAT_EQ (audio.getSample (0, k), expected) << k;
        ASSERT_FLOAT_EQ (audio.getSample (1, k), -expected) << k;
    }
    EXPECT_EQ (p.voiceVelocity[DrumPiece::snare], 0);
}

TEST_F (ProcessorTest, voiceVelocitiesOutsideTheTablesAreSafe)
{
    RecordingProcessor p;
    p.prepare (44100.0, 512);
    auto& layer = p.sampleLayers[DrumPiece::kick][0];
    layer.setSize (1, 1000); // a single channel is played on both
    layer.clear();
    layer.setSample (0, 10, 0.5f);
    p.start();
    for (int v : { 500, -7, std::numeric_limits<int>::max(), std::numeric_limits<int>::min() })
    {
        p.currentEventOffset = 0;
        p.playHit (DrumPiece::kick, v);
        juce::AudioBuffer<float> audio (2, 64);
        p.block (64, {}, &audio);
        for (int c = 0; c < 2; ++c)
            for (int k = 0; k < 64; ++k)
                ASSERT_TRUE (std::isfinite (audio.getSample (c, k)));
    }
}

TEST_F (ProcessorTest, everyBlockEndsWhateverTheStepLength)
{
    struct Case
    {
        const char* what;
        bool prepared;
        double stepLength;
    };
    const Case cases[] = {
        { "never prepared", false, 22050.0 },
        { "no step", true, 0.0 },
        { "negative step", true, -100.0 },
        { "NaN step", true, std::numeric_limits<double>::quiet_NaN() },
        { "infinite step", true, std::numeric_limits<double>::infinity() },
        { "tiny step", true, 1.0e-9 },
        { "one-sample step", true, 1.0 },
        { "huge step", true, 1.0e300 },
    };

    for (const auto& c : cases)
    {
        RecordingProcessor p;
        if (c.prepared)
            p.prepare (44100.0, 512);
        p.start();
        p.stepLength = c.stepLength;
        for (int n : { 1, 512, 8192 })
        {
            juce::AudioBuffer<float> audio (2, n);
            p.block (n, midiOf ({ { 0, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100) } }), &audio);
            for (int k = 0; k < n; ++k)
                ASSERT_TRUE (std::isfinite (audio.getSample (0, k))) << c.what;
        }
        SUCCEED() << c.what;
    }
}

// Aging at the start of a block keeps the kept events in [F, n), lowered by
// n, where F is the first one's time and n the new block's length; all of
// them when F > n, none when F = n.
TEST_F (ProcessorTest, keptNotesAtTheAgingBoundary)
{
    struct Case
    {
        const char* what;
        int firstBlock;                         // a stopped block with the notes
        std::vector<std::pair<int, int>> notes; // time, velocity
        std::vector<int> stoppedBlocks;         // the stopped blocks that follow
        std::vector<int> reaching;              // velocities handed over at time 0 once the grid runs
    };
    const Case cases[] = {
        { "first note at the next block's length", 512, { { 300, 40 } }, { 300 }, {} },
        { "one sample inside", 512, { { 300, 40 } }, { 301 }, { 40 } },
        { "beyond the next block", 512, { { 300, 40 } }, { 299 }, { 40 } },
        { "a later note at the length", 512, { { 100, 40 }, { 300, 50 } }, { 300 }, { 40 } },
        { "a later note inside", 512, { { 100, 40 }, { 300, 50 } }, { 301 }, { 40, 50 } },
        { "first at the length takes the rest", 512, { { 300, 40 }, { 400, 50 } }, { 300 }, {} },
        { "at the length after a shorter block", 512, { { 300, 40 } }, { 128, 172 }, {} },
        { "inside after a shorter block", 512, { { 300, 40 } }, { 128, 173 }, { 40 } },
        { "last sample of a short block", 256, { { 255, 40 } }, { 255 }, {} },
        { "last sample of a short block, inside", 256, { { 255, 40 } }, { 256 }, { 40 } },
    };

    for (const auto& c : cases)
    {
        RecordingProcessor p;
        p.prepare (44100.0, 512);
        juce::MidiBuffer input;
        for (const auto& [time, velocity] : c.notes)
            input.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) velocity), time);
        p.block (c.firstBlock, input);
        for (int n : c.stoppedBlocks)
            p.block (n);
        EXPECT_TRUE (p.calls.empty()) << c.what;

        p.start();
        p.block (64);
        std::vector<Call> expected;
        for (int v : c.reaching)
            expected.push_back ({ Call::note, 0, v });
        EXPECT_EQ (p.notes(), expected) << c.what;
    }
}

// The mix scales every voice by the volume and by its velocity's gain.
TEST_F (ProcessorTest, volumeScalesTheMix)
{
    struct Case
    {
        double volume;
        int velocity;
    };
    for (const auto& c : { Case { 1.0, 127 }, Case { 0.5, 127 }, Case { 0.25, 127 }, Case { 0.25, 64 }, Case { 0.0, 127 } })
    {
        RecordingProcessor p;
        p.prepare (44100.0, 512);
        auto& layer = p.sampleLayers[DrumPiece::snare][0];
        layer.setSize (2, 1000);
        for (int i = 0; i < 1000; ++i)
        {
            layer.setSample (0, i, 0.5f);
            layer.setSample (1, i, -0.5f);
        }
        p.volume = c.volume;
        p.start();
        p.playHit (DrumPiece::snare, c.velocity);

        juce::AudioBuffer<float> audio (2, 512);
        p.block (512, {}, &audio);

        const float expected = (float) (0.5 * c.volume * (double) ((float) c.velocity / 127.0f));
        EXPECT_EQ (audio.getSample (0, 0), 0.0f);
        for (int k = 1; k < 512; ++k)
        {
            ASSERT_FLOAT_EQ (audio.getSample (0, k), expected) << "volume " << c.volume << " velocity " << c.velocity << " sample " << k;
            ASSERT_FLOAT_EQ (audio.getSample (1, k), -expected) << "volume " << c.volume << " velocity " << c.velocity << " sample " << k;
        }
    }
}
