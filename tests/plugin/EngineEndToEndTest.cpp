// The drum engine through the plug-in's MIDI output: the automatic part and
// the answers to a scripted performance, at their exact samples.

#include "PluginHarness.h"

#include "VorlekTypes.h"

#include <algorithm>
#include <ostream>
#include <tuple>

using harness::control;

namespace
{
    // Default drum map notes.
    constexpr int snare = 38, kick = 36, closedHiHat = 42, openHiHat = 46, ride = 51, crash = 49, highTom = 45;

    struct Note
    {
        long long time;
        int note, velocity;
        bool operator<(const Note& o) const { return std::tie (time, note, velocity) < std::tie (o.time, o.note, o.velocity); }
        bool operator== (const Note& o) const { return time == o.time && note == o.note && velocity == o.velocity; }
    };

    std::ostream& operator<< (std::ostream& s, const Note& n)
    {
        return s << "{" << n.time << ", " << n.note << ", " << n.velocity << "}";
    }

    // 120 BPM, resolution 2, 44100 Hz: a step of 11025 samples, of which the
    // free-running grid keeps 11024 (5512 per half-step). START places bar 0's
    // downbeat one block into the first running block.
    struct Grid
    {
        long long origin;
        long long at (int bar, int position32) const
        {
            return origin + 11024LL * (bar * 8 + position32 / 4) + (position32 % 4 != 0 ? 5512 : 0);
        }
    };

    std::unique_ptr<vsthost::Plugin> startMidiOutput (int blockSize, bool autoDrums)
    {
        auto plugin = harness::loadControlled (44100.0, blockSize);
        if (plugin == nullptr)
            return nullptr;
        control (*plugin, TestControl::setKitMode, (float) KitMode::midiOutput);
        control (*plugin, TestControl::setTempo, 120.0f);
        control (*plugin, TestControl::setResolution, 2.0f);
        control (*plugin, TestControl::setAutoKick, autoDrums ? 1.0f : 0.0f);
        control (*plugin, TestControl::setAutoSnare, autoDrums ? 1.0f : 0.0f);
        control (*plugin, TestControl::start);
        return plugin;
    }

    std::vector<Note> drumNotes (const vsthost::Rendered& r, long long until)
    {
        std::vector<Note> notes;
        for (const auto& e : r.midi)
        {
            EXPECT_TRUE (harness::isDrumNoteOn (e));
            if (e.time < until)
                notes.push_back ({ e.time, e.bytes[1], e.bytes[2] });
        }
        std::sort (notes.begin(), notes.end());
        return notes;
    }
} // namespace

TEST (EngineEndToEnd, eightBarsWithoutInputPlayTheAutomaticPart)
{
    for (int blockSize : { 512, 97 })
    {
        auto plugin = startMidiOutput (blockSize, true);
        ASSERT_NE (plugin, nullptr);
        const Grid grid { blockSize };

        vsthost::Session session (*plugin);
        const long long end = grid.at (8, 0); // bar 8's downbeat, not included
        const auto r = session.run (end + 1000);

        std::vector<Note> expected;
        for (int bar = 0; bar < 8; ++bar)
        {
            for (int position = 0; position < 32; position += 4)
            {
                const long long t = grid.at (bar, position);
                const bool lastStepOfOddBar = position == 28 && bar % 2 == 1;
                if (lastStepOfOddBar)
                    expected.push_back ({ t, openHiHat, 104 });
                else
                    expected.push_back ({ t, closedHiHat, position % 8 == 0 ? 104 : 65 });
                if (position == 0 || position == 16)
                    expected.push_back ({ t, kick, 104 });
                if (position == 8 || position == 24)
                    expected.push_back ({ t, snare, 104 });
            }
        }
        std::sort (expected.begin(), expected.end());

        EXPECT_EQ (drumNotes (r, end), expected) << "block size " << blockSize;
    }
}

TEST (EngineEndToEnd, scriptedPerformanceIsAnsweredAtTheRightSamples)
{
    // Auto kick and snare off, so that every drum but the hi-hat is an answer.
    // Every note is 90 until the loud run, so the drums' level stays at 90
    // (base velocity 104); a note of 120 is answered at 119, of 127 at 122.
    for (int blockSize : { 512, 128 })
    {
        auto plugin = startMidiOutput (blockSize, false);
        ASSERT_NE (plugin, nullptr);
        const Grid g { blockSize };

        const std::vector<vsthost::MidiEvent> input = {
            vsthost::MidiEvent::make ((int) g.at (0, 4) - 1000, 0x90, 60, 90), // early: kick at the grid point
            vsthost::MidiEvent::make ((int) g.at (0, 4) + 3000, 0x80, 60, 0),
            vsthost::MidiEvent::make ((int) g.at (0, 8) + 500, 0x90, 62, 90),    // late: snare at once
            vsthost::MidiEvent::make ((int) g.at (0, 12) + 2400, 0x90, 64, 127), // after the window closed: nothing
            vsthost::MidiEvent::make ((int) g.at (0, 12) + 3300, 0x90, 65, 127), // before the next one opens: nothing
            vsthost::MidiEvent::make ((int) g.at (0, 14) - 800, 0x90, 67, 90),   // early on a half-step
            vsthost::MidiEvent::make ((int) g.at (0, 18) + 300, 0x90, 69, 90),   // late on a half-step
            vsthost::MidiEvent::make ((int) g.at (1, 0) + 200, 0x90, 60, 90),    // kick on the downbeat
            vsthost::MidiEvent::make ((int) g.at (1, 4) + 100, 0x90, 72, 120),   // accent after the kick: a fill starts
            vsthost::MidiEvent::make ((int) g.at (1, 6) + 100, 0x90, 74, 120),   // half a step on: tracked
            vsthost::MidiEvent::make ((int) g.at (1, 8) + 100, 0x90, 76, 120),   // and again, on a step
            vsthost::MidiEvent::make ((int) g.at (2, 0) - 500, 0x90, 84, 127),   // loud downbeat: the crash ends the fill
        };

        const std::vector<Note> expected = {
            { g.at (0, 4), kick, 104 },
            { g.at (0, 8) + 500, snare, 104 },
            { g.at (0, 14), kick, 104 },
            { g.at (0, 18) + 300, kick, 104 },
            { g.at (1, 0) + 200, kick, 104 },
            { g.at (1, 4) + 100, kick, 119 }, // the fill's first note: high tom, with a kick on the step
            { g.at (1, 4) + 100, highTom, 119 },
            { g.at (1, 6) + 100, snare, 119 },
            { g.at (1, 8) + 100, kick, 119 },
            { g.at (1, 8) + 100, snare, 119 },
            { g.at (1, 28), openHiHat, 104 },
            // Early: the crash waits for the grid point. The note came long after
            // the fill's last one, so the fill is no longer tracked: no kick.
            { g.at (2, 0), crash, 122 },
            { g.at (2, 0), ride, 104 }, // the bar the fill ended in begins with the ride
        };

        vsthost::Session session (*plugin);
        const long long until = g.at (2, 0) + 3000;
        const auto r = session.run (until, input);

        std::vector<Note> answers;
        for (const auto& n : drumNotes (r, until))
            if (n.note != closedHiHat)
                answers.push_back (n);

        EXPECT_EQ (answers, expected) << "block size " << blockSize;
    }
}
