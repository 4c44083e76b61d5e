#include "Vorlek.h"

#include <algorithm>

namespace
{
    inline int truncToInt (double v) noexcept
    {
        // Saturating truncation toward zero: a NaN or out-of-range value never
        // reaches the undefined part of the double-to-int conversion.
        if (! (v == v))
            return 0;
        if (v >= 2147483647.0)
            return INT_MAX;
        if (v <= -2147483648.0)
            return INT_MIN;
        return static_cast<int> (v);
    }
} // namespace

void Vorlek::advancePosition (GridPosition& p)
{
    p.half = (p.half + 1) % 2;

    if (p.half == 1)
    {
        p.time = truncToInt (p.time + stepLength * 0.5);
        return;
    }

    p.time = truncToInt (p.time + stepLength - stepLength * 0.5);
    const int resolution = getResolution();
    p.step = (p.step + 1) % resolution;

    if (p.step == 0)
    {
        p.beat = (p.beat + 1) % 4;
        if (p.beat == 0)
            ++p.bar;
    }
}

double Vorlek::getWindowLength (int milliseconds)
{
    const double x = getSamplesPerMillisecond();
    return std::min ((milliseconds + 5) * x, stepLength / 6.0 - 2.0 * x);
}

int Vorlek::combineThresholds (double a, double b)
{
    const double lo = std::min (a, b);
    const double hi = std::max (a, b);
    const double m = 128.0 - hi;

    if (lo > hi - m)
        return truncToInt (128.0 - (128.0 - lo) * 3.0 * m / ((128.0 - lo) + m));

    return truncToInt (lo);
}

void Vorlek::resetEngine()
{
    velocityAverage = 90;
    idleBar = 0;
    for (auto& v : velocityHistory)
        v = 90;
    fillState = 0;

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
        if (piece == DrumPiece::openHiHat)
            lastHit[DrumPiece::closedHiHat] = currentPosition;
    }
}

GridPosition Vorlek::getLastCrash() const
{
    if (lastHit[DrumPiece::crash].isAfter (lastHit[DrumPiece::crash2]))
        return lastHit[DrumPiece::crash];
    return lastHit[DrumPiece::crash2];
}

//==============================================================================
// Grid-event cycle. The state is the pair (windowOpen, gridPointPassed).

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
        currentPosition = nextPosition; // window closing
        windowOpen = false;
    }
    else
    {
        currentPosition = nextPosition; // midpoint
        gridPointPassed = false;
    }

    followVelocity();
}

void Vorlek::mainStep()
{
    gridPointPassed = true;
    previousPosition = nextPosition;
    advancePosition (nextPosition);
}

void Vorlek::followVelocity()
{
}

//==============================================================================
// Note judgement and answers.

void Vorlek::processNoteOn (int velocity, int time)
{
    (void) velocity;
    (void) time;
}

bool Vorlek::isAccent (int velocity, int level, int margin)
{
    (void) velocity;
    (void) level;
    (void) margin;
    return false;
}

double Vorlek::velocityThreshold (int level)
{
    const double vs = getVelocitySensitivity();
    return level * vs + (1.0 - vs) * 128.0;
}

double Vorlek::dynamicThreshold (int margin)
{
    const double ds = getDynamicSensitivity();
    return velocityAverage + (margin * ds + (128.0 - velocityAverage) * (1.0 - ds));
}

int Vorlek::accentThreshold (int level, int margin)
{
    return combineThresholds (velocityThreshold (level), dynamicThreshold (margin));
}

void Vorlek::respondToNote (int velocity)
{
    (void) velocity;
}

int Vorlek::chooseFillPiece (int velocity)
{
    (void) velocity;
    return DrumPiece::kick;
}

int Vorlek::nextCrashPiece()
{
    const int piece = secondCrashNext ? DrumPiece::crash2 : DrumPiece::crash;
    secondCrashNext = ! secondCrashNext;
    return piece;
}
