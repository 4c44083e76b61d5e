// The bass accompanist inside the plug-in: the drum engine follows the bass
// notes it derives (the lowest key of a chord), and no bass MIDI leaves.

#include "PluginHarness.h"

using harness::control;

namespace
{
    // A chord struck one block into the "and" of beat two (the grid point at
    // 32nds position 12), where an accent is answered with a crash.
    struct ChordCase
    {
        const char* what;
        bool bassOn;
        int lowVelocity, highVelocity;
        bool crash;
    };

    std::vector<vsthost::MidiEvent> runChord (const ChordCase& c)
    {
        auto plugin = harness::loadControlled (44100.0, 512);
        if (plugin == nullptr)
            return {};
        control (*plugin, TestControl::setKitMode, -1.0f);
        if (c.bassOn)
            control (*plugin, TestControl::bassSwitchClick);
        control (*plugin, TestControl::start);

        // The downbeat lies one block in; the "and" of two three steps of
        // 11,025 samples (less the grid's truncation) later. The chord comes
        // at the block start 208 samples after it, inside its window.
        const int chordTime = 66 * 512;
        std::vector<vsthost::MidiEvent> input = {
            vsthost::MidiEvent::make (chordTime, 0x90, 48, c.lowVelocity),
            vsthost::MidiEvent::make (chordTime, 0x90, 55, c.highVelocity),
            vsthost::MidiEvent::make (chordTime, 0x90, 64, c.highVelocity),
            vsthost::MidiEvent::make (chordTime + 8000, 0x80, 48, 0),
            vsthost::MidiEvent::make (chordTime + 8000, 0x80, 55, 0),
            vsthost::MidiEvent::make (chordTime + 8000, 0x80, 64, 0),
            vsthost::MidiEvent::make (chordTime + 9000, 0xB0, 7, 90),
        };
        vsthost::Session session (*plugin);
        return session.run (44100 * 2, input).midi;
    }
} // namespace

TEST (BassEndToEnd, theDrumsFollowTheLowestKeyOfAChordAndNoBassMidiLeaves)
{
    const ChordCase cases[] = {
        { "bass on, loud lowest key", true, 127, 60, true },
        { "bass on, soft lowest key", true, 60, 127, false },
        { "bass off, loud upper keys", false, 60, 127, true },
    };

    for (const auto& c : cases)
    {
        const auto midi = runChord (c);
        ASSERT_FALSE (midi.empty()) << c.what;

        bool crashAtChord = false;
        for (const auto& e : midi)
        {
            EXPECT_EQ (e.bytes[0], 0x99) << c.what << ": only the drums' note-ons leave";
            if ((e.bytes[1] == 49 || e.bytes[1] == 50) && e.time == 66 * 512)
                crashAtChord = true;
        }
        EXPECT_EQ (crashAtChord, c.crash) << c.what;
    }
}
