#pragma once

// Dense playing for the real-time tests, one block at a time: a run of loose
// notes pressed and released anywhere (a release is a note-off or a note-on
// of velocity 0), chords pressed and released, the sustain pedal and pitch
// bend in every block, and now and then an all-notes-off controller and a
// SysEx message. The same seed gives the same blocks.

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <random>

class DenseMidi
{
public:
    explicit DenseMidi (unsigned seed) : random (seed) {}

    // Replaces the buffer's events with one block's, all within the block.
    void fill (juce::MidiBuffer& midi, int numSamples)
    {
        midi.clear();
        const auto anywhere = [this, numSamples] { return pick (0, numSamples - 1); };

        for (int i = 0; i < 16; ++i)
        {
            const int pressedAt = anywhere();
            add (midi, pressedAt, { 0x90, pick (30, 90), pick (1, 127) });
            const int releasedAt = anywhere();
            add (midi, releasedAt, { oneIn (2) ? 0x80 : 0x90, pick (30, 90), 0 });
        }

        const int chords = pick (1, 4);
        for (int c = 0; c < chords; ++c)
        {
            const int at = anywhere(), root = pick (28, 70);
            for (int interval : { 0, 4, 7, 11, 14 })
            {
                const int time = std::min (at + pick (0, 3), numSamples - 1);
                add (midi, time, { pick (0, 2) != 0 ? 0x90 : 0x80, root + interval, pick (1, 127) });
            }
        }

        const int pedalAt = anywhere();
        add (midi, pedalAt, { 0xB0, 64, pick (0, 1) * 127 });
        const int bendAt = anywhere();
        add (midi, bendAt, { 0xE0, 0, pick (0, 127) });
        if (oneIn (30))
            add (midi, anywhere(), { 0xB0, 123, 0 });
        if (oneIn (20))
        {
            const juce::uint8 sysex[] = { 0xF0, 0x7D, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0xF7 };
            midi.addEvent (sysex, (int) sizeof (sysex), anywhere());
        }
    }

    // From the same sequence, for anything else a test varies per block.
    int pick (int lo, int hi) { return std::uniform_int_distribution<int> (lo, hi) (random); }
    bool oneIn (int n) { return pick (1, n) == 1; }

private:
    struct Bytes
    {
        int status, data1, data2;
    };

    static void add (juce::MidiBuffer& midi, int time, Bytes b)
    {
        const juce::uint8 bytes[] = { (juce::uint8) b.status, (juce::uint8) b.data1, (juce::uint8) b.data2 };
        midi.addEvent (bytes, 3, time);
    }

    std::mt19937 random;
};
