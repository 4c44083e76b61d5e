// Block processing: the bass MIDI that replaces the block's MIDI.

#include "BassTestSupport.h"

#include <cstring>
#include <limits>
#include <random>

namespace
{
    using Events = std::vector<Event>;
    // Tests of ZirpolAudioProcessor's processBlock, in which played MIDI goes in and the bass
    // MIDI, with the messages that pass through, comes back in the same buffer. The fixture's
    // block helper runs one block (512 samples unless a length is given) on the shared processor
    // `bass`, prepared at 44.1 kHz, and returns the block's events. A test's blocks therefore run
    // in order against one state: held keys, pedal and the bass note left sounding. Tests that
    // need another rate or fresh settings build their own processor. At 44.1 kHz bass note
    // positions come out halved, so on (200, …) answers at 100.
    class BassBlock : public BassFixture
    {
    };

    // The loop the octave fold stands for.
    int foldByLoop (int note, int octave, int lowestNote)
    {
        int n = octave;
        // Steps down one octave at a time while the note, lowered by that many octaves, is below
        // the lowest note. It can end at -1, and an octave below 0 is returned as given.
        while (note - 12 * n < lowestNote && n >= 0)
            --n;
        return n;
    }
} // namespace

TEST_F (BassBlock, aNoteOnAndItsNoteOffInALaterBlock)
{
    // The played 60 sounds an octave lower, at 48. lastBassNote keeps the played key, not the
    // sounding one, and goes back to -1 on its release.
    EXPECT_EQ (block ({ on (200, 60, 100) }), (Events { on (100, 48, 100) }));
    EXPECT_EQ (bass.lastBassNote, 60);
    EXPECT_EQ (block ({ off (64, 60) }), (Events { off (32, 48) }));
    EXPECT_EQ (bass.lastBassNote, -1);
}

TEST_F (BassBlock, everyVelocityIsKept)
{
    // Each block releases its note, so every velocity starts a fresh bass note with nothing to end
    // first.
    for (int velocity = 1; velocity < 128; ++velocity)
    {
        const auto out = block ({ on (0, 60, velocity), off (10, 60) });
        ASSERT_EQ (out.size(), 2u);
        EXPECT_EQ (out[0], on (0, 48, velocity));
    }
}

TEST_F (BassBlock, playedNotesAreFoldedIntoTheBassRegister)
{
    struct Case
    {
        int octave, lowestNote, played, sounding;
    };
    // With fold = foldByLoop (played, octave, lowestNote), every case fits sounding = played − 12
    // × (fold + 1). For played 51 at octave 1 and lowest 40: 51 − 12 = 39 is below 40, so the loop
    // drops to 0, where 51 stands, and 51 sounds at 39. A note already below lowestNote ends at -1
    // and sounds as played.
    const Case cases[] = {
        { 0, 40, 60, 48 },
        { 0, 40, 40, 28 },
        { 0, 40, 39, 39 },
        { 0, 40, 52, 40 },
        { 0, 40, 0, 0 },
        { 0, 40, 127, 115 },
        { 1, 40, 52, 28 },
        { 1, 40, 51, 39 },
        { 1, 40, 40, 28 },
        { 1, 40, 39, 39 },
    };
    for (const auto& c : cases)
    {
        // A fresh processor per case, so no key held by an earlier case can become the bass note.
        ZirpolAudioProcessor p;
        p.prepareForHost (44100.0, 512);
        p.octave = c.octave;
        p.lowestNote = c.lowestNote;
        juce::AudioBuffer<float> audio (2, 512);
        juce::MidiBuffer midi;
        addTo (midi, { on (10, c.played, 77) });
        p.processBlock (audio, midi);
        EXPECT_EQ (eventsOf (midi), (Events { on (5, c.sounding, 77) })) << c.played << " octave " << c.octave;
    }
}

TEST_F (BassBlock, foldMatchesItsLoopForEverySetting)
{
    // Negative octaves are included. There the loop's n >= 0 test fails at once and the octave
    // comes back unchanged.
    for (int octave = -2; octave <= 3; ++octave)
        for (int lowest = 20; lowest <= 60; lowest += 7)
        {
            bass.octave = octave;
            bass.lowestNote = lowest;
            for (int note = 0; note < 128; ++note)
                ASSERT_EQ (bass.foldOctave (note), foldByLoop (note, octave, lowest)) << note << " " << octave << " " << lowest;
        }
}

TEST_F (BassBlock, aNewBassNoteEndsTheOldOneAtTheSamePosition)
{
    block ({ on (0, 60) });
    // 48 is lower than the held 60 and takes over: the old 48 ends and 36 starts at the same
    // output position, 150.
    EXPECT_EQ (block ({ on (300, 48, 90) }), (Events { off (150, 48), on (150, 36, 90) }));
}

TEST_F (BassBlock, theSameNoteAgainGetsNoNoteOff)
{
    block ({ on (0, 48) });
    // Replaying the sounding key sends a new note-on with the new velocity and no note-off, so the
    // bass retriggers without a gap.
    EXPECT_EQ (block ({ on (100, 48, 50) }), (Events { on (50, 36, 50) }));
}

TEST_F (BassBlock, otherMessagesPassAtTheirOwnPositions)
{
    // Pitch bend, sysex and controller 7 keep their input positions (10, 20, 300), while the note
    // between them is halved from 200 to 100.
    const Event bend { 10, { 0xE0, 0x12, 0x34 } };
    const Event sysex { 20, { 0xF0, 0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0x01, 0x02, 0xF7 } };
    EXPECT_EQ (block ({ bend, sysex, on (200, 60), cc (300, 7, 99) }),
               (Events { bend, sysex, on (100, 48), cc (300, 7, 99) }));
}

TEST_F (BassBlock, nothingAfterTheBassNoteWasReleased)
{
    block ({ on (0, 48), off (10, 48) });
    // Once nothing sounds, a repeated note-off, controller 123 and a further note-off give no
    // output. Controller 123 is consumed here, unlike controller 7, which passes.
    EXPECT_EQ (block ({ off (20, 48), cc (30, 123, 0), off (40, 48, 0, 16) }), Events {});
    EXPECT_EQ (bass.lastBassNote, -1);
}

TEST_F (BassBlock, sustainPedalHoldsTheBassUntilItGoesUp)
{
    // The pedal itself is the accompanist's input and does not pass.
    EXPECT_EQ (block ({ cc (0, 64, 127), on (10, 48), off (20, 48) }), (Events { on (5, 36) }));
    // Pedal up at 100 releases the key held since 20, and the note-off lands at 50.
    EXPECT_EQ (block ({ cc (100, 64, 0) }), (Events { off (50, 36) }));
}

// Empty blocks between 48's press and the pedal going up: none (within the
// 65 ms in which a released key moves the bass to a key still held), or six.
class BassPedalUp : public BassFixture,
                    public ::testing::WithParamInterface<int>
{
};

TEST_P (BassPedalUp, letsGoOfEveryKeyThePedalKept)
{
    // Under the pedal, 48 and then the lower 40 are pressed and released: the
    // pedal keeps both keys, 40 sounding. Once it is up no key is held, so
    // the bass stops and the next key becomes the bass note, even one above 48.
    EXPECT_EQ (block ({ cc (0, 64, 127), on (10, 48), off (200, 48) }), (Events { on (5, 36) }));
    // Six blocks of 512 at 44.1 kHz are 3072 samples, about 70 ms, which is beyond the 65 ms the
    // class comment names.
    for (int b = 0; b < GetParam(); ++b)
        block ({});
    // 40 is pressed at 0 of this block, so 36 ends and 28, which is 40 an octave down, starts at
    // 0.
    EXPECT_EQ (block ({ on (0, 40), off (100, 40) }), (Events { off (0, 36), on (0, 28) }));
    EXPECT_EQ (block ({ cc (100, 64, 0) }), (Events { off (50, 28) }));
    EXPECT_TRUE (heldKeys().empty());
    EXPECT_EQ (block ({ on (100, 50) }), (Events { on (50, 38) }));
    EXPECT_EQ (block ({ off (100, 50) }), (Events { off (50, 38) }));
}

// Runs the pedal test with 0 and with 6 empty blocks between the press of 48 and the pedal going
// up.
INSTANTIATE_TEST_SUITE_P (BassBlock, BassPedalUp, ::testing::Values (0, 6));

TEST_F (BassBlock, holdLastNoteLetsTheBassSoundOn)
{
    bass.holdLastNote = true;
    // With holdLastNote set, the release of 48 sends nothing. 36 sounds until 60 replaces it at
    // 50.
    EXPECT_EQ (block ({ on (0, 48), off (100, 48) }), (Events { on (0, 36) }));
    EXPECT_EQ (block ({ on (100, 60) }), (Events { off (50, 36), on (50, 48) }));
}

TEST_F (BassBlock, switchClickBurstReleasesEverythingAndStaysInvisible)
{
    block ({ on (0, 48), on (5, 60), cc (6, 64, 127) });
    ASSERT_EQ (bass.lastBassNote, 48);

    // The next block consumes the flag, releasing every held key and lifting the pedal.
    bass.allNotesOffPending = true;
    // 55 at 0 comes before the burst (not a new bass note: 48 still sounds);
    // 43 at 200 comes after it, when nothing is held any more.
    EXPECT_EQ (block ({ on (0, 55), on (200, 43, 70) }), (Events { off (0, 36), on (100, 31, 70) }));
    EXPECT_FALSE (bass.allNotesOffPending.load());
    EXPECT_FALSE (bass.sustainPedalDown);
    EXPECT_EQ (heldKeys(), (std::vector<int> { 43 }));

    // Consumed: the next block has no burst.
    EXPECT_EQ (block ({}), Events {});
    EXPECT_EQ (heldKeys(), (std::vector<int> { 43 }));
}

TEST_F (BassBlock, burstFollowsPlayerEventsAtPositionZero)
{
    bass.allNotesOffPending = true;
    // The burst comes after events at the same position. 36 is below the lowest note 40 and sounds
    // as played, then the burst's note-off follows it at 0, leaving nothing held and no bass note.
    EXPECT_EQ (block ({ on (0, 36, 80) }), (Events { on (0, 36, 80), off (0, 36) }));
    EXPECT_TRUE (heldKeys().empty());
    EXPECT_EQ (bass.lastBassNote, -1);
}

TEST_F (BassBlock, heldStartTimesAreLoweredByTheBlockLength)
{
    block ({ on (100, 48), on (200, 60) });
    ASSERT_EQ (bass.heldNotes.size(), 2u);
    // Start times are kept relative to the current block. A key pressed at 100 stands at 100 − 512
    // once the 512-sample block ends, and 64 lower again after a block of 64.
    EXPECT_EQ (bass.heldNotes[0].startTime, 100 - 512);
    EXPECT_EQ (bass.heldNotes[1].startTime, 200 - 512);
    block ({}, 64);
    EXPECT_EQ (bass.heldNotes[0].startTime, 100 - 576);
}

TEST_F (BassBlock, outputModes)
{
    // 0: nothing is generated or delivered, but the bass note is tracked.
    bass.midiOutputMode = 0;
    EXPECT_EQ (block ({ on (10, 60), cc (20, 7, 1) }), Events {});
    EXPECT_EQ (bass.generatedMidi->getNumEvents(), 0);
    EXPECT_EQ (bass.lastBassNote, 60);

    // Any other value: generated, never delivered.
    bass.midiOutputMode = 2;
    EXPECT_EQ (block ({ on (10, 48), cc (20, 7, 1) }), Events {});
    // The note-off of 48 comes from the 60 tracked in mode 0. The generated buffer holds the bass
    // at halved positions and controller 7 at its own, while the block's MIDI stays empty.
    EXPECT_EQ (eventsOf (*bass.generatedMidi), (Events { off (5, 48), on (5, 36), cc (20, 7, 1) }));
}

TEST_F (BassBlock, pendingChangesApplyAfterTheBlock)
{
    bass.pendingOctave = 1;
    bass.pendingLowestNote = 30;
    bass.pendingMidiOutputMode = 0;
    // Bits 1, 2 and 4 stand for octave, lowest note and output mode, as the values checked below
    // show. Each is applied only after the block that finds it, and pendingChanges is then
    // cleared.
    bass.pendingChanges = 1 | 2 | 4;
    EXPECT_EQ (block ({ on (0, 60) }), (Events { on (0, 48) })) << "this block still has the old settings";
    EXPECT_EQ (bass.octave.load(), 1);
    EXPECT_EQ (bass.lowestNote.load(), 30);
    EXPECT_EQ (bass.midiOutputMode.load(), 0);
    EXPECT_EQ (bass.pendingChanges, 0);

    bass.pendingLowestNote = 50;
    // Bit 2 alone applies the lowest note and leaves the octave at 1.
    bass.pendingChanges = 2;
    block ({});
    EXPECT_EQ (bass.lowestNote.load(), 50);
    EXPECT_EQ (bass.octave.load(), 1);
}

TEST_F (BassBlock, outputTimeByRateStaysInsideTheBlock)
{
    // Note-on at 300 and its note-off at 400 in a block of 512.
    struct Case
    {
        double rate;
        int onAt, offAt;
    };
    // Positions are halved below 88 kHz (and at rate 0), kept from 88 kHz to below 176 kHz, and
    // doubled from 176 kHz. The doubled 600 and 800 exceed the block of 512 and are held at its
    // last sample, 511.
    const Case cases[] = {
        { 0.0, 150, 200 }, // not prepared
        { 44100.0, 150, 200 },
        { 87999.0, 150, 200 },
        { 88000.0, 300, 400 },
        { 96000.0, 300, 400 },
        { 176000.0, 511, 511 }, // doubled, kept on the block's last sample
        { 192000.0, 511, 511 },
    };
    for (const auto& c : cases)
    {
        ZirpolAudioProcessor p;
        p.prepareForHost (c.rate, 512);
        juce::AudioBuffer<float> audio (2, 512);
        juce::MidiBuffer midi;
        addTo (midi, { on (300, 60), off (400, 60) });
        p.processBlock (audio, midi);
        EXPECT_EQ (eventsOf (midi), (Events { on (c.onAt, 48), off (c.offAt, 48) })) << c.rate;
    }

    ZirpolAudioProcessor p;
    p.prepareForHost (192000.0, 512);
    // At low rates toOutputTime divides by truncation toward zero (201 → 100, -3 → -1). When
    // doubling, it holds int's largest value there.
    EXPECT_EQ (p.toOutputTime (100), 200);
    EXPECT_EQ (p.toOutputTime (std::numeric_limits<int>::max()), std::numeric_limits<int>::max());
    p.prepareForHost (44100.0, 512);
    EXPECT_EQ (p.toOutputTime (201), 100);
    EXPECT_EQ (p.toOutputTime (-3), -1);
}

TEST_F (BassBlock, eventsBeforeTheBlockStillEndTheBassNote)
{
    block ({ on (0, 48) });
    // A position before the block's start (from a faulty host) is moved to its start.
    EXPECT_EQ (block ({ off (-40, 48) }), (Events { off (0, 36) }));
    // In a block of 64, -10 is moved to 0 and 5000 to the last sample, 63. 45 is lower than 50, so
    // 38 ends and 33 starts there.
    EXPECT_EQ (block ({ on (-10, 50), on (5000, 45) }, 64), (Events { on (0, 38), off (63, 38), on (63, 33) }));
}

TEST_F (BassBlock, settingsRecords)
{
    juce::MemoryBlock chunk;
    bass.getStateInformation (chunk);
    // Four 8-byte records, each a four-letter tag and a 32-bit little-endian value: octave 0,
    // lowest note 40, output mode 1 and DNRL 0, the defaults.
    const juce::uint8 expected[] = { 'O', 'C', 'T', 'A', 0, 0, 0, 0,
                                     'L', 'O', 'W', 'N', 40, 0, 0, 0,
                                     'M', 'I', 'D', 'I', 1, 0, 0, 0,
                                     'D', 'N', 'R', 'L', 0, 0, 0, 0 };
    ASSERT_EQ (chunk.getSize(), sizeof (expected));
    EXPECT_EQ (std::memcmp (chunk.getData(), expected, sizeof (expected)), 0);

    // Appended to what the block holds; negative values little-endian.
    bass.octave = -2;
    bass.lowestNote = 300;
    bass.holdLastNote = true;
    juce::MemoryBlock more ("xy", 2);
    bass.getStateInformation (more);
    // The two bytes already there come first, then the same 32 bytes. 300 is 0x012C, so LOWN's
    // value reads 2C 01, and DNRL carries holdLastNote as 1.
    ASSERT_EQ (more.getSize(), 34u);
    const auto* b = static_cast<const juce::uint8*> (more.getData());
    EXPECT_EQ (std::memcmp (b + 2, "OCTA\xFE\xFF\xFF\xFF", 8), 0);
    EXPECT_EQ (std::memcmp (b + 10, "LOWN\x2C\x01\x00\x00", 8), 0);
    EXPECT_EQ (std::memcmp (b + 26, "DNRL\x01\x00\x00\x00", 8), 0);

    // Read back: octave and lowest note only.
    ZirpolAudioProcessor restored;
    // The records start after the two prefix bytes. The stored holdLastNote of 1 does not come
    // back.
    restored.setStateInformation (b + 2, 32);
    EXPECT_EQ (restored.octave.load(), -2);
    EXPECT_EQ (restored.lowestNote.load(), 300);
    EXPECT_EQ (restored.midiOutputMode.load(), 1);
    EXPECT_FALSE (restored.holdLastNote.load());
}

TEST_F (BassBlock, settingsReadOnlyWhereTheirTagsStand)
{
    struct Case
    {
        const char* what;
        std::vector<juce::uint8> bytes;
        int octave, lowestNote;
    };
    // A record is read only when all eight bytes are present. A MIDI record in front keeps the
    // LOWN after it from being read. A case cut short keeps the defaults, octave 0 and lowest note
    // 40.
    const Case cases[] = {
        { "lowest note first", { 'L', 'O', 'W', 'N', 30, 0, 0, 0 }, 0, 30 },
        { "octave alone", { 'O', 'C', 'T', 'A', 2, 0, 0, 0 }, 2, 40 },
        { "octave, lowest note cut short", { 'O', 'C', 'T', 'A', 2, 0, 0, 0, 'L', 'O', 'W', 'N', 30, 0, 0 }, 2, 40 },
        { "unknown tag first", { 'M', 'I', 'D', 'I', 0, 0, 0, 0, 'L', 'O', 'W', 'N', 30, 0, 0, 0 }, 0, 40 },
        { "too short", { 'O', 'C', 'T', 'A', 2 }, 0, 40 },
        { "empty", {}, 0, 40 },
    };
    for (const auto& c : cases)
    {
        ZirpolAudioProcessor p;
        p.setStateInformation (c.bytes.data(), (int) c.bytes.size());
        EXPECT_EQ (p.octave.load(), c.octave) << c.what;
        EXPECT_EQ (p.lowestNote.load(), c.lowestNote) << c.what;
    }
    ZirpolAudioProcessor p;
    // A null pointer and a negative size are both left unread, leaving octave 0.
    p.setStateInformation (nullptr, 8);
    p.setStateInformation ("OCTA\x01\x00\x00\x00", -8);
    EXPECT_EQ (p.octave.load(), 0);
}

TEST_F (BassBlock, extremeSettingsFromAChunkStillFinishEveryBlock)
{
    // Octave and lowest note are at the int limits, set directly with no prepareForHost. The block
    // must still return, and each output byte must be below 256.
    const int extremes[][2] = { { std::numeric_limits<int>::max(), std::numeric_limits<int>::min() },
                                { std::numeric_limits<int>::min(), std::numeric_limits<int>::max() },
                                { std::numeric_limits<int>::max(), std::numeric_limits<int>::max() } };
    for (const auto& e : extremes)
    {
        ZirpolAudioProcessor p;
        p.octave = e[0];
        p.lowestNote = e[1];
        juce::AudioBuffer<float> audio (2, 256);
        juce::MidiBuffer midi;
        addTo (midi, { on (1, 60), on (2, 30), off (3, 30), cc (4, 123, 0) });
        p.processBlock (audio, midi);
        for (const auto& ev : eventsOf (midi))
            for (int byte : ev.bytes)
                EXPECT_LT (byte, 256);
    }
}

TEST_F (BassBlock, identityAndEmptyOverrides)
{
    // The fixture's processor reports 44.1 kHz and blocks of 512, the values that block() and the
    // expected positions in this file rely on.
    EXPECT_EQ (bass.getName(), juce::String ("Vorlek"));
    EXPECT_TRUE (bass.acceptsMidi());
    EXPECT_TRUE (bass.producesMidi());
    EXPECT_FALSE (bass.hasEditor());
    EXPECT_EQ (bass.createEditor(), nullptr);
    EXPECT_EQ (bass.getNumPrograms(), 1);
    EXPECT_EQ (bass.getCurrentProgram(), 0);
    EXPECT_TRUE (bass.getProgramName (0).isEmpty());
    EXPECT_EQ (bass.getTailLengthSeconds(), 0.0);
    EXPECT_EQ (bass.getSampleRate(), 44100.0);
    EXPECT_EQ (bass.getBlockSize(), 512);
}

// Random input of every kind, checked against what must always hold: the
// held list stays sorted with one entry per key, every bass event lies inside
// its block, the output never exceeds its capacity, and the bass MIDI never
// leaves a note sounding when the next one starts or after the switch burst.
TEST_F (BassBlock, randomInputKeepsEveryInvariant)
{
    // A fixed seed makes each run see the same 3000 blocks per rate.
    std::mt19937 random (20240611);
    auto pick = [&random] (int lo, int hi) { return std::uniform_int_distribution<int> (lo, hi) (random); };

    for (const double rate : { 44100.0, 96000.0, 192000.0 })
    {
        ZirpolAudioProcessor p;
        p.prepareForHost (rate, 1024);
        int sounding = -1; // the bass note that the output leaves sounding

        for (int b = 0; b < 3000; ++b)
        {
            // About one block in seven has 0 to 2 samples; the rest have up to the prepared 1024.
            const int numSamples = pick (0, 6) == 0 ? pick (0, 2) : pick (1, 1024);
            const bool switchClicked = pick (0, 50) == 0;
            p.allNotesOffPending = switchClicked;
            p.holdLastNote = pick (0, 200) == 0 ? ! p.holdLastNote : p.holdLastNote.load();

            juce::MidiBuffer midi;
            // Usually up to 8 events, and in about one block in four up to 200, to press on the
            // held list and the output capacity.
            const int numEvents = pick (0, 3) == 0 ? pick (0, 200) : pick (0, 8);
            for (int i = 0; i < numEvents; ++i)
            {
                // Positions reach up to 20 samples outside the block on each side.
                const int position = pick (-20, numSamples + 20);
                const int kind = pick (0, 9);
                std::vector<juce::uint8> raw;
                // Kinds 0–3 are note-ons and 4–6 note-offs on any channel. Kind 7 is the pedal or
                // controller 123, kind 8 any status byte with data bytes that may exceed 127, and
                // kind 9 a sysex.
                if (kind < 4)
                    raw = { (juce::uint8) (0x90 | pick (0, 15)), (juce::uint8) pick (20, 90), (juce::uint8) pick (0, 127) };
                else if (kind < 7)
                    raw = { (juce::uint8) (0x80 | pick (0, 15)), (juce::uint8) pick (20, 90), (juce::uint8) pick (0, 127) };
                else if (kind == 7)
                    raw = { 0xB0, (juce::uint8) (pick (0, 3) == 0 ? 123 : 64), (juce::uint8) pick (0, 127) };
                else if (kind == 8)
                    raw = { (juce::uint8) pick (0x80, 0xFF), (juce::uint8) pick (0, 255), (juce::uint8) pick (0, 255) };
                else
                    raw = { 0xF0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0xF7 };
                midi.addEvent (raw.data(), (int) raw.size(), position);
            }

            juce::AudioBuffer<float> audio (2, numSamples);
            p.processBlock (audio, midi);

            ASSERT_LE (p.heldNotes.size(), ZirpolAudioProcessor::maxHeldNotes);
            for (size_t i = 1; i < p.heldNotes.size(); ++i)
                ASSERT_LT (p.heldNotes[i - 1].note, p.heldNotes[i].note);
            // noteQueue must be drained by the end of every block.
            ASSERT_TRUE (p.noteQueue.empty());
            ASSERT_LE ((size_t) midi.data.size(), ZirpolAudioProcessor::generatedMidiCapacity);

            for (const auto& ev : eventsOf (midi))
            {
                // Bass events are the channel-1 notes; the rest was passed through.
                if (ev.bytes.size() != 3 || (ev.bytes[0] != 0x90 && ev.bytes[0] != 0x80))
                    continue;
                ASSERT_GE (ev.position, 0);
                // A block of 0 samples still places its bass events at 0.
                ASSERT_LE (ev.position, std::max (0, numSamples - 1));
                if (ev.bytes[0] == 0x90)
                {
                    // A note-on is allowed only when nothing sounds or when it repeats the
                    // sounding note, which retriggers. Note-offs of other notes change nothing.
                    ASSERT_TRUE (sounding == -1 || sounding == ev.bytes[1])
                        << "note-on " << ev.bytes[1] << " while " << sounding << " sounds, block " << b;
                    sounding = ev.bytes[1];
                }
                else if (ev.bytes[1] == sounding)
                {
                    sounding = -1;
                }
            }
        }

        // With holdLastNote off, the switch burst stops whatever sounds.
        p.holdLastNote = false;
        // A last block of 64 with the burst pending must end the note left sounding and empty the
        // held list.
        p.allNotesOffPending = true;
        juce::AudioBuffer<float> audio (2, 64);
        juce::MidiBuffer midi;
        p.processBlock (audio, midi);
        for (const auto& ev : eventsOf (midi))
            if (ev.bytes[0] == 0x80 && ev.bytes[1] == sounding)
                sounding = -1;
        EXPECT_EQ (sounding, -1) << rate;
        EXPECT_TRUE (p.heldNotes.empty());
    }
}
