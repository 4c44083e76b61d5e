// The engine's grid arithmetic and small operations.

#include "FakeProcessor.h"

#include <gtest/gtest.h>

namespace
{
    // Fields in GridPosition order: bar, beat, step, half, then time, which defaults to 0.
    GridPosition pos (int bar, int beat, int step, int half, int time = 0)
    {
        return { bar, beat, step, half, time };
    }
} // namespace

// The cases show bar outranking beat, beat outranking step and step outranking half. Positions
// that differ only in time are not after each other, and bar -1 lies before bar 0.
TEST (GridPosition, isAfterComparesBarBeatStepHalfAndIgnoresTime)
{
    struct Case
    {
        GridPosition a, b;
        bool after;
    };
    const Case cases[] = {
        { pos (1, 0, 0, 0), pos (0, 3, 3, 1), true },
        { pos (0, 3, 3, 1), pos (1, 0, 0, 0), false },
        { pos (0, 2, 0, 0), pos (0, 1, 1, 1), true },
        { pos (0, 1, 1, 0), pos (0, 1, 0, 1), true },
        { pos (0, 1, 1, 1), pos (0, 1, 1, 0), true },
        { pos (0, 1, 1, 1, 5), pos (0, 1, 1, 1, 999), false }, // equal apart from time
        { pos (0, 0, 0, 0), pos (-1, 0, 0, 0), true },
    };
    for (const auto& c : cases)
        EXPECT_EQ (c.a.isAfter (c.b), c.after) << c.a.bar << c.a.beat << c.a.step << c.a.half;
}

// Every case fits beat × 8 + step × (8 / resolution) + half × (4 / resolution); for example, (3,
// 3, 1) at resolution 4 gives 24 + 6 + 1 = 31.
TEST (GridPosition, positionIn32nds)
{
    struct Case
    {
        GridPosition p;
        int resolution, expected;
    };
    const Case cases[] = {
        { pos (0, 3, 3, 1), 4, 31 },
        { pos (0, 1, 0, 1), 1, 12 },
        { pos (0, 0, 0, 0), 1, 0 },
        { pos (0, 2, 0, 0), 1, 16 },
        { pos (0, 2, 0, 1), 1, 20 },
        { pos (0, 0, 1, 0), 2, 4 },
        { pos (0, 3, 1, 1), 2, 30 },
        { pos (0, 0, 1, 0), 4, 2 },
        { pos (0, 0, 0, 1), 4, 1 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (c.p.getPositionIn32nds (c.resolution), c.expected);
}

// At each resolution, the last half-step of beat 3 rolls over to bar 1 at zero. Time moves on by
// half a step, 1000 / 2 = 500.
TEST (Engine, advancePositionWrapsIntoTheNextBar)
{
    for (int resolution : { 1, 2, 4 })
    {
        FakeProcessor e;
        e.resolution = resolution;
        e.stepLength = 1000.0;
        GridPosition p = pos (0, 3, resolution - 1, 1, 0);
        e.advancePosition (p);
        EXPECT_EQ (p, pos (1, 0, 0, 0, 500)) << resolution;
    }
}

// Each half-step adds stepLength / 2 and then truncates. The first advance gives 5512.75 → 5512,
// and the second 5512 + 5512.75 = 11024.75 → 11024, one sample short of the exact 11025.
TEST (Engine, advancePositionTruncatesEveryHalfStep)
{
    FakeProcessor e;
    e.stepLength = 11025.5;
    GridPosition p = pos (0, 0, 0, 0, 0);
    e.advancePosition (p);
    EXPECT_EQ (p, pos (0, 0, 0, 1, 5512));
    e.advancePosition (p);
    EXPECT_EQ (p, pos (0, 0, 1, 0, 11024));
}

// With an enormous step the result depends on ms (4620 at 100, 4752 at 103). With 11025-sample
// steps it is 11025 / 6 − 88 = 1749.5 at either ms. At 500-sample steps the expected value is
// negative and is not clamped.
TEST (Engine, windowLength)
{
    struct Case
    {
        double sampleRate, stepLength;
        int ms;
        double expected;
    };
    const Case cases[] = {
        { 44100.0, 1.0e9, 100, 4620.0 },
        { 44100.0, 1.0e9, 103, 4752.0 },
        { 44100.0, 11025.0, 100, 1749.5 },
        { 44100.0, 11025.0, 103, 1749.5 },
        { 44100.0, 500.0, 100, 500.0 / 6.0 - 88.0 }, // negative below 12 ms steps
    };
    for (const auto& c : cases)
    {
        FakeProcessor e;
        e.sampleRate = c.sampleRate;
        e.stepLength = c.stepLength;
        EXPECT_DOUBLE_EQ (e.getWindowLength (c.ms), c.expected);
    }
}

// The time of the next grid event, for each of the four states of the cycle.
// A step of 500 samples at 44.1 kHz gives a negative window (w = 500 / 6 - 88):
// the grid point then comes 0.9 |w| late instead of on time.
TEST (Engine, nextGridEventTimeFollowsTheCycle)
{
    struct Case
    {
        const char* what;
        double stepLength;
        bool windowOpen, gridPointPassed;
        int previousHalf;
        int expected;
    };
    // Previous grid point at 1000, the next one at 12025; with steps of 11025
    // samples, w = 11025 / 6 - 88 = 1749.5. Times are truncated.
    const Case cases[] = {
        { "window opening: w before the grid point", 11025.0, false, false, 0, 10275 },
        { "the grid point itself", 11025.0, true, false, 0, 12025 },
        { "window closing after a step", 11025.0, true, true, 0, 2749 },
        { "window closing after a half-step: a sixth of a step plus w", 11025.0, true, true, 1, 4587 },
        { "midpoint after a step", 11025.0, false, true, 0, 6512 },
        { "midpoint after a half-step: a twelfth of a step later", 11025.0, false, true, 1, 7431 },
        { "the grid point with a negative window (w = -4.67)", 500.0, true, false, 0, 12029 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        FakeProcessor e;
        e.sampleRate = 44100.0;
        e.stepLength = c.stepLength;
        e.windowOpen = c.windowOpen;
        e.gridPointPassed = c.gridPointPassed;
        // previousHalf marks the previous grid point as a half-step, which shifts the closing and
        // midpoint times.
        e.previousPosition = pos (0, 0, 0, c.previousHalf, 1000);
        e.nextPosition = pos (0, 0, 1, 0, 12025);
        EXPECT_EQ (e.getNextGridEventTime(), c.expected);
    }
}

// Each case is checked in both argument orders, so the result must not depend on order. Where one
// value is 50 or 60 and the other much larger, the smaller comes back unchanged.
TEST (Engine, combineThresholds)
{
    struct Case
    {
        double a, b;
        int expected;
    };
    const Case cases[] = {
        { 103, 100, 88 },
        { 90, 90, 71 },
        { 50, 120, 50 },
        { 127, 127, 126 },
        { 128, 60, 60 },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (Vorlek::combineThresholds (c.a, c.b), c.expected) << c.a << " " << c.b;
        EXPECT_EQ (Vorlek::combineThresholds (c.b, c.a), c.expected) << c.b << " " << c.a;
    }
}

// Before the reset, velocityAverage is 64; resetting sets 90 and fills the history with it. The
// first grid point is placed one host block in (time 256). lastHit and lastNotePosition go to bar
// -1, so every real position compares as after them.
TEST (Engine, resetEngineRestartsGridAndPlayerModelButKeepsFillHistory)
{
    FakeProcessor e;
    EXPECT_EQ (e.velocityAverage, 64);
    e.hostBlockSize = 256;
    e.velocityAverage = 40;
    e.fillState = 2;
    e.fillBar = 7;
    e.secondCrashNext = true;
    e.pendingVelocity[DrumPiece::kick] = 99;
    e.windowOpen = false;
    e.gridPointPassed = true;
    e.stepLength = 1234.0;

    e.resetEngine();

    EXPECT_EQ (e.velocityAverage, 90);
    EXPECT_EQ (e.fillState, 0);
    EXPECT_EQ (e.idleBar, 0);
    EXPECT_EQ (e.fillBar, 7);
    EXPECT_TRUE (e.secondCrashNext);
    EXPECT_EQ (e.stepLength, 1234.0);
    EXPECT_EQ (e.pendingVelocity[DrumPiece::kick], 0);
    EXPECT_EQ (e.nextPosition, pos (0, 0, 0, 0, 256));
    EXPECT_EQ (e.currentPosition, pos (0, 0, 0, 0, 0));
    EXPECT_EQ (e.previousPosition, pos (0, 0, 0, 0, 0));
    EXPECT_EQ (e.lastNotePosition, pos (-1, 0, 0, 0, 0));
    for (const auto& h : e.lastHit)
        EXPECT_EQ (h, pos (-1, 0, 0, 0, 0));
    for (int v : e.velocityHistory)
        EXPECT_EQ (v, 90);
    EXPECT_TRUE (e.windowOpen);
    EXPECT_FALSE (e.gridPointPassed);
}

// After a reset gridPointPassed is false, so strikes are only held as pending, keeping the loudest
// (100). Once the grid point has passed, the first strike plays and records lastHit; a later,
// louder one at the same point is dropped.
TEST (Engine, strikeOrPendPlaysOncePerGridPointOrKeepsTheLouderPending)
{
    FakeProcessor e;
    e.resetEngine();

    e.strikeOrPend (DrumPiece::kick, 80);
    e.strikeOrPend (DrumPiece::kick, 100);
    e.strikeOrPend (DrumPiece::kick, 90);
    EXPECT_TRUE (e.hits.empty());
    EXPECT_EQ (e.pendingVelocity[DrumPiece::kick], 100);

    e.gridPointPassed = true;
    e.currentPosition = pos (0, 1, 0, 0);
    e.strikeOrPend (DrumPiece::snare, 70);
    e.strikeOrPend (DrumPiece::snare, 120);
    ASSERT_EQ (e.hits.size(), 1u);
    EXPECT_EQ (e.hits[0].piece, DrumPiece::snare);
    EXPECT_EQ (e.hits[0].velocity, 70);
    EXPECT_EQ (e.lastHit[DrumPiece::snare], e.currentPosition);
}

// The open hi-hat struck first keeps the closed hi-hat silent at the same grid point.
TEST (Engine, openHiHatSilencesTheClosedHiHatAtTheSameGridPoint)
{
    FakeProcessor e;
    e.resetEngine();
    e.gridPointPassed = true;
    e.currentPosition = pos (1, 3, 1, 0);
    e.strikeOrPend (DrumPiece::openHiHat, 100);
    e.strikeOrPend (DrumPiece::closedHiHat, 100);
    ASSERT_EQ (e.hits.size(), 1u);
    EXPECT_EQ (e.hits[0].piece, DrumPiece::openHiHat);
}

// On a fresh engine both records are at bar -1, so bar -1 comes back. A later crash wins, and on
// equal positions crash2's record is returned, time included.
TEST (Engine, lastCrashPrefersCrashOnlyWhenLater)
{
    FakeProcessor e;
    e.resetEngine();
    EXPECT_EQ (e.getLastCrash(), pos (-1, 0, 0, 0, 0));

    e.lastHit[DrumPiece::crash] = pos (2, 1, 0, 0, 11);
    e.lastHit[DrumPiece::crash2] = pos (2, 0, 0, 0, 22);
    EXPECT_EQ (e.getLastCrash(), pos (2, 1, 0, 0, 11));

    e.lastHit[DrumPiece::crash2] = pos (2, 1, 0, 0, 33); // equal: crash2's record
    EXPECT_EQ (e.getLastCrash(), pos (2, 1, 0, 0, 33));
}

// The loop compares fillBar with every value from -1 to 998, so it passes only if resetEngine puts
// fillBar outside that range.
TEST (Engine, firstFillBarNeverMatchesThePreviousBar)
{
    FakeProcessor e;
    e.resetEngine();
    for (int bar = 0; bar < 1000; ++bar)
        EXPECT_NE (e.fillBar, bar - 1);
}
