/*
 * A Vorlek subclass whose overrides return plain settings fields and append each hit and editor
 * notification to vectors, so a test can set inputs directly and inspect the engine's outputs
 * afterwards. Hits are stamped with `now`, which the test must set before the engine strikes.
 * applyResolution records the new value, updates resolution and stepLength, emits a
 * resolutionChanged event and clears pendingResolution. hitsOf and eventValues filter the records
 * by piece or by event kind.
 */
#pragma once

#include "Vorlek.h"

#include <vector>

// A processor stand-in for engine tests: plain settings, and a record of
// every hit, editor event and resolution change the engine asks for.
struct FakeProcessor : Vorlek
{
    struct Hit
    {
        // time is the value of `now` when playHit ran, not a time the engine passes in, so a test
        // that never sets `now` records every hit at 0.
        int piece, velocity, time; // time: the grid time the test set in `now`
        bool operator== (const Hit& o) const { return piece == o.piece && velocity == o.velocity && time == o.time; }
    };

    struct Event
    {
        enum Kind
        {
            resolutionChanged,
            gridPosition,
            fillCountdown,
            timingLight,
            flashAll,
            sensitivityFlash
        } kind;
        int value;
        bool operator== (const Event& o) const { return kind == o.kind && value == o.value; }
    };

    // Settings
    int hostBlockSize = 512;
    int pendingResolution = 0;
    int resolution = 2;
    double tempo = 120.0;
    double sampleRate = 44100.0;
    bool autoKick = false;
    bool autoSnare = false;
    double velocitySensitivity = 0.5;
    double dynamicSensitivity = 0.5;

    // What happened
    std::vector<Hit> hits;
    std::vector<Event> events;
    std::vector<int> appliedResolutions;
    int now = 0;

    // With the defaults this starts at 44100 × 60 / (2 × 120) = 11025 samples per step.
    FakeProcessor() { stepLength = computeStepLength(); }

    // Samples per step, with `resolution` steps per beat; for example, 48000 Hz at resolution 2
    // and 120 bpm gives 12000.
    double computeStepLength() const { return sampleRate * 60.0 / (resolution * tempo); }

    int getHostBlockSize() override { return hostBlockSize; }
    void playHit (int piece, int velocity) override { hits.push_back ({ piece, velocity, now }); }
    int getPendingResolution() override { return pendingResolution; }
    int getResolution() override { return resolution; }
    double getTempo() override { return tempo; }
    bool getAutoKick() override { return autoKick; }
    bool getAutoSnare() override { return autoSnare; }
    double getVelocitySensitivity() override { return velocitySensitivity; }
    double getDynamicSensitivity() override { return dynamicSensitivity; }
    // Truncates, so 44100 Hz gives 44 and 22050 Hz gives 22.
    int getSamplesPerMillisecond() override { return (int) (sampleRate / 1000.0); }
    void onResolutionChanged() override { events.push_back ({ Event::resolutionChanged, 0 }); }
    void onGridPosition (int position, int) override { events.push_back ({ Event::gridPosition, position }); }
    void onFillCountdown (int stepsLeft) override { events.push_back ({ Event::fillCountdown, stepsLeft }); }
    void onTimingLight (int code) override { events.push_back ({ Event::timingLight, code }); }
    void onFlashAll() override { events.push_back ({ Event::flashAll, 0 }); }
    void onSensitivityFlash (int which) override { events.push_back ({ Event::sensitivityFlash, which }); }

    // stepLength is recomputed before the resolutionChanged event is recorded, and
    // pendingResolution reads 0 afterwards.
    void applyResolution (int n) override
    {
        appliedResolutions.push_back (n);
        resolution = n;
        stepLength = computeStepLength();
        onResolutionChanged();
        pendingResolution = 0;
    }

    std::vector<Hit> hitsOf (int piece) const
    {
        std::vector<Hit> r;
        for (const auto& h : hits)
            if (h.piece == piece)
                r.push_back (h);
        return r;
    }

    std::vector<int> eventValues (Event::Kind kind) const
    {
        std::vector<int> r;
        for (const auto& e : events)
            if (e.kind == kind)
                r.push_back (e.value);
        return r;
    }
};
