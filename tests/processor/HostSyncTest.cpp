// Following the host transport: qualification, placement, tempo changes,
// jumps back and release.

#include "ProcessorFixture.h"

#include <cmath>
#include <limits>

namespace
{
    // The play head starts at 4/4, 120 bpm, ppq 0 and playing, so the first block already
    // qualifies for following the host. The editor is created, and so published, in order to
    // capture the sync events.
    struct HostSyncTest : ProcessorTest
    {
        RecordingProcessor p;
        FakePlayHead head;
        RecordingEditor* editor = nullptr;

        void SetUp() override
        {
            p.prepare (44100.0, 512);
            p.setPlayHead (&head);
            editor = dynamic_cast<RecordingEditor*> (p.createEditorIfNeeded());
        }

        void TearDown() override
        {
            // The processor is told first, so that it drops its pointer before the editor object
            // goes.
            p.editorBeingDeleted (editor);
            delete editor;
        }

        // The host-sync events (10 started, 11 ended) an editor received.
        static std::vector<int> syncEventsOf (const RecordingEditor& e)
        {
            // Only highlighted events with code 10 or 11 are kept; every other event is ignored.
            std::vector<int> r;
            for (const auto& event : e.events)
                if (event.highlighted && (event.code == 10 || event.code == 11))
                    r.push_back (event.code);
            return r;
        }

        std::vector<int> syncEvents() const { return syncEventsOf (*editor); }

        // The host's position moved on by n samples.
        static void advance (FakePlayHead& h, int n) { h.info.setPpqPosition (*h.info.getPpqPosition() + n / 44100.0 * *h.info.getBpm() / 60.0); }
        // advance and this wrapper move the position by n/44100 seconds times bpm/60 quarter notes
        // per second. For example, 512 samples at 120 bpm add about 0.0232.
        void advanceHost (int n) { advance (head, n); }
    };

    // The fields go in the order bar, beat, step, half-step, time.
    GridPosition pos (int bar, int beat, int step, int half, int time) { return { bar, beat, step, half, time }; }
} // namespace

TEST_F (HostSyncTest, takeOverAtTheStartOfTheSongPlacesTheGridOnTheDownbeat)
{
    // At 120 bpm, 44100 × 60 / (2 × 120) = 11025 samples per step. The grid follows the host while
    // the internal running flag stays off.
    p.block (512);
    EXPECT_TRUE (p.hostSynced.load());
    EXPECT_FALSE (p.running.load());
    EXPECT_EQ (syncEvents(), std::vector<int> ({ 10 }));
    ASSERT_FALSE (p.calls.empty());
    EXPECT_EQ (p.calls[0].kind, RecordingProcessor::Call::grid);
    EXPECT_EQ (p.calls[0].time, 0);
    EXPECT_EQ (p.previousPosition.beat, 0);
    EXPECT_DOUBLE_EQ (p.stepLength, 11025.0);
    EXPECT_EQ (p.velocityAverage, 90);
}

// An editor that opens as the host starts or stops reads hostSynced right
// after publishing itself; an event that reached no editor yet must not
// announce a state that is not stored.
TEST_F (HostSyncTest, theSyncEventsArriveOnceTheStateTheyAnnounceIsStored)
{
    p.block (512);
    head.info.setIsPlaying (false);
    p.block (512);
    // Each event records the hostSynced it saw on arrival. Started must come with true and ended
    // with false.
    std::vector<std::pair<int, bool>> arrived;
    for (const auto& event : editor->events)
        if (event.highlighted && (event.code == 10 || event.code == 11))
            arrived.push_back ({ event.code, event.hostSynced });
    EXPECT_EQ (arrived, (std::vector<std::pair<int, bool>> { { 10, true }, { 11, false } }));
}

TEST_F (HostSyncTest, placementTable)
{
    struct Case
    {
        double ppq;
        int resolution;
        GridPosition previous, next;
    };
    // Times are those at the block start (before the block lowers them).
    const Case cases[] = {
        { 0.0, 2, pos (0, 0, 0, 0, 0), pos (0, 0, 0, 0, 0) },
        { 5.3, 2, pos (0, 1, 0, 1, 0), pos (0, 1, 1, 0, 4410) },
        { 6.5, 2, pos (0, 2, 1, 0, 0), pos (0, 2, 1, 0, 0) },
        { 7.9, 1, pos (0, 3, 0, 1, 0), pos (1, 0, 0, 0, 2204) }, // 4 - 3.9000000000000004, truncated
        { 2.25, 4, pos (0, 2, 1, 0, 0), pos (0, 2, 1, 0, 0) },
    };
    // Step is 1/resolution of a quarter note and half-step is half of that. For 5.3, which is 1.3
    // quarters into its bar, the last half-step is 1.25 and the next step is 1.5, and 0.2 × 22050
    // = 4410 samples. For 6.5 and 2.25 the position falls exactly on a point, so previous and next
    // are equal at time 0. For 7.9 at resolution 1, the next point is the following downbeat.
    for (const auto& c : cases)
    {
        RecordingProcessor q;
        q.prepare (44100.0, 512);
        FakePlayHead h;
        h.info.setPpqPosition (c.ppq);
        q.setPlayHead (&h);
        q.resolution = c.resolution;
        // This forces the step length to be recomputed for this case's resolution within the
        // block.
        q.tempoChanged = true;

        // An empty block of 0 samples runs the host step alone.
        q.block (0);
        EXPECT_EQ (q.previousPosition, c.previous) << c.ppq;
        EXPECT_EQ (q.nextPosition, c.next) << c.ppq;
        EXPECT_EQ (q.currentPosition, c.next) << c.ppq;
    }
}

TEST_F (HostSyncTest, advancePositionTimesGridPointsFromTheHostPosition)
{
    p.hostSynced = true;
    p.stepLength = 11025.0;
    // With stepLength 11025, a half-step is 0.25 quarter notes.
    p.hostPosition.ppqPosition = 6.5; // 2.5 quarter notes into its bar

    GridPosition g = pos (0, 2, 0, 1, 999);
    // The time of each point is its distance in samples from the host position. 6.5 is exactly
    // beat 2, step 1, so the stale 999 becomes 0. Beat 3 at 7.0 is 0.5 quarters on, which is 11025
    // samples. The next bar at 8.0 is 1.5 quarters on, which is 33075 samples.
    p.advancePosition (g);
    EXPECT_EQ (g, pos (0, 2, 1, 0, 0));
    p.advancePosition (g);
    p.advancePosition (g);
    EXPECT_EQ (g, pos (0, 3, 0, 0, 11025));
    for (int i = 0; i < 4; ++i)
        p.advancePosition (g);
    EXPECT_EQ (g, pos (1, 0, 0, 0, 33075)); // the next bar's downbeat, 1.5 quarter notes on
}

TEST_F (HostSyncTest, whichHostPositionsAreFollowed)
{
    struct Case
    {
        const char* what;
        int numerator, denominator;
        bool playing;
        double ppq, bpm;
        bool followed;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Only a numerator of 4 is followed, so 4/8 passes and 3/4 and 6/8 do not. The host must also
    // be playing, at a finite non-negative position and a positive finite tempo. Every case must
    // still leave stepLength finite.
    const Case cases[] = {
        { "4/4 playing", 4, 4, true, 0.0, 120.0, true },
        { "4/8", 4, 8, true, 3.0, 120.0, true },
        { "3/4", 3, 4, true, 0.0, 120.0, false },
        { "6/8", 6, 8, true, 0.0, 120.0, false },
        { "stopped", 4, 4, false, 0.0, 120.0, false },
        { "negative position", 4, 4, true, -0.5, 120.0, false },
        { "NaN position", 4, 4, true, nan, 120.0, false },
        { "infinite position", 4, 4, true, std::numeric_limits<double>::infinity(), 120.0, false },
        { "tempo 0", 4, 4, true, 0.0, 0.0, false },
        { "negative tempo", 4, 4, true, 0.0, -90.0, false },
        { "NaN tempo", 4, 4, true, 0.0, nan, false },
    };
    for (const auto& c : cases)
    {
        RecordingProcessor q;
        q.prepare (44100.0, 512);
        FakePlayHead h;
        h.info.setTimeSignature (juce::AudioPlayHead::TimeSignature { c.numerator, c.denominator });
        h.info.setIsPlaying (c.playing);
        h.info.setPpqPosition (c.ppq);
        h.info.setBpm (c.bpm);
        q.setPlayHead (&h);
        q.block (512);
        EXPECT_EQ (q.hostSynced.load(), c.followed) << c.what;
        EXPECT_TRUE (std::isfinite (q.stepLength)) << c.what;
    }

    // Without any play head there is nothing to follow.
    RecordingProcessor noHead;
    noHead.prepare (44100.0, 512);
    noHead.block (512);
    EXPECT_FALSE (noHead.hostSynced.load());
}

TEST_F (HostSyncTest, aPositionWithoutTempoIsFollowedAt120)
{
    // An empty bpm is followed at 120, and the internal 90 does not count.
    head.info.setBpm ({});
    p.tempo = 90.0;
    p.block (512);
    EXPECT_TRUE (p.hostSynced.load());
    EXPECT_EQ (p.getTempo(), 120.0);
    EXPECT_DOUBLE_EQ (p.stepLength, 11025.0);
}

TEST_F (HostSyncTest, aHostThatStopsOrLeavesFourFourIsReleased)
{
    struct Case
    {
        const char* what;
        bool playing;
        int numerator;
    };
    const Case cases[] = { { "stopped", false, 4 }, { "3/4", true, 3 } };
    for (const auto& c : cases)
    {
        RecordingProcessor q;
        q.prepare (44100.0, 512);
        FakePlayHead h;
        q.setPlayHead (&h);
        auto* e = dynamic_cast<RecordingEditor*> (q.createEditorIfNeeded());
        ASSERT_NE (e, nullptr);

        // The host is first followed, then stopped or moved out of 4/4, with the internal tempo
        // changed to 100 in between.
        q.block (512);
        ASSERT_TRUE (q.hostSynced.load()) << c.what;
        advance (h, 512);
        q.tempo = 100.0;
        h.info.setIsPlaying (c.playing);
        h.info.setTimeSignature (juce::AudioPlayHead::TimeSignature { c.numerator, 4 });
        q.block (512);

        EXPECT_FALSE (q.hostSynced.load()) << c.what;
        EXPECT_FALSE (q.running.load()) << c.what;
        EXPECT_EQ (syncEventsOf (*e), std::vector<int> ({ 10, 11 })) << c.what;
        // 44100 × 60 / (2 × 100) = 13230 samples.
        EXPECT_DOUBLE_EQ (q.stepLength, 44100.0 * 60.0 / (2 * 100.0)) << c.what; // back on the internal tempo

        // The grid stays stopped.
        const auto before = q.calls.size();
        // running is false, so a block after the release schedules nothing.
        q.block (512);
        EXPECT_EQ (q.calls.size(), before) << c.what;

        q.editorBeingDeleted (e);
        delete e;
    }
}

TEST_F (HostSyncTest, aJumpBackPlacesTheGridAgainWithAFreshReset)
{
    head.info.setPpqPosition (16.0);
    p.block (512);
    // Forty blocks bring the position to about 16.93, so moving it to 0.0 goes back.
    for (int i = 0; i < 40; ++i)
    {
        advanceHost (512);
        p.block (512);
    }
    p.velocityAverage = 50;
    p.fillState = 2;

    head.info.setPpqPosition (0.0);
    p.block (512);
    EXPECT_TRUE (p.hostSynced.load());
    // A second "started" is announced, and the fill state and bar are placed again from zero.
    EXPECT_EQ (syncEvents(), std::vector<int> ({ 10, 10 }));
    EXPECT_EQ (p.fillState, 0);
    EXPECT_EQ (p.currentPosition.bar, 0);
}

TEST_F (HostSyncTest, aHostTempoChangeRescalesTheTimeToTheNextGridPoint)
{
    head.info.setPpqPosition (5.3);
    // A block of 0 samples runs only the host step, so the grid is placed without time passing.
    p.block (0);
    ASSERT_EQ (p.nextPosition.time, 4410);

    // At 60 bpm a quarter note is 44100 samples, so the remaining 0.2 quarters become 8820. The
    // step becomes 44100 × 60 / (2 × 60) = 22050.
    head.info.setBpm (60.0);
    p.block (0);
    EXPECT_EQ (p.nextPosition.time, 8820);
    EXPECT_EQ (p.hostTempo.load(), 60.0);
    EXPECT_DOUBLE_EQ (p.stepLength, 22050.0);
    EXPECT_FALSE (p.tempoChanged.load());
}

TEST_F (HostSyncTest, aBlockWithoutAReportedPositionReusesTheLastOne)
{
    p.block (512);
    // From here on, getPosition returns nothing. The processor must stay synced, with no second
    // start and no end announced.
    head.reports = false;
    for (int i = 0; i < 4; ++i)
        p.block (512);
    EXPECT_TRUE (p.hostSynced.load());
    EXPECT_EQ (syncEvents(), std::vector<int> ({ 10 }));
}

TEST_F (HostSyncTest, theEditorsTempoReachesTheStepLengthInTheNextBlock)
{
    p.setPlayHead (nullptr);
    p.tempo = 60.0;
    // The release store pairs with the block's reading of tempoChanged. The new tempo must show
    // within this one block of 64.
    p.tempoChanged.store (true, std::memory_order_release);
    p.block (64);
    EXPECT_DOUBLE_EQ (p.stepLength, 22050.0);
    EXPECT_FALSE (p.tempoChanged.load());
}

TEST_F (HostSyncTest, everyBlockEndsWhenABarIsShorterThanTheBlock)
{
    struct Case
    {
        const char* what;
        double rate, bpm;
        int resolution, restoredResolution;
    };
    // At 8000 Hz and 240 bpm a quarter note is 2000 samples, so a bar is 8000 and shorter than the
    // 8192-sample block. At 5000 bpm and 44100 Hz a bar is about 2117 samples.
    const Case cases[] = {
        { "fast tempo at a low rate", 8000.0, 240.0, 4, 4 },
        { "very fast host tempo", 44100.0, 5000.0, 4, 4 },
        { "resolution restored while the old step length holds", 8000.0, 240.0, 4, 1 },
    };
    for (const auto& c : cases)
    {
        RecordingProcessor q;
        q.prepare (c.rate, 8192);
        FakePlayHead h;
        h.info.setBpm (c.bpm);
        q.setPlayHead (&h);
        q.resolution = c.resolution;
        q.tempoChanged = true;
        // The test passes only if all 20 blocks return and the host is still followed. The last
        // case changes the resolution at block 5 while the step length computed for resolution 4
        // stays in place.
        for (int b = 0; b < 20; ++b)
        {
            if (b == 5)
                q.resolution = c.restoredResolution; // as a restored chunk does: no recomputation
            juce::AudioBuffer<float> audio (2, 8192);
            q.block (8192, midiOf ({ { 100, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100) } }), &audio);
            // The position advances by 8192 / rate × bpm / 60 quarter notes per block, for example
            // 4.096 at 8000 Hz and 240 bpm.
            h.info.setPpqPosition (*h.info.getPpqPosition() + 8192 / c.rate * c.bpm / 60.0);
        }
        EXPECT_TRUE (q.hostSynced.load()) << c.what;
    }
}
