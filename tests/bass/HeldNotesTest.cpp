// Held keys and the choice of the bass note: what the hooks queue.

#include "BassTestSupport.h"

#include <algorithm>
#include <string>

namespace
{
    // Builds "state note @time" text by indexing the names with the record's state. This relies on
    // the NoteState values counting none, on, held, released upward from zero.
    std::string describe (const NoteRecord& r)
    {
        static const char* names[] = { "none", "on", "held", "released" };
        return std::string (names[r.state]) + " " + std::to_string (r.note) + " @" + std::to_string (r.time);
    }

    class HeldNotes : public BassFixture
    {
    protected:
        // Turns the whole queue into text, so one assertion can check the order and contents of
        // every entry.
        std::vector<std::string> queued() const
        {
            std::vector<std::string> out;
            for (const auto& r : bass.noteQueue)
                out.push_back (describe (r));
            return out;
        }

        using Strings = std::vector<std::string>;
    };
} // namespace

// Each case sets the last note record and the held list by hand, then sends one note-on at time 5.
// The cases expect the key to be queued only when no held key lies below it, and when nothing
// sounds or the key is at or below the sounding bass key. A record kept by holdLastNote does not
// block a higher key.
TEST_F (HeldNotes, whichNoteOnsBecomeTheBassNote)
{
    struct Case
    {
        const char* what;
        int latestState, latestNote;
        bool latestHeldByHoldLastNote;
        std::vector<int> held;
        int note;
        bool queued;
    };
    // Example: "below the bass but above a held key" has latest 60, held 48 and new key 55. 55 is
    // below 60, but 48 is held below it, so nothing is queued.
    const Case cases[] = {
        { "nothing sounds, nothing held", NoteState::none, 0, false, {}, 60, true },
        { "above the sounding bass key", NoteState::on, 48, false, { 48 }, 55, false },
        { "below the sounding bass key", NoteState::on, 48, false, { 48 }, 43, true },
        { "the sounding bass key again", NoteState::on, 48, false, { 48 }, 48, true },
        { "below the bass but above a held key", NoteState::on, 60, false, { 48 }, 55, false },
        { "after a release, nothing held", NoteState::released, 48, false, {}, 70, true },
        { "after a release, above a held key", NoteState::released, 48, false, { 50 }, 55, false },
        { "above a note the pedal holds", NoteState::held, 48, false, { 48 }, 55, false },
        { "above a note holdLastNote keeps", NoteState::held, 48, true, {}, 70, true },
        { "holdLastNote, but above a held key", NoteState::held, 48, true, { 50 }, 55, false },
    };

    for (const auto& c : cases)
    {
        // A fresh, unprepared processor per case, so one case's queue and list cannot leak into
        // the next.
        ZirpolAudioProcessor p;
        p.lastNoteRecord.state = c.latestState;
        p.lastNoteRecord.note = c.latestNote;
        p.lastNoteRecord.heldByHoldLastNote = c.latestHeldByHoldLastNote;
        for (int key : c.held)
        {
            HeldNote h;
            h.note = key;
            h.state = NoteState::on;
            p.heldNotes.push_back (h);
        }

        // The time comes from the second argument, because messageOf keeps only the bytes and
        // drops the event's position.
        p.processMidiMessage (messageOf (on (5, c.note)), 5);

        ASSERT_EQ (p.noteQueue.size(), c.queued ? 1u : 0u) << c.what;
        if (c.queued)
        {
            EXPECT_EQ (describe (p.noteQueue[0]), "on " + std::to_string (c.note) + " @5") << c.what;
        }
        // Whether or not it is queued, the key appears in the held list exactly once.
        EXPECT_EQ (std::count_if (p.heldNotes.begin(), p.heldNotes.end(), [&] (const HeldNote& h) { return h.note == c.note; }),
                   1)
            << c.what << ": the key joins the held list either way";
    }
}

TEST_F (HeldNotes, listStaysSortedAndARepeatedKeyIsRefreshed)
{
    // Keys arrive out of order at 60, 48, 72, 55, and the list is expected in ascending note
    // order.
    feed ({ on (0, 60, 90), on (1, 48, 90), on (2, 72, 90), on (3, 55, 90) });
    EXPECT_EQ (heldKeys(), (std::vector<int> { 48, 55, 60, 72 }));

    // 55 is marked as pedal-held, then pressed again at 9 with velocity 20. The existing entry is
    // updated in place instead of being added twice.
    bass.heldNotes[1].state = NoteState::held;
    feed ({ on (9, 55, 20) });

    EXPECT_EQ (heldKeys(), (std::vector<int> { 48, 55, 60, 72 }));
    const auto& refreshed = bass.heldNotes[1];
    EXPECT_EQ (refreshed.state, NoteState::on);
    EXPECT_EQ (refreshed.time, 9);
    EXPECT_DOUBLE_EQ (refreshed.velocity, 20.0 / 127.0);
    EXPECT_EQ (refreshed.startTime, 3) << "the first start time stays";
}

TEST_F (HeldNotes, releaseWithThePedalUpAndDown)
{
    // Pedal up: the bass key's release is queued at its time.
    feed ({ on (0, 48) });
    // The block consumes the queued note-on, so the release below is the only entry.
    block ({});
    feed ({ off (64, 48) });
    EXPECT_EQ (queued(), (Strings { "released 48 @64" }));
    EXPECT_TRUE (heldKeys().empty());
    // This empties the queue again so the pedal-down phase starts clean.
    block ({});

    // Pedal down: a held copy; the release comes with the pedal.
    feed ({ on (0, 48), cc (1, 64, 127), off (64, 48) });
    // Under the pedal the release is queued as "held" at the key's release time, and the key stays
    // listed in the held state.
    EXPECT_EQ (queued(), (Strings { "on 48 @0", "held 48 @64" }));
    ASSERT_EQ (heldKeys(), (std::vector<int> { 48 }));
    EXPECT_EQ (bass.heldNotes[0].state, NoteState::held);
    // Pedal up at 100 queues the release at the pedal's time and removes the key from the list.
    feed ({ cc (100, 64, 0) });
    EXPECT_EQ (queued(), (Strings { "on 48 @0", "held 48 @64", "released 48 @100" }));
    EXPECT_TRUE (heldKeys().empty());
}

TEST_F (HeldNotes, releasingOtherKeys)
{
    // Pedal down: a key above the lowest goes at once; the lowest is kept.
    feed ({ on (0, 48), on (1, 55), cc (2, 64, 127), off (3, 55) });
    // 55 is not the bass note, so releasing it under the pedal only drops it from the list and
    // queues nothing.
    EXPECT_EQ (heldKeys(), (std::vector<int> { 48 }));
    EXPECT_EQ (queued(), (Strings { "on 48 @0" }));
    // Releasing the lowest key, the bass, under the pedal keeps it listed and queues a held
    // record.
    feed ({ off (4, 48) });
    EXPECT_EQ (heldKeys(), (std::vector<int> { 48 }));
    EXPECT_EQ (queued(), (Strings { "on 48 @0", "held 48 @4" }));
    // Pedal up and a block clear both the list and the queue before the next phase.
    feed ({ cc (5, 64, 0) });
    block ({});

    // Pedal up: a key that is neither the bass note nor the lowest only leaves the list.
    feed ({ on (0, 48), on (1, 55), on (2, 60), off (3, 55) });
    // 55 is dropped from the list, and nothing is queued because the bass key 48 is still pressed.
    EXPECT_EQ (heldKeys(), (std::vector<int> { 48, 60 }));
    EXPECT_EQ (queued(), (Strings { "on 48 @0" }));
}

TEST_F (HeldNotes, pedalUpReleasesOnlyThePedalKeptKeys)
{
    // 48 is the bass note, released under the pedal; 60 is still pressed.
    feed ({ cc (0, 64, 127), on (1, 48), on (2, 60), off (3, 48) });
    feed ({ cc (5000, 64, 0) }); // far outside the chord window
    EXPECT_EQ (queued(), (Strings { "on 48 @1", "held 48 @3", "released 48 @5000" }));
    // 60 stays listed and the bass does not move to it, because the pedal release comes long after
    // 60 began.
    EXPECT_EQ (heldKeys(), (std::vector<int> { 60 }));
}

TEST_F (HeldNotes, holdLastNoteKeepsTheBassUntilTheNextNote)
{
    // With holdLastNote set, releasing the only key leaves the record held and flagged, not
    // released.
    bass.holdLastNote = true;
    feed ({ on (0, 48) });
    block ({});
    feed ({ off (10, 48) });

    const auto& latest = bass.latestNoteRecord();
    EXPECT_EQ (latest.state, NoteState::held);
    EXPECT_TRUE (latest.heldByHoldLastNote);

    // Above the previous bass note, nothing held: it becomes the bass note.
    feed ({ on (20, 60) });
    // In the plain case a key above the sounding bass would not be queued, but a note kept by
    // holdLastNote does not block it.
    EXPECT_EQ (bass.latestNoteRecord().note, 60);
    EXPECT_EQ (bass.latestNoteRecord().state, NoteState::on);
}

TEST_F (HeldNotes, chordWindowAtItsEdge)
{
    // Key 48 (the bass) and key 55 pressed; 48 released `gap` samples after
    // 55 began. 65 ms are 2866.5 samples at 44.1 kHz, exactly 3120 at 48 kHz:
    // the bass moves while the gap is below the window.
    struct Case
    {
        double rate;
        int gap;
        bool moves;
    };
    const Case cases[] = {
        { 44100.0, 1, true },
        { 44100.0, 2866, true },
        { 44100.0, 2867, false },
        { 44100.0, 10000, false },
        { 48000.0, 3119, true },
        { 48000.0, 3120, false },
    };
    for (const auto& c : cases)
    {
        ZirpolAudioProcessor p;
        // A fresh processor is prepared at each case's rate, which sets the window length in
        // samples.
        p.prepareForHost (c.rate, 512);
        p.processMidiMessage (messageOf (on (0, 48)), 0);
        p.processMidiMessage (messageOf (on (0, 55)), 100);
        // The release time is 100 + gap. At 44.1 kHz a gap of 2866 is below 2866.5 and the bass
        // moves, while 2867 is above it and the bass does not.
        p.processMidiMessage (messageOf (off (0, 48)), 100 + c.gap);

        std::vector<std::string> q;
        for (const auto& r : p.noteQueue)
            q.push_back (describe (r));
        const auto at = std::to_string (100 + c.gap);
        // When the bass moves, 55 is queued as a note-on at the release time and no release of 48
        // is queued. Otherwise 48 is released and 55 is not queued.
        const Strings expected = c.moves ? Strings { "on 48 @0", "on 55 @" + at }
                                         : Strings { "on 48 @0", "released 48 @" + at };
        EXPECT_EQ (q, expected) << c.rate << " Hz, gap " << c.gap;
        // Either way 55 is the only key left in the list.
        ASSERT_EQ (p.heldNotes.size(), 1u);
        EXPECT_EQ (p.heldNotes[0].note, 55);
    }
}

TEST_F (HeldNotes, chordWindowCountsAcrossBlocks)
{
    // 55 began at 100 in the first block; after five blocks of 512 it began
    // at 100 - 2560, so a release at 406 is 2866 samples later, at 407 2867.
    for (int releaseAt : { 406, 407 })
    {
        ZirpolAudioProcessor p;
        p.prepareForHost (44100.0, 512);
        juce::AudioBuffer<float> audio (2, 512);
        juce::MidiBuffer midi;
        // Both keys start in the first block, at positions 0 and 100.
        addTo (midi, { on (0, 48), on (100, 55) });
        for (int b = 0; b < 5; ++b)
        {
            p.processBlock (audio, midi);
            // processBlock leaves its output in the buffer, so it is cleared before the next
            // block's input.
            midi.clear();
        }
        // Each block shifts stored start times back by its 512 samples, first block included: 100
        // − 5 × 512.
        EXPECT_EQ (p.heldNotes[1].startTime, 100 - 2560);

        addTo (midi, { off (releaseAt, 48) });
        p.processBlock (audio, midi);

        // At 44.1 kHz output positions are halved.
        const auto out = eventsOf (midi);
        // The output notes sit 12 below the keys, so 48 comes out as 36 and 55 as 43. The
        // positions 406 and 407 both halve to 203.
        const std::vector<Event> expected = releaseAt == 406 ? std::vector<Event> { off (203, 36), on (203, 43) }
                                                             : std::vector<Event> { off (203, 36) };
        EXPECT_EQ (out, expected);
    }
}

TEST_F (HeldNotes, allNotesOffReleasesTheBassAndEmptiesTheList)
{
    // Three keys are held, then ten blocks flush the queue and age the notes.
    feed ({ on (0, 40), on (1, 47), on (2, 52) });
    for (int b = 0; b < 10; ++b)
        block ({});
    // Controller 123 at time 100 queues a release for the bass key 40 only, and the other keys
    // just leave the list.
    feed ({ cc (100, 123, 0) });
    EXPECT_EQ (queued(), (Strings { "released 40 @100" }));
    EXPECT_TRUE (heldKeys().empty());
}

TEST_F (HeldNotes, withoutARateTheChordWindowIsEmpty)
{
    // Without prepareForHost there is no rate, so a gap of one sample already falls outside the
    // window and 48 is released instead of the bass moving.
    ZirpolAudioProcessor unprepared;
    unprepared.processMidiMessage (messageOf (on (0, 48)), 0);
    unprepared.processMidiMessage (messageOf (on (0, 55)), 0);
    unprepared.processMidiMessage (messageOf (off (0, 48)), 1);
    ASSERT_EQ (unprepared.noteQueue.size(), 2u);
    EXPECT_EQ (unprepared.noteQueue[1].state, NoteState::released);
}
