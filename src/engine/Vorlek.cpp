/*
 * Runs the drum accompaniment's decisions. The processor alternates getNextGridEventTime and
 * processGridEvent, which take each half-step grid point through window opening, grid point,
 * window closing and midpoint. Meanwhile processNoteOn judges each player note against the open
 * window. Automatic parts and answers reach the kit only through strikeOrPend, which holds
 * velocities until the grid point passes and records each hit in lastHit. respondToNote answers a
 * note by its position in 32nds of the bar, or with fill pieces while a fill runs. A velocity
 * average, followed at every grid event, sets base velocities and, with the sensitivities, the
 * accent thresholds that start and end fills and trigger crashes.
 */
#include "Vorlek.h"

#include "SafeMath.h"

#include <algorithm>
#include <cmath>

using SafeMath::addSaturating;
using SafeMath::subtractSaturating;
using SafeMath::truncToInt;

namespace
{
    // How long a fill must have run before a loud note that is no accent
    // ends it with a crash: on the downbeat, and on the bar's last eighth.
    // An accent ends it at any age.
    constexpr double fillEndsOnDownbeatAfterMs = 500.0;
    constexpr double fillEndsOnLastEighthAfterMs = 1000.0;
} // namespace

// Moves one half-step, adding half of stepLength each time, so with a 22050-sample step each grid
// point lands 11025 samples after the last. The step wraps at the resolution and the beat at 4,
// and the bar stops at INT_MAX instead of overflowing.
void Vorlek::advancePosition (GridPosition& p)
{
    p.half = (p.half + 1) % 2;

    if (p.half == 1)
    {
        p.time = truncToInt (p.time + stepLength * 0.5);
        return;
    }

    p.time = truncToInt (p.time + stepLength - stepLength * 0.5);
    const int resolution = resolutionNow();
    p.step = (p.step + 1) % resolution;

    if (p.step == 0)
    {
        p.beat = (p.beat + 1) % 4;
        if (p.beat == 0 && p.bar < INT_MAX)
            ++p.bar;
    }
}

// Any other value, such as 3 or 0, counts as 1.
int Vorlek::resolutionNow()
{
    const int r = getResolution();
    return (r == 2 || r == 4) ? r : 1;
}

// Takes the smaller of ms + 5 milliseconds and a sixth of a step less 2 ms. At 44 samples per ms
// and a 22050-sample step, 100 ms gives min (4620, 3587) = 3587. Steps shorter than 12 ms make it
// negative.
double Vorlek::getWindowLength (int milliseconds)
{
    const double x = getSamplesPerMillisecond();
    return std::min ((milliseconds + 5) * x, stepLength / 6.0 - 2.0 * x);
}

// When the lower value lies within the higher one's headroom below it, it is pulled towards 128;
// the two formulas meet at lo = hi - m. For 100 and 110, m = 18, and 128 - 28 × 54 / 46 truncates
// to 95. For 60 and 110 the result is 60.
int Vorlek::combineThresholds (double a, double b)
{
    const double lo = std::min (a, b);
    const double hi = std::max (a, b);
    const double m = 128.0 - hi;

    if (lo > hi - m)
        return truncToInt (128.0 - (128.0 - lo) * 3.0 * m / ((128.0 - lo) + m));

    return truncToInt (lo);
}

// Bar -1 in lastHit and lastNotePosition lets bar 0's hits and notes count as after them. The
// flags make the grid point, due at getHostBlockSize(), the next event. secondCrashNext and the
// fill fields other than fillState keep their values.
void Vorlek::resetEngine()
{
    velocityAverage = 90;
    idleBar = 0;
    for (auto& v : velocityHistory)
        v = 90;
    fillState = FillState::none;

    lastNotePosition = { -1, 0, 0, 0, 0 };
    for (auto& h : lastHit)
        h = { -1, 0, 0, 0, 0 };
    for (auto& v : pendingVelocity)
        v = 0;

    previousPosition = {};
    currentPosition = {};
    nextPosition = { 0, 0, 0, 0, getHostBlockSize() };
    windowOpen = true;
    gridPointPassed = false;
}

// Before the grid point passes, keeps the loudest velocity asked of each piece until mainStep
// flushes it. Afterwards it plays only if the piece has not struck at currentPosition or later, so
// each piece sounds at most once per grid point.
void Vorlek::strikeOrPend (int piece, int velocity)
{
    if (! gridPointPassed)
    {
        pendingVelocity[piece] = std::max (pendingVelocity[piece], velocity);
        return;
    }

    if (currentPosition.isAfter (lastHit[piece]))
    {
        playHit (piece, velocity);
        lastHit[piece] = currentPosition;
        // Claiming the closed hi-hat's slot keeps any closed hi-hat from sounding later at the
        // same grid point.
        if (piece == DrumPiece::openHiHat)
            lastHit[DrumPiece::closedHiHat] = currentPosition;
    }
}

// Ties go to crash2, since isAfter is strict.
GridPosition Vorlek::getLastCrash() const
{
    if (lastHit[DrumPiece::crash].isAfter (lastHit[DrumPiece::crash2]))
        return lastHit[DrumPiece::crash];
    return lastHit[DrumPiece::crash2];
}

//==============================================================================
// Grid-event cycle. The state is the pair (windowOpen, gridPointPassed).

int Vorlek::getNextGridEventTime()
{
    // With a 22050-sample step at 44 samples per ms, the window opens 3587 samples before the grid
    // point.
    const double w = getWindowLength (100);

    // Window opening: w before the grid point.
    if (! windowOpen && ! gridPointPassed)
        return truncToInt (nextPosition.time - w);

    // The grid point. A negative window (w < 0: steps shorter than about
    // 12 ms, as a host's very fast tempo gives) puts it 0.9 |w| late.
    if (windowOpen && ! gridPointPassed)
        return subtractSaturating (nextPosition.time, std::min (0, truncToInt (0.9 * w)));

    // Window closing, after the grid point just played: getWindowLength (103)
    // after a step's, a sixth of a step plus w after a half-step's.
    if (windowOpen)
        return previousPosition.half != 0 ? truncToInt (stepLength / 6.0 + previousPosition.time + w)
                                          : truncToInt (previousPosition.time + getWindowLength (103));

    // Midpoint between the grid point just played and the next one; after a
    // half-step's, a twelfth of a step later.
    return truncToInt (0.5 * (addSaturating (previousPosition.time, nextPosition.time) + previousPosition.half * stepLength / 6.0));
}

// Opening sets windowOpen, and the grid point runs mainStep, which sets gridPointPassed. Closing
// clears windowOpen, and the midpoint clears gridPointPassed. Since mainStep already advanced
// nextPosition, currentPosition names the upcoming point from closing on, so early notes are
// attributed to it.
void Vorlek::processGridEvent()
{
    if (! windowOpen && ! gridPointPassed)
    {
        windowOpen = true; // window opening
    }
    else if (windowOpen && ! gridPointPassed)
    {
        mainStep(); // grid point
    }
    else if (windowOpen && gridPointPassed)
    {
        // Until here, late notes still count against the grid point just played.
        currentPosition = nextPosition; // window closing
        windowOpen = false;
    }
    else
    {
        currentPosition = nextPosition; // midpoint
        gridPointPassed = false;
    }

    // Runs after each of the four events, so the average can move up to 4 m per half-step.
    followVelocity();
}

// The automatic part of the drums at one grid point. currentPosition and
// nextPosition both hold that grid point until the advance at the end.
void Vorlek::mainStep()
{
    // Set first: while it is still false, strikeOrPend would put the flushed velocities back into
    // pendingVelocity, and the zeroing below would drop them.
    gridPointPassed = true;

    for (int piece = 0; piece < DrumPiece::count; ++piece)
    {
        if (pendingVelocity[piece] != 0)
        {
            strikeOrPend (piece, pendingVelocity[piece]);
            pendingVelocity[piece] = 0;
        }
    }

    // Half-steps play nothing but the pending answers.
    if (currentPosition.half == 0)
    {
        const int bv = baseVelocity();
        strikeStepCymbal (bv);

        if (currentPosition.step == 0)
            startBeat (bv);

        if (fillState != FillState::none)
        {
            // stepIn32nds is 8, 4 or 2 for resolution 1, 2 or 4. At resolution 4, position 26
            // reports 3 steps left, 28 reports 2 and 30 reports 1.
            const int stepIn32nds = 8 / resolutionNow();
            const int left = 32 - positionIn32nds (nextPosition);
            if (left % stepIn32nds == 0 && left / stepIn32nds > 0)
                onFillCountdown (left / stepIn32nds);
        }

        onGridPosition (positionIn32nds (nextPosition), resolutionNow());
    }

    // previousPosition keeps the point just played for the closing and midpoint times.
    previousPosition = nextPosition;
    advancePosition (nextPosition);
}

// Open hi-hat on the last step of the bar after the idle bar, ride on the
// idle bar's downbeat, the closed hi-hat everywhere else.
void Vorlek::strikeStepCymbal (int bv)
{
    // At resolution 2 the open hi-hat falls at position 28 of bar idleBar + 1. The ride needs
    // idleBar != 0, so bar 0 never gets it.
    const GridPosition here = currentPosition;
    const long long bar = here.bar;
    const int resolution = resolutionNow();

    if (bar == (long long) idleBar + 1 && positionIn32nds (here) == 32 - 8 / resolution)
    {
        strikeOrPend (DrumPiece::openHiHat, bv);
        return;
    }

    if (bar == idleBar && bar != 0 && here.beat == 0 && here.step == 0)
    {
        strikeOrPend (DrumPiece::ride, bv);
        return;
    }

    // A crash in the middle of the previous beat rings over this beat start.
    if (here.step == 0)
    {
        // The middle of a beat is where 2 × step + half equals the resolution: step 2 at
        // resolution 4, step 1 at 2, and the half-step of step 0 at 1. For beat 0, the previous
        // beat lies in the previous bar.
        const GridPosition crash = getLastCrash();
        const long long crashBar = here.beat == 0 ? bar - 1 : bar;
        if (crash.bar == crashBar
            && crash.beat == (here.beat + 3) % 4
            && 2LL * crash.step + (crash.half > 0 ? 1 : 0) == resolution)
            return;
    }

    // Off-beat hi-hats soften when steps get shorter than 400 ms.
    const double shortStep = 400.0 * getSamplesPerMillisecond();
    // Only odd steps soften, which needs resolution 2 or 4. A 200 ms step gives factor 0.5,
    // turning base velocity 104 into 52.
    double factor = 1.0;
    if (here.step % 2 != 0 && stepLength <= shortStep)
        factor = std::min (1.0, std::max (0.0, stepLength / shortStep));

    strikeOrPend (DrumPiece::closedHiHat, truncToInt (bv * factor));
}

void Vorlek::startBeat (int bv)
{
    // Resolution changes are applied only here, at a beat's first point.
    const int pending = getPendingResolution();
    if (pending != 0)
        applyResolution (pending);

    const GridPosition here = currentPosition;
    const long long bar = here.bar;

    // Silence marking: no player note in the previous bar or since.
    if (lastNotePosition.bar < bar - 1 && bar > idleBar && (bar - idleBar) % 2 == 0)
        idleBar = here.bar;

    switch (here.beat)
    {
        case 0:
            // positionIn32nds ignores the bar, so a last kick at position 28, whatever bar it fell
            // in, suppresses the downbeat kick.
            if (getAutoKick() && positionIn32nds (lastHit[DrumPiece::kick]) != 28)
                strikeOrPend (DrumPiece::kick, bv);

            if (fillState == FillState::running)
            {
                // A fill that no note ended stops on the downbeat.
                strikeOrPend (DrumPiece::ride, bv);
                fillState = FillState::none;
                onFillCountdown (0);
                // With this bar idle, strikeStepCymbal opens the hi-hat on the next bar's last
                // step.
                idleBar = here.bar;
            }
            break;

        case 1:
        case 3:
            // During a fill with the automatic kick, beats 1 and 3 get a kick. Otherwise a snare
            // at the sixteenth just before (position 6 or 22) replaces the automatic snare.
            if (fillState != FillState::none && getAutoKick())
                strikeOrPend (DrumPiece::kick, bv);
            else if (getAutoSnare() && positionIn32nds (lastHit[DrumPiece::snare]) != (here.beat == 1 ? 6 : 22))
                strikeOrPend (DrumPiece::snare, bv);
            break;

        case 2:
            // A last kick at position 12, the off-beat eighth before, replaces this one.
            if (getAutoKick() && positionIn32nds (lastHit[DrumPiece::kick]) != 12)
                strikeOrPend (DrumPiece::kick, bv);
            break;

        default:
            break;
    }
}

// Moves velocityAverage towards the newest note (down) and the fourth newest
// (up), by at most m per event.
void Vorlek::followVelocity()
{
    // A tempo that is not positive and finite gives m = 0 (or saturates), so
    // the level stays within the history's range.
    const int m = std::max (0, truncToInt (750.0 / (resolutionNow() * getTempo())));

    // At resolution 2 and tempo 120, m truncates 750 / 240 to 3. With average 90, newest 70 and
    // fourth newest 100, it moves down 3 and up 3, leaving 90. long long keeps the differences
    // from overflowing.
    const long long average = velocityAverage;
    const long long newest = velocityHistory[0];
    const long long oldest = velocityHistory[3];
    const long long down = average > newest ? std::min (average - newest, (long long) m) : 0;
    const long long up = average < oldest ? std::min (oldest - average, (long long) m) : 0;

    velocityAverage = (int) (average - down + up);
}

//==============================================================================
// Note judgement.

void Vorlek::processNoteOn (int velocity, int time)
{
    // Notes outside the window only light a lamp; they are neither answered nor recorded.
    if (! windowOpen)
    {
        onTimingLight (gridPointPassed ? LightCode::outsideLate : LightCode::outsideEarly);
        return;
    }

    velocity = std::min (127, std::max (1, velocity));

    const GridPosition here = currentPosition;
    const int p = positionIn32nds (here);
    const bool firstPointOfBar = here.beat == 0 && here.step == 0 && here.half == 0;

    // Positions 6, 12, 22 and 28 cannot start a fill, nor can the bar's first point or a bar up to
    // idleBar. A kick must already have struck in this bar, or the note must stay below the strong
    // combined threshold.
    const bool mayStartFill = ! firstPointOfBar
                              && p % 16 != 12
                              && p % 16 != 6
                              && fillState == FillState::none
                              && here.bar > idleBar
                              && (lastHit[DrumPiece::kick].bar == here.bar || velocity < accentThreshold (Accent::strong));

    if (mayStartFill)
    {
        const GridPosition crash = getLastCrash();
        const bool crashInThisBar = crash.bar == here.bar && ! (crash.beat == 0 && crash.step == 0 && crash.half == 0);
        // A crash earlier in this bar adds 10 to the velocity tested.
        const int v = crashInThisBar ? velocity + 10 : velocity;

        if (isAccent (v, Accent::strong))
        {
            fillState = FillState::running;
            fillBar = here.bar;
            fillPosition = p;
            // chooseFillPiece raises this with louder notes at the fill's first point and compares
            // later notes to it.
            fillVelocity = accentThreshold (Accent::strong);
            fillTracking = 1;
            fillTrackTime = time;
            // A half-step note fixes the pulse at once; otherwise trackFill decides it from the
            // next note.
            fillTrackDivisor = here.half != 0 ? FillPulse::halfStep : FillPulse::undecided;
        }
    }
    else if (fillState == FillState::running && fillTracking == 1)
    {
        trackFill (p, time);
    }

    // Answered after any fill start, so the starting note already gets a fill piece.
    respondToNote (velocity);

    // A note at a new grid point shifts the history; another note at the same point only raises
    // the newest entry.
    if (here.isAfter (lastNotePosition))
    {
        velocityHistory[3] = velocityHistory[2];
        velocityHistory[2] = velocityHistory[1];
        velocityHistory[1] = velocityHistory[0];
        velocityHistory[0] = velocity;
        lastNotePosition = here;
    }
    else
    {
        velocityHistory[0] = std::max (velocityHistory[0], velocity);
    }

    // Gives 0..3, matching stepEarly, stepLate, halfStepEarly and halfStepLate.
    onTimingLight (2 * (here.half != 0 ? 1 : 0) + (gridPointPassed ? 1 : 0));
}

// Follows a fill's notes while they keep a pulse of half a step or a step.
void Vorlek::trackFill (int position, int time)
{
    // A half-step gap is 4 / resolution 32nds and a step gap 8 / resolution, e.g. 1 and 2 at
    // resolution 4. Any other positive gap ends tracking; a gap of 0 or less leaves the pulse
    // undecided.
    if (fillTrackDivisor == FillPulse::undecided)
    {
        const int resolution = resolutionNow();
        const int gap = position - fillPosition;
        if (gap > 0)
        {
            if (gap == 4 / resolution)
                fillTrackDivisor = FillPulse::halfStep;
            else if (gap == 8 / resolution)
                fillTrackDivisor = FillPulse::step;
            else
                fillTracking = 0;
        }
    }

    // Once the pulse is known, each note must keep it.
    if (fillTrackDivisor > 0)
    {
        // Notes within 25 ms of the previous one pass. Other gaps must lie within 25 ms of
        // stepLength / divisor, e.g. 11025 ± 1100 samples for a 22050-sample step and half-step
        // pulse at 44 per ms.
        const long long dt = (long long) time - fillTrackTime;
        const long long tolerance = 25LL * getSamplesPerMillisecond();
        if (dt > tolerance && std::abs ((double) dt - stepLength / fillTrackDivisor) > (double) tolerance)
            fillTracking = 0;
        fillTrackTime = time;
    }
}

// Flashes 0 above the level threshold, then flashes 1 and returns true above the dynamic one. The
// combined threshold is tried, flashing 2, only when neither fired, so one note can flash 0 and 1
// together, but 2 only alone.
bool Vorlek::isAccent (int velocity, int level, int margin)
{
    bool fired = false;

    if ((double) velocity > velocityThreshold (level))
    {
        onSensitivityFlash (0);
        fired = true;
    }

    if ((double) velocity > dynamicThreshold (margin))
    {
        onSensitivityFlash (1);
        return true;
    }

    if (! fired && velocity > accentThreshold (level, margin))
    {
        onSensitivityFlash (2);
        return true;
    }

    return fired;
}

// vs = 1 gives the level itself and vs = 0 gives 128; vs 0.5 with level 103 gives 115.5.
double Vorlek::velocityThreshold (int level)
{
    const double vs = getVelocitySensitivity();
    return level * vs + (1.0 - vs) * 128.0;
}

// ds = 1 gives average plus margin and ds = 0 gives 128; average 90, margin 20 and ds 0.5 give 90
// + 10 + 19 = 119.
double Vorlek::dynamicThreshold (int margin)
{
    const double ds = getDynamicSensitivity();
    return velocityAverage + (margin * ds + (128.0 - velocityAverage) * (1.0 - ds));
}

int Vorlek::accentThreshold (int level, int margin)
{
    return combineThresholds (velocityThreshold (level), dynamicThreshold (margin));
}

//==============================================================================
// Answers.

int Vorlek::accentCrashVelocity (int velocity, int threshold) noexcept
{
    // An accent lies above its threshold and no velocity exceeds 127, so the
    // divisor is at least 1; the limits only guard odd thresholds.
    const long long t = threshold;
    const long long divisor = std::max (1LL, 127 - t);
    // Velocity 120 over threshold 100 gives 20 × 127 / 27 = 94, halved to 47, plus 59 = 106;
    // velocity 127 gives 63 + 59 = 122.
    const long long v = (((long long) velocity - t) * 127 / divisor) / 2 + 59;
    return (int) std::min (127LL, std::max (0LL, v));
}

bool Vorlek::accentCrash (int velocity, AccentKind kind)
{
    if (! isAccent (velocity, kind))
        return false;

    const int crashVelocity = accentCrashVelocity (velocity, accentThreshold (kind));
    strikeOrPend (nextCrashPiece(), crashVelocity);
    return true;
}

void Vorlek::answerOffbeatSixteenth (int velocity)
{
    if (isAccent (velocity, Accent::mild))
        strikeOrPend (DrumPiece::snare, baseVelocity());
    else
        strikeOrPend (DrumPiece::kick, noteLedVelocity (velocity));
}

void Vorlek::respondToNote (int velocity)
{
    // led follows the louder of note and average, e.g. 120 over average 90 gives 119; bv uses the
    // average alone, 104 for 90.
    const int led = noteLedVelocity (velocity);

    if (fillState != FillState::none)
    {
        strikeOrPend (chooseFillPiece (velocity), led);
        // A tracked fill doubles its step-point notes with a kick.
        if (fillTracking != 0 && currentPosition.half == 0)
            strikeOrPend (DrumPiece::kick, led);
        return;
    }

    const int bv = baseVelocity();
    const GridPosition here = currentPosition;

    switch (positionIn32nds (here))
    {
        case 0:
            strikeOrPend (DrumPiece::kick, bv);
            // long long keeps here.bar - 1 from overflowing; while fillBar is INT_MIN, no bar
            // matches.
            if (accentCrash (velocity, Accent::medium) && (long long) fillBar == (long long) here.bar - 1)
                onFlashAll();
            break;

        case 2:
            // A last snare at position 30, in whichever bar, makes this sixteenth an off-beat
            // answer.
            if (positionIn32nds (lastHit[DrumPiece::snare]) == 30)
                answerOffbeatSixteenth (velocity);
            else
                strikeOrPend (DrumPiece::kick, led);
            break;

        case 6:
        case 22:
            if (isAccent (velocity, Accent::strong))
            {
                strikeOrPend (DrumPiece::snare, led);
                const int crashVelocity = accentCrashVelocity (velocity, accentThreshold (Accent::strong));
                strikeOrPend (nextCrashPiece(), crashVelocity);
            }
            else
            {
                strikeOrPend (DrumPiece::kick, led);
            }
            break;

        case 8:
            strikeOrPend (DrumPiece::snare, bv);
            // The backbeat crashes only while no kick has struck in this bar.
            if (lastHit[DrumPiece::kick].bar < here.bar)
                accentCrash (velocity, Accent::strong);
            break;

        case 12:
        case 28:
            strikeOrPend (DrumPiece::kick, bv);
            accentCrash (velocity, Accent::strong);
            break;

        case 14:
        case 30:
            answerOffbeatSixteenth (velocity);
            break;

        case 16:
            strikeOrPend (DrumPiece::kick, bv);
            // A medium accent crashes here only when a crash already fell in this bar.
            if (getLastCrash().bar == here.bar)
                accentCrash (velocity, Accent::medium);
            break;

        case 18:
            if (positionIn32nds (lastHit[DrumPiece::snare]) == 14)
                answerOffbeatSixteenth (velocity);
            else
                strikeOrPend (DrumPiece::kick, led);
            break;

        case 24:
            strikeOrPend (DrumPiece::snare, bv);
            break;

        default:
            // Every other position, half-steps at resolution 4 included, gets a kick led by the
            // note.
            strikeOrPend (DrumPiece::kick, led);
            break;
    }
}

int Vorlek::chooseFillPiece (int velocity)
{
    const int resolution = resolutionNow();
    const GridPosition here = currentPosition;
    const int p = positionIn32nds (here);
    const double k = getSamplesPerMillisecond();
    // Bars since the fill began, in double: no int overflow whatever fillBar holds.
    const double barsSinceFill = (double) here.bar - (double) fillBar;

    if (p == 0)
    {
        // A 32nd lasts stepLength × resolution / 8 samples. At resolution 2 with a 22050-sample
        // step, a fill begun at position 20 has run 12 × 5512.5 = 66150 samples, about 1500 ms at
        // 44 per ms, by the next downbeat.
        const double elapsed = (barsSinceFill * 32.0 - fillPosition) * stepLength * resolution * 0.125;
        if ((elapsed > fillEndsOnDownbeatAfterMs * k && (velocity > (long long) fillVelocity + 20 || velocity > 90))
            || isAccent (velocity, Accent::medium))
        {
            fillState = FillState::none;
            idleBar = here.bar;
            onFlashAll();
            return nextCrashPiece();
        }
    }
    else if (p == 28)
    {
        const double elapsed = (barsSinceFill * 32.0 - fillPosition + 28.0) * stepLength * resolution * 0.125;
        if ((elapsed > fillEndsOnLastEighthAfterMs * k && (velocity > (long long) fillVelocity + 60 || velocity > 120))
            || isAccent (velocity, Accent::strong))
        {
            fillState = FillState::none;
            // The next bar becomes idleBar; INT_MAX is kept rather than overflowed.
            idleBar = here.bar < INT_MAX ? here.bar + 1 : here.bar;
            onFlashAll();
            return nextCrashPiece();
        }
    }

    // Notes at the fill's first point raise fillVelocity to the loudest of them.
    if (here.bar == fillBar && p == fillPosition && velocity > fillVelocity)
        fillVelocity = velocity;

    // Quieter notes on the backbeat positions 8 and 24 get the snare.
    if (p % 16 == 8 && velocity < fillVelocity)
        return DrumPiece::snare;

    // Untracked fills and the fill's own first point run kick, high, mid and low tom down the bar;
    // tracked fills use the snare through position 23 before the toms.
    if (fillTracking == 0 || p == fillPosition)
    {
        if (p == 0)
            return DrumPiece::kick;
        if (p <= 16)
            return DrumPiece::highTom;
        if (p <= 27)
            return DrumPiece::midTom;
        return DrumPiece::lowTom;
    }

    if (p == 0)
        return DrumPiece::kick;
    if (p <= 23)
        return DrumPiece::snare;
    if (p <= 27)
        return DrumPiece::midTom;
    return DrumPiece::lowTom;
}

int Vorlek::nextCrashPiece()
{
    // Starts with crash after construction; resetEngine leaves it as it is.
    const int piece = secondCrashNext ? DrumPiece::crash2 : DrumPiece::crash;
    secondCrashNext = ! secondCrashNext;
    return piece;
}
