#pragma once

#include "GridPosition.h"
#include "VorlekTypes.h"

#include <algorithm>
#include <climits>

// Values of Vorlek::fillState; it takes no others.
namespace FillState
{
    enum : int
    {
        none = 0,   // notes get the answers of their grid position
        running = 2 // a fill runs: notes get the fill's pieces (chooseFillPiece)
    };
} // namespace FillState

// Values of Vorlek::fillTrackDivisor: the pulse of a tracked fill, as the
// divisor of the step length that gives the expected gap between its notes.
namespace FillPulse
{
    enum : int
    {
        undecided = -1, // the fill's second note decides it
        step = 1,
        halfStep = 2
    };
} // namespace FillPulse

// A kind of accent. A note is an accent of a kind when its velocity exceeds
// the level, the running velocity average plus the margin, or the threshold
// that combines the two (Vorlek::isAccent). Lower sensitivities move both
// thresholds towards 128, where no note is an accent.
struct AccentKind
{
    int level;
    int margin;
};

// The three kinds the engine asks for, strongest first.
namespace Accent
{
    // Starts a fill, ends one on the bar's last eighth, and crashes away from
    // beats 1 and 3.
    constexpr AccentKind strong { 103, 20 };
    // Crashes on beats 1 and 3, and ends a fill on the downbeat.
    constexpr AccentKind medium { 83, 20 };
    // Turns the kick that answers an off-beat sixteenth into a snare.
    constexpr AccentKind mild { 53, 10 };
} // namespace Accent

// The drum accompaniment engine.
//
// Keeps the half-step grid of the 4/4 bar and the player model, and decides
// every drum hit. It owns no thread, buffer or clock: the processor derives
// from it, hands it every grid event and note-on at its sample time, and
// implements the hooks below, through which the engine reads settings,
// strikes drum pieces and notifies the editor.
//
// Every operation is constant-time, allocation-free and lock-free; all of it
// runs on the audio thread except resetEngine (START/STOP, under the
// processor's callback lock) and the editor's reads of the getters.
class Vorlek
{
public:
    // ---- State (construction values; resetEngine() gives the reset values) ----
    GridPosition currentPosition;  // grid point notes and answers are attributed to
    GridPosition nextPosition;     // next grid point; advanced one half-step per main step
    GridPosition previousPosition; // grid point whose main step ran last
    GridPosition lastHit[DrumPiece::count];
    int pendingVelocity[DrumPiece::count] = {};
    GridPosition lastNotePosition;
    bool windowOpen = true;
    bool gridPointPassed = false;
    int velocityAverage = 64;
    int idleBar = 0;
    int velocityHistory[4] = { 90, 90, 90, 90 }; // [0] newest
    int fillState = FillState::none;
    // No fill has begun yet: far below any bar, so "the latest fill began in
    // the previous bar" cannot hold before the first fill.
    int fillBar = INT_MIN;
    int fillPosition = 0;
    int fillVelocity = 0;
    int fillTracking = 0;
    int fillTrackTime = 0;
    int fillTrackDivisor = FillPulse::undecided;
    double stepLength = 22050.0; // samples per step; written by the processor only
    bool secondCrashNext = false;

    Vorlek() = default;
    Vorlek (const Vorlek&) = delete;
    Vorlek& operator= (const Vorlek&) = delete;

    // ---- Hooks ----
    virtual int getHostBlockSize() = 0;
    virtual void playHit (int piece, int velocity) = 0;
    virtual ~Vorlek() = default;
    virtual void advancePosition (GridPosition& p);
    virtual int getPendingResolution() = 0;
    virtual int getResolution() = 0;
    virtual double getTempo() = 0;
    virtual bool getAutoKick() = 0;
    virtual bool getAutoSnare() = 0;
    virtual double getVelocitySensitivity() = 0;
    virtual double getDynamicSensitivity() = 0;
    virtual int getSamplesPerMillisecond() = 0;
    virtual void onResolutionChanged() = 0;
    virtual void onGridPosition (int positionIn32nds, int resolution) = 0;
    virtual void onFillCountdown (int stepsLeft) = 0;
    virtual void onTimingLight (int lightCode) = 0;
    virtual void onFlashAll() = 0;
    virtual void onSensitivityFlash (int which) = 0;
    virtual void applyResolution (int resolution) = 0;

    // ---- Operations ----
    // Distance in samples from a grid point to one edge of its listening window.
    double getWindowLength (int milliseconds);
    static int combineThresholds (double a, double b);
    void resetEngine();
    void strikeOrPend (int piece, int velocity);
    GridPosition getLastCrash() const;

    // Sample time of the next grid event, the one processGridEvent() runs
    // next (in the time base of the grid positions).
    int getNextGridEventTime();
    // One grid event (window opening, grid point, window closing, midpoint).
    void processGridEvent();
    // One player note-on (velocity 1..127) at its sample time in the block.
    void processNoteOn (int velocity, int time);

    bool isAccent (int velocity, int level, int margin);
    double velocityThreshold (int level);
    double dynamicThreshold (int margin);
    int accentThreshold (int level, int margin);
    bool isAccent (int velocity, AccentKind kind) { return isAccent (velocity, kind.level, kind.margin); }
    int accentThreshold (AccentKind kind) { return accentThreshold (kind.level, kind.margin); }

    void respondToNote (int velocity);
    int chooseFillPiece (int velocity);
    int nextCrashPiece();

    int baseVelocity() const noexcept { return velocityAverage / 2 + 59; }

private:
    // The resolution through getResolution(), limited to 1, 2 or 4 so that no
    // division or modulo by it can fail.
    int resolutionNow();
    int positionIn32nds (const GridPosition& p) { return p.getPositionIn32nds (resolutionNow()); }
    int noteLedVelocity (int velocity) const noexcept { return std::max (velocityAverage, velocity) / 2 + 59; }
    static int accentCrashVelocity (int velocity, int threshold) noexcept;

    void mainStep();
    void strikeStepCymbal (int bv);
    void startBeat (int bv);
    void followVelocity();

    void trackFill (int position, int time);
    // Crash on an accent of the kind; true when the accent fired.
    bool accentCrash (int velocity, AccentKind kind);
    // Snare on a mild accent, else a kick led by the note.
    void answerOffbeatSixteenth (int velocity);
};
