#pragma once

// One point of the half-step grid of a 4/4 bar.
struct GridPosition
{
    int bar = 0;
    int beat = 0; // 0..3
    int step = 0; // 0..resolution - 1
    int half = 0; // 0 or 1
    int time = 0; // samples from the start of the current block

    // Compares bar, beat, step and half in that order; time is ignored.
    bool isAfter (const GridPosition& other) const noexcept
    {
        if (bar != other.bar)
            return bar > other.bar;
        if (beat != other.beat)
            return beat > other.beat;
        if (step != other.step)
            return step > other.step;
        return half > other.half;
    }

    // Position in 32nds of the bar, 0..31 for resolution 1, 2 or 4.
    int getPositionIn32nds (int resolution) const noexcept
    {
        return 8 * beat + (4 * (2 * step + (half > 0 ? 1 : 0))) / resolution;
    }

    bool operator== (const GridPosition& o) const noexcept
    {
        return bar == o.bar && beat == o.beat && step == o.step && half == o.half && time == o.time;
    }
    bool operator!= (const GridPosition& o) const noexcept { return ! (*this == o); }
};
