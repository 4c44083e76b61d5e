// Answers by bar position, accent crashes, fill pieces and fill ends, and the
// timing of answers against the grid.

#include "EngineRig.h"

#include <gtest/gtest.h>

using rig::configure;
using rig::describe;
using rig::GridDriver;
using rig::placeAt;
using Event = FakeProcessor::Event;

namespace
{
    size_t flashAllCount (const FakeProcessor& e)
    {
        return e.eventValues (Event::flashAll).size();
    }
} // namespace

TEST (Answers, everyRowOfTheAnswerTable)
{
    // Resolution 4, bar 1, after the grid point (hits sound at once).
    constexpr int none = -1;
    struct Case
    {
        int position, velocity;
        int snareBar, snareAt; // the snare's last hit, none for none
        bool kickInBar, crashInBar, fillBeganLastBar;
        const char* hits;
        std::vector<int> flashes;
        bool flashAll;
    };
    const Case cases[] = {
        { 0, 100, none, 0, false, false, false, "K104", {}, false },
        { 0, 110, none, 0, false, false, false, "K104 X73", { 0 }, false },
        { 0, 110, none, 0, false, false, true, "K104 X73", { 0 }, true },
        { 0, 100, none, 0, false, false, true, "K104", {}, false },
        { 2, 100, 0, 30, false, false, false, "S104", { 0 }, false }, // snare at 30 in any bar: as 14
        { 2, 85, 0, 30, false, false, false, "K104", {}, false },
        { 2, 120, 1, 0, false, false, false, "K119", {}, false },
        { 6, 113, none, 0, false, false, false, "S115 X63", { 2 }, false },
        { 6, 127, none, 0, false, false, false, "S122 X122", { 0, 1 }, false },
        { 22, 100, none, 0, false, false, false, "K109", {}, false },
        { 8, 113, none, 0, false, false, false, "S104 X63", { 2 }, false },
        { 8, 127, none, 0, true, false, false, "S104", {}, false }, // kick already in the bar: no test
        { 12, 113, none, 0, false, false, false, "K104 X63", { 2 }, false },
        { 12, 112, none, 0, false, false, false, "K104", {}, false },
        { 28, 127, none, 0, false, false, false, "K104 X122", { 0, 1 }, false },
        { 14, 100, none, 0, false, false, false, "S104", { 0 }, false },
        { 30, 80, none, 0, false, false, false, "K104", {}, false },
        { 16, 127, none, 0, false, false, false, "K104", {}, false }, // no crash in the bar: no test
        { 16, 110, none, 0, false, true, false, "K104 X73", { 0 }, false },
        { 18, 100, 1, 14, false, false, false, "S104", { 0 }, false },
        { 18, 100, 0, 30, false, false, false, "K109", {}, false },
        { 24, 127, none, 0, false, false, false, "S104", {}, false },
        { 1, 127, none, 0, false, false, false, "K122", {}, false },
        { 4, 100, none, 0, false, false, false, "K109", {}, false },
        { 31, 60, none, 0, false, false, false, "K104", {}, false },
    };
    for (const auto& c : cases)
    {
        FakeProcessor e;
        configure (e, 4);
        if (c.snareBar != none)
            e.lastHit[DrumPiece::snare] = rig::gridPoint (c.snareBar, c.snareAt, 4);
        if (c.kickInBar)
            e.lastHit[DrumPiece::kick] = { 1, 0, 0, 0, 0 };
        if (c.crashInBar)
            e.lastHit[DrumPiece::crash2] = { 1, 0, 0, 0, 0 };
        if (c.fillBeganLastBar)
            e.fillBar = 0;
        placeAt (e, 1, c.position, true);

        e.respondToNote (c.velocity);

        EXPECT_EQ (describe (e.hits), c.hits) << "position " << c.position << " velocity " << c.velocity;
        EXPECT_EQ (e.eventValues (Event::sensitivityFlash), c.flashes) << "position " << c.position << " velocity " << c.velocity;
        EXPECT_EQ (flashAllCount (e), c.flashAll ? 1u : 0u) << "position " << c.position;
    }
}

TEST (Answers, crashesAlternateWhetherOrNotTheyCanSound)
{
    FakeProcessor e;
    configure (e, 2);
    placeAt (e, 1, 12, true);
    e.respondToNote (127); // crash
    e.respondToNote (127); // crash2
    e.respondToNote (127); // crash again: already struck at this grid point, silent
    placeAt (e, 1, 28, true);
    e.respondToNote (127); // crash2

    // A fill ended by a crash takes the next one as well.
    e.fillState = 2;
    e.fillBar = 1;
    e.fillPosition = 4;
    e.fillVelocity = 112;
    e.fillTracking = 0;
    placeAt (e, 2, 0, true);
    e.respondToNote (127); // crash
    placeAt (e, 2, 12, true);
    e.respondToNote (127); // crash2

    std::vector<int> crashes;
    for (const auto& h : e.hits)
        if (h.piece == DrumPiece::crash || h.piece == DrumPiece::crash2)
            crashes.push_back (h.piece);
    EXPECT_EQ (crashes, (std::vector<int> { DrumPiece::crash, DrumPiece::crash2, DrumPiece::crash2, DrumPiece::crash, DrumPiece::crash2 }));
}

TEST (Answers, fillEndsOnTheFirstBeatOrTheLastEighth)
{
    // Resolution 2, the fill began in bar 0. Sample rates 44100 (a 32nd is
    // 2756.25 samples, k = 44) and 48000 (3000 samples, k = 48).
    struct Case
    {
        double sampleRate, sensitivity;
        int fillPosition, fillVelocity;
        int bar, position, velocity;
        bool ends;
        int piece, idleBar;
    };
    const Case cases[] = {
        { 44100.0, 0.5, 24, 112, 1, 0, 100, true, DrumPiece::crash, 1 }, // 22050 > 22000 samples
        { 48000.0, 0.5, 24, 112, 1, 0, 100, false, DrumPiece::kick, 0 }, // 24000, not above 24000
        { 48000.0, 0.5, 24, 112, 1, 0, 110, true, DrumPiece::crash, 1 }, // an accent by (83, 20)
        { 44100.0, 0.5, 26, 112, 1, 0, 100, false, DrumPiece::kick, 0 },
        { 44100.0, 0.5, 24, 60, 1, 0, 85, true, DrumPiece::crash, 1 },      // above fillVelocity + 20
        { 44100.0, 0.5, 24, 112, 1, 0, 90, false, DrumPiece::kick, 0 },     // not above 90
        { 44100.0, 0.0, 12, 112, 0, 28, 121, true, DrumPiece::crash, 1 },   // 44100 > 44000 samples
        { 48000.0, 0.0, 12, 112, 0, 28, 121, false, DrumPiece::lowTom, 0 }, // 48000, not above 48000
        { 44100.0, 0.0, 12, 50, 0, 28, 111, true, DrumPiece::crash, 1 },
        { 44100.0, 0.0, 12, 51, 0, 28, 111, false, DrumPiece::lowTom, 0 },
        { 44100.0, 0.0, 14, 50, 0, 28, 127, false, DrumPiece::lowTom, 0 }, // too short
        { 48000.0, 0.5, 12, 112, 0, 28, 116, true, DrumPiece::crash, 1 },  // an accent by (103, 20)
    };
    for (const auto& c : cases)
    {
        FakeProcessor e;
        configure (e, 2, c.sampleRate);
        e.velocitySensitivity = c.sensitivity;
        e.dynamicSensitivity = c.sensitivity;
        e.fillState = 2;
        e.fillBar = 0;
        e.fillPosition = c.fillPosition;
        e.fillVelocity = c.fillVelocity;
        e.fillTracking = 0;
        placeAt (e, c.bar, c.position, true);

        const int piece = e.chooseFillPiece (c.velocity);

        EXPECT_EQ (piece, c.piece) << c.sampleRate << " fill at " << c.fillPosition << " note at " << c.bar << ":" << c.position << " velocity " << c.velocity;
        EXPECT_EQ (e.fillState, c.ends ? 0 : 2);
        EXPECT_EQ (e.idleBar, c.idleBar);
        EXPECT_EQ (flashAllCount (e), c.ends ? 1u : 0u);
    }
}

TEST (Answers, fillPieces)
{
    // Resolution 4, fillVelocity 112, the fill began in bar 1; the note is in bar 1.
    struct Case
    {
        int position, velocity;
        bool tracked;
        int fillPosition, piece;
    };
    const Case cases[] = {
        { 8, 100, false, 4, DrumPiece::snare }, // softer than the fill on beats 2 and 4
        { 24, 100, true, 4, DrumPiece::snare },
        { 8, 120, false, 4, DrumPiece::highTom },
        { 24, 120, false, 4, DrumPiece::midTom },
        { 8, 120, true, 4, DrumPiece::snare },
        { 24, 120, true, 4, DrumPiece::midTom },
        { 8, 120, true, 8, DrumPiece::highTom }, // the fill's own position
        { 3, 120, false, 2, DrumPiece::highTom },
        { 16, 120, false, 2, DrumPiece::highTom },
        { 17, 120, false, 2, DrumPiece::midTom },
        { 27, 120, false, 2, DrumPiece::midTom },
        { 31, 120, false, 2, DrumPiece::lowTom },
        { 3, 120, true, 2, DrumPiece::snare },
        { 23, 120, true, 2, DrumPiece::snare },
        { 26, 120, true, 2, DrumPiece::midTom },
        { 29, 120, true, 2, DrumPiece::lowTom },
    };
    for (const auto& c : cases)
    {
        FakeProcessor e;
        configure (e, 4);
        e.fillState = 2;
        e.fillBar = 1;
        e.fillPosition = c.fillPosition;
        e.fillVelocity = 112;
        e.fillTracking = c.tracked ? 1 : 0;
        placeAt (e, 1, c.position, true);
        EXPECT_EQ (e.chooseFillPiece (c.velocity), c.piece) << "position " << c.position << " velocity " << c.velocity << " tracked " << c.tracked;
        EXPECT_EQ (e.fillState, 2);
    }
}

TEST (Answers, fillVelocityRisesOnlyAtTheFillsPositionInItsFirstBar)
{
    FakeProcessor e;
    configure (e, 2);
    e.fillState = 2;
    e.fillBar = 1;
    e.fillPosition = 4;
    e.fillVelocity = 112;
    e.fillTracking = 0;

    placeAt (e, 1, 4, true);
    e.chooseFillPiece (120);
    EXPECT_EQ (e.fillVelocity, 120);
    placeAt (e, 2, 4, true);
    e.chooseFillPiece (125);
    EXPECT_EQ (e.fillVelocity, 120);
    placeAt (e, 2, 8, true);
    EXPECT_EQ (e.chooseFillPiece (119), DrumPiece::snare);
}

TEST (Answers, trackedFillsAddAKickOnEveryStep)
{
    // Resolution 2; the fill began at position 2 of bar 1, more than 500 ms before bar 2.
    struct Case
    {
        bool tracked;
        int bar, position, velocity;
        const char* hits;
    };
    const Case cases[] = {
        { true, 1, 4, 100, "S109 K109" },
        { false, 1, 4, 100, "H109" },
        { true, 1, 6, 100, "S109" },      // a half-step: no kick
        { true, 2, 0, 127, "X122 K122" }, // the note that ends the fill
        { false, 2, 0, 127, "X122" },
    };
    for (const auto& c : cases)
    {
        FakeProcessor e;
        configure (e, 2);
        e.fillState = 2;
        e.fillBar = 1;
        e.fillPosition = 2;
        e.fillVelocity = 112;
        e.fillTracking = c.tracked ? 1 : 0;
        placeAt (e, c.bar, c.position, true);

        e.respondToNote (c.velocity);

        EXPECT_EQ (describe (e.hits), c.hits) << "tracked " << c.tracked << " at " << c.bar << ":" << c.position;
    }
}

TEST (Answers, earlyNotesWaitForTheirGridPointLateOnesSoundAtOnce)
{
    // 120 BPM, resolution 2, 44100 Hz: steps of 11025 samples, of which the
    // free-running grid keeps 11024 (each half-step is truncated), and a
    // listening window of 1749 samples on each side of every grid point.
    FakeProcessor e;
    configure (e, 2);
    GridDriver d (e);
    const int step = 11024;
    const int t4 = 9 * step;  // bar 1, position 4
    const int t8 = 10 * step; // bar 1, position 8

    d.runUntil (t4 - 1701);
    e.hits.clear();

    d.note (100, t4 - 1700); // early: answered at the grid point
    d.note (80, t8 + 30);    // late: answered at once
    d.note (127, t8 + 2000); // after the window closed
    d.note (127, t8 + 3000); // before the next window opens
    d.runUntil (t8 + 5512);  // through the next grid point (a half-step)

    const std::vector<FakeProcessor::Hit> expected = {
        { DrumPiece::kick, 109, t4 },
        { DrumPiece::closedHiHat, 65, t4 },
        { DrumPiece::closedHiHat, 104, t8 },
        { DrumPiece::snare, 104, t8 + 30 },
    };
    EXPECT_EQ (e.hits, expected) << describe (e.hits);
    EXPECT_EQ (e.eventValues (Event::timingLight), (std::vector<int> { LightCode::stepEarly, LightCode::stepLate, LightCode::outsideLate, LightCode::outsideEarly }));
}
