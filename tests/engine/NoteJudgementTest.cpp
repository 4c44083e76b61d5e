// Note judgement: thresholds, the accent test, the fill start, fill tracking,
// the player model and the timing lights.

#include "EngineRig.h"

#include <gtest/gtest.h>

using rig::configure;
using rig::describe;
using rig::placeAt;
using Event = FakeProcessor::Event;

namespace
{
    // Collects the values of every sensitivityFlash event the fake processor has recorded, in the
    // order they were raised.
    std::vector<int> flashes (const FakeProcessor& e)
    {
        return e.eventValues (Event::sensitivityFlash);
    }
} // namespace

// At the defaults, each velocity threshold here is the midpoint of the level and 128: (103 + 128)
// / 2 = 115.5 and (53 + 128) / 2 = 90.5. The combined accent threshold is an integer below both
// separate thresholds, for example 112 against 115.5 and 119.
TEST (NoteJudgement, thresholdsAtTheDefaultsAndAtZeroSensitivity)
{
    FakeProcessor e;
    configure (e, 2);

    EXPECT_DOUBLE_EQ (e.velocityThreshold (103), 115.5);
    EXPECT_DOUBLE_EQ (e.velocityThreshold (83), 105.5);
    EXPECT_DOUBLE_EQ (e.velocityThreshold (53), 90.5);
    EXPECT_DOUBLE_EQ (e.dynamicThreshold (20), 119.0);
    EXPECT_DOUBLE_EQ (e.dynamicThreshold (10), 114.0);
    EXPECT_EQ (e.accentThreshold (103, 20), 112);
    EXPECT_EQ (e.accentThreshold (83, 20), 105);
    EXPECT_EQ (e.accentThreshold (53, 10), 90);

    // With both sensitivities at zero, every threshold becomes 128, one above the top MIDI
    // velocity, so the strict test below can never pass.
    e.velocitySensitivity = 0.0;
    e.dynamicSensitivity = 0.0;
    for (int level : { 103, 83, 53 })
        EXPECT_DOUBLE_EQ (e.velocityThreshold (level), 128.0);
    for (int margin : { 20, 10 })
        EXPECT_DOUBLE_EQ (e.dynamicThreshold (margin), 128.0);
    EXPECT_EQ (e.accentThreshold (103, 20), 128);
    EXPECT_EQ (e.accentThreshold (53, 10), 128);
}

// Flash value 0 marks the velocity threshold, 1 the dynamic threshold and 2 a note that passed
// only the combined one. With level 103 and margin 20, 113 beats only 112 and gives {2}; 116 beats
// 115.5 but not 119 and gives {0}; 120 beats both and gives {0, 1}.
TEST (NoteJudgement, accentTestIsStrictAndFlashesWhatFired)
{
    struct Case
    {
        double vs, ds;
        int velocity, level, margin;
        bool accent;
        std::vector<int> flashes;
    };
    const Case cases[] = {
        { 0.5, 0.5, 112, 103, 20, false, {} }, // equal to the combined threshold
        { 0.5, 0.5, 113, 103, 20, true, { 2 } },
        { 0.5, 0.5, 116, 103, 20, true, { 0 } },
        { 0.5, 0.5, 120, 103, 20, true, { 0, 1 } },
        { 0.0, 0.5, 120, 103, 20, true, { 1 } },
        { 0.5, 0.5, 90, 53, 10, false, {} },
        { 0.5, 0.5, 91, 53, 10, true, { 0 } },
        { 0.0, 0.0, 127, 103, 20, false, {} },
        { 0.0, 0.0, 127, 53, 10, false, {} },
    };
    // Each case gets a new processor, so flashes from earlier cases do not appear in its event
    // list.
    for (const auto& c : cases)
    {
        FakeProcessor e;
        configure (e, 2);
        e.velocitySensitivity = c.vs;
        e.dynamicSensitivity = c.ds;
        EXPECT_EQ (e.isAccent (c.velocity, c.level, c.margin), c.accent) << c.velocity << " (" << c.level << ", " << c.margin << ") vs " << c.vs;
        EXPECT_EQ (flashes (e), c.flashes) << c.velocity << " (" << c.level << ", " << c.margin << ") vs " << c.vs;
    }
}

// A note outside every window is judged only for its light: late if the grid point has passed,
// early otherwise. No hit is played, and the last note position, the history (90 is its starting
// value), the fill and the pending velocities all stay as they were.
TEST (NoteJudgement, noteOutsideEveryWindowOnlyLightsUp)
{
    for (bool passed : { false, true })
    {
        FakeProcessor e;
        configure (e, 2);
        placeAt (e, 1, 8, passed);
        e.windowOpen = false;
        // A running fill with tracking on, so that any change to the fill state by the stray note
        // would show.
        e.fillState = 2;
        e.fillTracking = 1;
        e.fillTrackDivisor = -1;
        e.fillTrackTime = 5;
        e.fillVelocity = 112;
        const GridPosition lastNote = e.lastNotePosition;

        // The loudest velocity, which would count as an accent if the note were inside a window.
        e.processNoteOn (127, 1000);

        EXPECT_TRUE (e.hits.empty());
        EXPECT_EQ (e.events, (std::vector<Event> { { Event::timingLight, passed ? LightCode::outsideLate : LightCode::outsideEarly } }));
        EXPECT_EQ (e.lastNotePosition, lastNote);
        EXPECT_EQ (e.velocityHistory[0], 90);
        EXPECT_EQ (e.fillState, 2);
        EXPECT_EQ (e.fillTrackTime, 5);
        EXPECT_EQ (e.fillTrackDivisor, -1);
        EXPECT_EQ (e.fillVelocity, 112);
        for (int v : e.pendingVelocity)
            EXPECT_EQ (v, 0);
    }
}

// A fill starts only above the accent threshold and only in a bar after idleBar while no fill
// runs. It also needs a kick already in the bar, or a crash in this bar after its first grid
// point. The crash adds 10: at zero sensitivity the threshold is 128, so 119 + 10 = 129 starts a
// fill and 118 + 10 = 128 does not.
TEST (NoteJudgement, fillStartGate)
{
    // Resolution 4: positions are the 32nds themselves. The note lies after
    // its grid point in bar 1.
    constexpr int none = -1;
    struct Case
    {
        int position, velocity;
        bool kickInBar;
        int crashBar, crashAt; // latest crash, none for no crash
        int idleBar;
        bool fillRunning;
        double sensitivity;
        bool starts;
    };
    // At velocity 127, positions 4, 5, 14, 20 and 30 can start a fill; positions 0, 6, 12, 22 and
    // 28 cannot.
    const Case cases[] = {
        { 0, 127, true, none, 0, 0, false, 0.5, false },
        { 6, 127, true, none, 0, 0, false, 0.5, false },
        { 12, 127, true, none, 0, 0, false, 0.5, false },
        { 22, 127, true, none, 0, 0, false, 0.5, false },
        { 28, 127, true, none, 0, 0, false, 0.5, false },
        { 4, 127, true, none, 0, 0, false, 0.5, true },
        { 5, 127, true, none, 0, 0, false, 0.5, true },
        { 14, 127, true, none, 0, 0, false, 0.5, true },
        { 20, 113, true, none, 0, 0, false, 0.5, true },
        { 30, 127, true, none, 0, 0, false, 0.5, true },
        { 4, 112, true, none, 0, 0, false, 0.5, false },  // not above the threshold
        { 4, 127, false, none, 0, 0, false, 0.5, false }, // loud, but no kick in the bar yet
        { 4, 112, false, none, 0, 0, false, 0.5, false },
        { 4, 111, false, none, 0, 0, false, 0.5, false },
        { 4, 111, false, 1, 2, 0, false, 0.5, true },    // crash bonus lifts it to 121
        { 4, 111, false, 1, 0, 0, false, 0.5, false },   // a crash on the bar's first grid point
        { 4, 111, false, 0, 30, 0, false, 0.5, false },  // a crash in the previous bar
        { 4, 127, true, none, 0, 1, false, 0.5, false }, // bar not after the idle bar
        { 4, 127, true, none, 0, 0, true, 0.5, false },  // a fill runs
        { 4, 127, true, none, 0, 0, false, 0.0, false }, // every threshold 128
        { 4, 119, false, 1, 2, 0, false, 0.0, true },
        { 4, 118, false, 1, 2, 0, false, 0.0, false },
    };
    for (const auto& c : cases)
    {
        FakeProcessor e;
        configure (e, 4);
        e.velocitySensitivity = c.sensitivity;
        e.dynamicSensitivity = c.sensitivity;
        e.idleBar = c.idleBar;
        // Records a kick in bar 1, which the gate needs unless a crash bonus applies.
        if (c.kickInBar)
            e.lastHit[DrumPiece::kick] = { 1, 0, 0, 0, 0 };
        if (c.crashBar != none)
            e.lastHit[DrumPiece::crash2] = rig::gridPoint (c.crashBar, c.crashAt, 4);
        // A fill already running from bar 0, position 16, so the check below fails unless the note
        // starts a new fill.
        if (c.fillRunning)
        {
            e.fillState = 2;
            e.fillBar = 0;
            e.fillPosition = 16;
        }
        placeAt (e, 1, c.position, true);

        e.processNoteOn (c.velocity, 777);

        const bool started = e.fillState == 2 && e.fillBar == 1 && e.fillPosition == c.position;
        EXPECT_EQ (started, c.starts) << "position " << c.position << " velocity " << c.velocity << " crash " << c.crashBar << ":" << c.crashAt;
    }
}

// Starting a fill turns tracking on and sets the track time to the note's time. fillVelocity is
// the larger of the threshold (112) and the note's velocity, so 120 keeps 120 and 111 gives 112. A
// start on a step leaves the divisor undecided (-1) and adds a kick; a start on a half-step sets
// divisor 2 and plays only the hi-hat.
TEST (NoteJudgement, fillStartRecordsTheFillAndAnswersAsAFillNote)
{
    struct Case
    {
        int position, velocity;
        bool crashBonus;
        int divisor, fillVelocity;
        const char* answer;
    };
    const Case cases[] = {
        { 4, 120, false, -1, 120, "H119 K119" }, // on a step: undecided, a kick added
        { 5, 120, false, 2, 120, "H119" },       // on a half-step: half-step pulse at once
        { 4, 111, true, -1, 112, "H114 K114" },  // started by the crash bonus: the note's own velocity answers
    };
    for (const auto& c : cases)
    {
        FakeProcessor e;
        configure (e, 4);
        e.lastHit[DrumPiece::kick] = { 1, 0, 0, 0, 0 };
        if (c.crashBonus)
            e.lastHit[DrumPiece::crash] = { 1, 0, 1, 0, 0 };
        placeAt (e, 1, c.position, true);

        e.processNoteOn (c.velocity, 4321);

        EXPECT_EQ (e.fillState, 2);
        EXPECT_EQ (e.fillBar, 1);
        EXPECT_EQ (e.fillPosition, c.position);
        EXPECT_EQ (e.fillTracking, 1);
        EXPECT_EQ (e.fillTrackTime, 4321);
        EXPECT_EQ (e.fillTrackDivisor, c.divisor);
        EXPECT_EQ (e.fillVelocity, c.fillVelocity); // the threshold, raised by a louder starting note
        EXPECT_EQ (describe (e.hits), c.answer) << c.position;
    }
}

// The gap in positions times the resolution picks the pulse: 4 gives divisor 2 and 8 gives divisor
// 1, while 12 stops tracking. At resolution 2, 4 to 6 is 2 × 2 = 4; at resolution 1, 8 to 20 is 12
// × 1 = 12. A note at the same or an earlier position decides nothing.
TEST (NoteJudgement, fillTrackingDecidesItsPulseFromTheSecondNote)
{
    struct Case
    {
        int resolution, start, next;
        int divisor, tracking;
    };
    const Case cases[] = {
        { 2, 4, 6, 2, 1 },
        { 2, 4, 8, 1, 1 },
        { 2, 4, 10, -1, 0 },
        { 2, 4, 4, -1, 1 }, // same position: nothing decided
        { 2, 4, 2, -1, 1 }, // earlier position (the next bar): nothing decided
        { 4, 2, 3, 2, 1 },
        { 4, 2, 4, 1, 1 },
        { 4, 2, 5, -1, 0 },
        { 1, 8, 12, 2, 1 },
        { 1, 8, 16, 1, 1 },
        { 1, 8, 20, -1, 0 },
    };
    for (const auto& c : cases)
    {
        FakeProcessor e;
        configure (e, c.resolution);
        e.fillState = 2;
        e.fillBar = 1;
        e.fillPosition = c.start;
        e.fillVelocity = 112;
        e.fillTracking = 1;
        e.fillTrackDivisor = -1;
        e.fillTrackTime = 0;
        // A position before the fill's start is put in the next bar, so that it still comes later
        // in time.
        placeAt (e, c.next > c.start ? 1 : 2, c.next, true);

        e.processNoteOn (100, 10); // well within 25 ms of the fill's first note

        EXPECT_EQ (e.fillTrackDivisor, c.divisor) << c.resolution << ": " << c.start << " -> " << c.next;
        EXPECT_EQ (e.fillTracking, c.tracking) << c.resolution << ": " << c.start << " -> " << c.next;
        // The track time moves to the note's time only when a divisor was decided.
        EXPECT_EQ (e.fillTrackTime, c.divisor > 0 ? 10 : 0);
    }
}

// A tracked note stays within 1100 samples either of the previous note or of a pulse. With divisor
// 2 the pulse is half a step, 5512.5 samples, so 4413 to 6612 is kept. With divisor 1 it is a full
// step, 11025, so 9925 to 12125 is kept.
TEST (NoteJudgement, trackedNotesMustKeepThePulseWithin25Milliseconds)
{
    // 120 BPM, resolution 2, 44100 Hz: a step is 11025 samples, 25 ms is 1100.
    struct Case
    {
        int divisor, interval, tracking;
    };
    const Case cases[] = {
        { 2, 1100, 1 }, // close to the previous note: always kept
        { 2, 1101, 0 },
        { 2, 4412, 0 }, // 1100.5 from half a step
        { 2, 4413, 1 },
        { 2, 6612, 1 },
        { 2, 6613, 0 },
        { 1, 9924, 0 },
        { 1, 9925, 1 },
        { 1, 12125, 1 },
        { 1, 12126, 0 },
    };
    for (const auto& c : cases)
    {
        FakeProcessor e;
        configure (e, 2);
        e.fillState = 2;
        e.fillBar = 1;
        e.fillPosition = 4;
        e.fillVelocity = 112;
        e.fillTracking = 1;
        e.fillTrackDivisor = c.divisor;
        e.fillTrackTime = 1000;
        // Bar 1, position 8, after the fill's start at position 4, so the note is judged as a
        // tracked fill note.
        placeAt (e, 1, 8, true);

        e.processNoteOn (100, 1000 + c.interval);

        EXPECT_EQ (e.fillTracking, c.tracking) << "divisor " << c.divisor << " interval " << c.interval;
        EXPECT_EQ (e.fillTrackTime, 1000 + c.interval); // the new reference in every case
    }
}

// Slot 0 of the history holds the loudest note of its grid point: 70 is replaced by 100, and a
// later 80 leaves 100. A new grid point shifts the history once, so 50 enters and 60 then replaces
// it. Each note also raises a timing light: early before its grid point passes and late after.
TEST (NoteJudgement, historyShiftsOncePerGridPointAndLightsTellEarlyOrLate)
{
    FakeProcessor e;
    configure (e, 2);

    placeAt (e, 0, 0, false); // the first note after a reset is always new
    e.processNoteOn (70, 0);
    e.processNoteOn (100, 1);
    EXPECT_EQ (e.lastNotePosition, rig::gridPoint (0, 0, 2));
    // The same grid point, now passed: the next note lights as late and causes no shift.
    e.gridPointPassed = true;
    e.processNoteOn (80, 2);
    EXPECT_EQ ((std::vector<int> (std::begin (e.velocityHistory), std::end (e.velocityHistory))), (std::vector<int> { 100, 90, 90, 90 }));

    placeAt (e, 0, 2, false);
    e.processNoteOn (50, 3);
    placeAt (e, 0, 2, true);
    e.processNoteOn (60, 4);
    EXPECT_EQ ((std::vector<int> (std::begin (e.velocityHistory), std::end (e.velocityHistory))), (std::vector<int> { 60, 100, 90, 90 }));
    EXPECT_EQ (e.lastNotePosition, rig::gridPoint (0, 2, 2));

    EXPECT_EQ (e.eventValues (Event::timingLight),
               (std::vector<int> { LightCode::stepEarly, LightCode::stepEarly, LightCode::stepLate, LightCode::halfStepEarly, LightCode::halfStepLate }));
}

// Velocities far outside 0 to 127, with a huge sensitivity, still produce hits inside the MIDI
// range and history entries from 1 to 127.
TEST (NoteJudgement, outOfRangeInputStaysQuiet)
{
    FakeProcessor e;
    configure (e, 2);
    placeAt (e, 1, 12, true);        // kick, then an accent crash against the threshold
    e.velocitySensitivity = 1.0e300; // thresholds far outside the velocity scale
    e.processNoteOn (300, 0);        // a velocity byte out of range
    e.processNoteOn (-5, 0);
    ASSERT_FALSE (e.hits.empty()); // the kick and the crashes
    for (const auto& h : e.hits)
    {
        EXPECT_GE (h.velocity, 0);
        EXPECT_LE (h.velocity, 127);
    }
    // The history never takes a zero or negative value, even from a velocity of -5.
    for (int v : e.velocityHistory)
    {
        EXPECT_GE (v, 1);
        EXPECT_LE (v, 127);
    }
}
