#pragma once

#include "FakeProcessor.h"

#include <string>
#include <vector>

// Helpers for driving the engine the way the block scheduler does, on one
// endless block (times are never lowered), and for placing it at a grid point.

namespace rig
{
    inline char pieceLetter (int piece)
    {
        return "SKCORXYHML"[piece];
    }

    // Hits as text, e.g. "C104 K104", in the order they were struck.
    inline std::string describe (const std::vector<FakeProcessor::Hit>& hits, size_t from = 0)
    {
        std::string s;
        for (size_t i = from; i < hits.size(); ++i)
        {
            if (! s.empty())
                s += ' ';
            s += pieceLetter (hits[i].piece);
            s += std::to_string (hits[i].velocity);
        }
        return s;
    }

    inline int pos32 (FakeProcessor& e, const GridPosition& p)
    {
        return p.getPositionIn32nds (e.resolution);
    }

    // The grid point at a position in 32nds for the engine's resolution.
    inline GridPosition gridPoint (int bar, int position, int resolution)
    {
        const int perStep = 8 / resolution;
        const int inBeat = position % 8;
        return { bar, position / 8, inBeat / perStep, inBeat % perStep != 0 ? 1 : 0, 0 };
    }

    // Puts the engine inside the listening window of a grid point, before
    // (passed = false) or after its main step.
    inline void placeAt (FakeProcessor& e, int bar, int position, bool passed)
    {
        e.currentPosition = gridPoint (bar, position, e.resolution);
        e.nextPosition = e.currentPosition;
        e.windowOpen = true;
        e.gridPointPassed = passed;
    }

    // Runs grid events at the scheduler's times.
    struct GridDriver
    {
        FakeProcessor& e;

        explicit GridDriver (FakeProcessor& engine) : e (engine) {}

        int dueTime() const { return e.getNextGridEventTime(); }

        bool gridPointDue() const { return e.windowOpen && ! e.gridPointPassed; }

        void step()
        {
            e.now = dueTime();
            e.processGridEvent();
        }

        // Every grid event due at or before `time` (a note at an event's time
        // comes after the event).
        void runUntil (int time)
        {
            while (dueTime() <= time)
                step();
        }

        void note (int velocity, int time)
        {
            runUntil (time);
            e.now = time;
            e.processNoteOn (velocity, time);
        }

        // Runs up to (not including) the grid-point event of a position.
        void runToGridPoint (int bar, int position)
        {
            for (int guard = 0; guard < 100000; ++guard)
            {
                if (gridPointDue() && e.nextPosition.bar == bar && pos32 (e, e.nextPosition) == position)
                    return;
                step();
            }
        }

        // Sample time of the grid point the engine will play next.
        int nextGridPointTime() const { return e.nextPosition.time; }
    };
    // A freshly reset engine at the given resolution and rate: velocityAverage
    // 90 (base velocity 104), the first grid point at time 0.
    inline FakeProcessor& configure (FakeProcessor& e, int resolution, double sampleRate = 44100.0)
    {
        e.hostBlockSize = 0;
        e.resolution = resolution;
        e.sampleRate = sampleRate;
        e.stepLength = e.computeStepLength();
        e.resetEngine();
        return e;
    }
} // namespace rig
