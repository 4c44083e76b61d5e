// The grid-event cycle: the main step's automatic drums and the velocity follower.

#include "EngineRig.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <map>
#include <utility>

using rig::describe;
using rig::GridDriver;

namespace
{
    FakeProcessor& configure (FakeProcessor& e, int resolution, double sampleRate = 44100.0, double tempo = 120.0)
    {
        e.hostBlockSize = 0; // bar 0 starts at sample 0
        e.resolution = resolution;
        e.sampleRate = sampleRate;
        e.tempo = tempo;
        e.stepLength = e.computeStepLength();
        e.resetEngine();
        return e;
    }

    using StepHits = std::map<std::pair<int, int>, std::string>;

    // Runs every grid event of `bars` bars; returns what sounded at each
    // whole-step grid point, and checks that nothing sounds anywhere else.
    StepHits walk (FakeProcessor& e, int bars)
    {
        StepHits steps;
        GridDriver d (e);
        for (;;)
        {
            const bool gridPoint = d.gridPointDue();
            const GridPosition at = e.nextPosition;
            if (gridPoint && at.bar >= bars)
                break;

            const size_t before = e.hits.size();
            d.step();
            const std::string struck = describe (e.hits, before);

            if (gridPoint && at.half == 0)
                steps[{ at.bar, at.getPositionIn32nds (e.resolution) }] = struck;
            else
                EXPECT_EQ (struck, "") << "bar " << at.bar << " beat " << at.beat << " step " << at.step << " half " << at.half;
        }
        return steps;
    }
} // namespace

TEST (MainStep, walkOfTwoBarsWithoutNotes)
{
    struct Case
    {
        int resolution;
        double sampleRate;
        std::vector<std::string> bar0, bar1; // one entry per step
    };
    const std::vector<std::string> eighths = { "C104 K104", "C65", "C104 S104", "C65", "C104 K104", "C65", "C104 S104", "C65" };
    const std::vector<std::string> eighthsBar1 = { "C104 K104", "C65", "C104 S104", "C65", "C104 K104", "C65", "C104 S104", "O104" };
    const Case cases[] = {
        { 1, 44100.0, { "C104 K104", "C104 S104", "C104 K104", "C104 S104" }, { "C104 K104", "C104 S104", "C104 K104", "O104 S104" } },
        { 2, 44100.0, eighths, eighthsBar1 },
        { 2, 48000.0, eighths, eighthsBar1 }, // 12000 samples per step: 104 x 0.625
        { 4,
          44100.0,
          { "C104 K104", "C32", "C104", "C32", "C104 S104", "C32", "C104", "C32", "C104 K104", "C32", "C104", "C32", "C104 S104", "C32", "C104", "C32" },
          { "C104 K104", "C32", "C104", "C32", "C104 S104", "C32", "C104", "C32", "C104 K104", "C32", "C104", "C32", "C104 S104", "C32", "C104", "O104" } },
    };

    for (const auto& c : cases)
    {
        FakeProcessor e;
        configure (e, c.resolution, c.sampleRate);
        e.autoKick = true;
        e.autoSnare = true;

        const StepHits steps = walk (e, 2);
        const int stepIn32nds = 8 / c.resolution;
        std::vector<int> expectedPositions;
        for (int bar = 0; bar < 2; ++bar)
        {
            const auto& expected = bar == 0 ? c.bar0 : c.bar1;
            ASSERT_EQ ((int) expected.size(), 4 * c.resolution);
            for (int i = 0; i < (int) expected.size(); ++i)
            {
                const auto found = steps.find ({ bar, i * stepIn32nds });
                ASSERT_NE (found, steps.end());
                EXPECT_EQ (found->second, expected[(size_t) i]) << "resolution " << c.resolution << " rate " << c.sampleRate << " bar " << bar << " position " << i * stepIn32nds;
                expectedPositions.push_back (i * stepIn32nds);
            }
        }
        // The bar-position display: once per step, never on a half-step.
        EXPECT_EQ (e.eventValues (FakeProcessor::Event::gridPosition), expectedPositions) << c.resolution;
    }
}

TEST (MainStep, pendingAnswersSoundFirstAtTheirGridPoint)
{
    struct Case
    {
        int bar, position, piece, velocity;
        const char* expected;
        bool gridPositionSent;
    };
    const Case cases[] = {
        { 0, 2, DrumPiece::kick, 77, "K77", false },        // a half-step plays only pending answers
        { 1, 0, DrumPiece::kick, 77, "K77 C104", true },    // the automatic kick is then silent
        { 1, 8, DrumPiece::snare, 120, "S120 C104", true }, // as is the automatic snare
        { 1, 16, DrumPiece::crash, 90, "X90 C104 K104", true },
    };
    for (const auto& c : cases)
    {
        FakeProcessor e;
        configure (e, 2);
        e.autoKick = true;
        e.autoSnare = true;
        GridDriver d (e);
        d.runToGridPoint (c.bar, c.position);

        e.strikeOrPend (c.piece, c.velocity);
        EXPECT_EQ (e.pendingVelocity[c.piece], c.velocity);
        const size_t hitsBefore = e.hits.size();
        const size_t eventsBefore = e.events.size();
        d.step();

        EXPECT_EQ (describe (e.hits, hitsBefore), c.expected) << c.bar << ":" << c.position;
        EXPECT_EQ (e.pendingVelocity[c.piece], 0);
        EXPECT_EQ (e.events.size() > eventsBefore, c.gridPositionSent) << c.bar << ":" << c.position;
        for (size_t i = hitsBefore; i < e.hits.size(); ++i)
            EXPECT_EQ (e.hits[i].time, e.previousPosition.time); // at the grid point's own time
    }
}

TEST (MainStep, automaticKickAndSnareGiveWayToEarlierHits)
{
    // The piece last struck at `at` (resolution 2); the automatic hit of
    // `silentBeat` is left out, that of the piece's other beat is not.
    struct Case
    {
        int piece, at, silentBeat, otherBeat;
    };
    const Case cases[] = {
        { DrumPiece::kick, 28, 0, 2 },
        { DrumPiece::kick, 12, 2, 0 },
        { DrumPiece::snare, 6, 1, 3 },
        { DrumPiece::snare, 22, 3, 1 },
    };
    for (const auto& c : cases)
    {
        for (int beat : { c.silentBeat, c.otherBeat })
        {
            FakeProcessor e;
            configure (e, 2);
            e.autoKick = true;
            e.autoSnare = true;
            GridDriver d (e);
            d.runToGridPoint (1, 8 * beat);
            e.lastHit[c.piece] = rig::gridPoint (0, c.at, 2); // any bar counts

            const size_t before = e.hits.size();
            d.step();
            const bool struck = describe (e.hits, before).find (rig::pieceLetter (c.piece)) != std::string::npos;
            EXPECT_EQ (struck, beat != c.silentBeat) << "piece " << c.piece << " at " << c.at << " beat " << beat;
        }
    }
}

TEST (MainStep, unfinishedFillEndsOnTheNextDownbeat)
{
    struct Case
    {
        bool autoKick;
        const char* secondBeat; // bar 1, during the fill
        const char* downbeat;   // bar 2, where the fill ends
    };
    const Case cases[] = {
        { true, "C104 K104", "C104 K104 R104" },
        { false, "C104 S104", "C104 R104" },
    };
    for (const auto& c : cases)
    {
        FakeProcessor e;
        configure (e, 2);
        e.autoKick = c.autoKick;
        e.autoSnare = true;
        GridDriver d (e);
        d.runToGridPoint (1, 4);
        e.fillState = 2;
        e.fillBar = 1;
        e.fillPosition = 4;
        e.lastNotePosition = rig::gridPoint (1, 4, 2); // a note in bar 1: no silence marking in bar 2
        e.events.clear();

        const StepHits steps = walk (e, 4);

        EXPECT_EQ (steps.at ({ 1, 8 }), c.secondBeat);
        EXPECT_EQ (steps.at ({ 1, 24 }), c.secondBeat);
        EXPECT_EQ (steps.at ({ 2, 0 }), c.downbeat);
        EXPECT_EQ (e.fillState, 0);
        // Steps left to the bar's end from position 4 on; 0 when the fill ends.
        EXPECT_EQ (e.eventValues (FakeProcessor::Event::fillCountdown), (std::vector<int> { 7, 6, 5, 4, 3, 2, 1, 0 }));
        EXPECT_EQ (e.idleBar, 2);
        EXPECT_EQ (steps.at ({ 3, 28 }), "O104"); // the bar after the idle bar ends open
        EXPECT_EQ (steps.at ({ 2, 28 }), "C65");
    }
}

TEST (MainStep, silenceBringsTheOpenHiHatEveryOtherBarAndNeverTheRide)
{
    FakeProcessor e;
    configure (e, 2);
    const StepHits steps = walk (e, 8);

    std::vector<std::pair<int, int>> open;
    for (const auto& [where, struck] : steps)
    {
        EXPECT_EQ (struck.find ('R'), std::string::npos) << where.first << ":" << where.second;
        if (struck.find ('O') != std::string::npos)
            open.push_back (where);
    }
    EXPECT_EQ (open, (std::vector<std::pair<int, int>> { { 1, 28 }, { 3, 28 }, { 5, 28 }, { 7, 28 } }));
    EXPECT_EQ (e.idleBar, 6);
}

// At a beat start, the bar becomes the idle bar when no player note came in
// the previous bar or since, it lies after the idle bar, and an even number
// of bars on.
TEST (MainStep, silenceMarkingNeedsAWholeBarWithoutNotes)
{
    struct Case
    {
        int noteBar, notePosition; // the latest player note
        int bar, position;         // the beat start
        int idleBarBefore, idleBarAfter;
    };
    const Case cases[] = {
        { 0, 28, 2, 0, 0, 2 }, // bar 1 silent
        { 1, 0, 2, 0, 0, 0 },  // a note in the bar just before
        { 1, 28, 2, 0, 0, 0 }, // at its very end
        { 1, 28, 2, 8, 0, 0 }, // nor at a later beat of the bar
        { 1, 28, 3, 0, 0, 0 }, // an odd number of bars on
        { 1, 28, 4, 0, 0, 4 }, // bar 3 silent
        { 3, 4, 4, 16, 0, 0 },
        { 4, 4, 6, 0, 2, 6 }, // from a later idle bar
        { 5, 4, 6, 0, 2, 2 },
        { -1, 0, 2, 0, 4, 4 }, // a bar before the idle bar
    };
    for (const auto& c : cases)
    {
        FakeProcessor e;
        configure (e, 2);
        GridDriver d (e);
        d.runToGridPoint (c.bar, c.position);
        e.idleBar = c.idleBarBefore;
        e.lastNotePosition = c.noteBar < 0 ? GridPosition { -1, 0, 0, 0, 0 } : rig::gridPoint (c.noteBar, c.notePosition, 2);

        d.step();
        EXPECT_EQ (e.idleBar, c.idleBarAfter) << "note at " << c.noteBar << ":" << c.notePosition << ", beat start " << c.bar << ":" << c.position << ", idle bar " << c.idleBarBefore;
    }
}

TEST (MainStep, idleBarDownbeatPlaysTheRide)
{
    FakeProcessor e;
    configure (e, 2);
    GridDriver d (e);
    d.runToGridPoint (3, 0);
    e.idleBar = 3;
    const size_t before = e.hits.size();
    d.step();
    EXPECT_EQ (describe (e.hits, before), "R104");
}

TEST (MainStep, crashInTheMiddleOfThePreviousBeatSilencesTheClosedHiHat)
{
    struct Case
    {
        int resolution, crashPiece, crashBar, crashAt, bar, at;
        bool silenced;
    };
    const Case cases[] = {
        { 2, DrumPiece::crash, 1, 4, 1, 8, true },
        { 2, DrumPiece::crash2, 0, 28, 1, 0, true },
        { 2, DrumPiece::crash, 1, 2, 1, 8, false },  // a half-step
        { 2, DrumPiece::crash, 1, 4, 1, 16, false }, // two beats on
        { 2, DrumPiece::crash, 0, 4, 1, 8, false },  // a bar earlier
        { 1, DrumPiece::crash, 1, 4, 1, 8, true },   // the half-step is the middle at resolution 1
        { 4, DrumPiece::crash, 1, 4, 1, 8, true },
        { 4, DrumPiece::crash, 1, 2, 1, 8, false },
    };
    for (const auto& c : cases)
    {
        FakeProcessor e;
        configure (e, c.resolution);
        GridDriver d (e);
        d.runToGridPoint (c.bar, c.at);
        e.lastHit[c.crashPiece] = rig::gridPoint (c.crashBar, c.crashAt, c.resolution);

        const size_t before = e.hits.size();
        d.step();
        EXPECT_EQ (describe (e.hits, before).find ('C') == std::string::npos, c.silenced)
            << "resolution " << c.resolution << " crash " << c.crashBar << ":" << c.crashAt << " at " << c.bar << ":" << c.at;
    }
}

TEST (MainStep, resolutionChosenWhileRunningAppliesAtTheNextBeatStart)
{
    FakeProcessor e;
    configure (e, 1);
    GridDriver d (e);
    d.runToGridPoint (1, 20); // the half-step after beat 2
    e.pendingResolution = 2;
    d.step();
    EXPECT_TRUE (e.appliedResolutions.empty());

    d.runToGridPoint (1, 24);
    const int beatTime = e.nextPosition.time;
    const size_t before = e.hits.size();
    d.step();

    EXPECT_EQ (describe (e.hits, before), "O104"); // the last step of the bar at resolution 1
    EXPECT_EQ (e.appliedResolutions, std::vector<int> { 2 });
    EXPECT_EQ (e.eventValues (FakeProcessor::Event::resolutionChanged).size(), 1u);
    EXPECT_EQ (e.nextPosition, (GridPosition { 1, 3, 0, 1, beatTime + 5512 })); // the new half-step
}

TEST (MainStep, velocityFollower)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case
    {
        int resolution;
        double tempo;
        int history[4];
        int events, expected;
    };
    const Case cases[] = {
        { 2, 120.0, { 70, 90, 90, 90 }, 1, 87 },
        { 2, 120.0, { 70, 90, 90, 90 }, 12, 87 }, // 3 down, 3 up
        { 2, 120.0, { 70, 70, 70, 70 }, 5, 75 },
        { 2, 120.0, { 70, 70, 70, 70 }, 12, 70 },
        { 2, 120.0, { 100, 100, 100, 110 }, 1, 93 },
        { 2, 120.0, { 90, 90, 95, 92 }, 1, 92 }, // up to the fourth newest, not the third
        { 1, 120.0, { 70, 70, 70, 70 }, 1, 84 },
        { 4, 120.0, { 70, 70, 70, 70 }, 1, 89 },
        { 4, 200.0, { 70, 70, 70, 70 }, 8, 90 }, // m = 0
        { 2, nan, { 70, 70, 70, 70 }, 8, 90 },
        { 2, inf, { 70, 70, 70, 70 }, 8, 90 },
        { 2, -120.0, { 70, 110, 110, 110 }, 8, 90 },
        { 2, 0.0, { 70, 70, 70, 70 }, 1, 70 }, // no limit: straight to the history
    };
    for (const auto& c : cases)
    {
        FakeProcessor e;
        configure (e, c.resolution);
        e.tempo = c.tempo;
        std::copy (std::begin (c.history), std::end (c.history), std::begin (e.velocityHistory));
        for (int i = 0; i < c.events; ++i)
            e.processGridEvent();
        EXPECT_EQ (e.velocityAverage, c.expected) << "resolution " << c.resolution << " tempo " << c.tempo << " events " << c.events;
    }
}
