// The plug-in as a host sees it: identity, and the audio and MIDI of the
// processor's block handling, through the VST 2 binary interface.

#include "PluginHarness.h"

#include "VorlekTypes.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using harness::control;
using harness::floatBits;
using harness::putRecord;

// Uses the shipped build rather than the test-control one, so these are the values a host sees
// when it loads the released module.
TEST (Plugin, reportsItsIdentityToTheHost)
{
    auto plugin = harness::loadShipped();
    ASSERT_NE (plugin, nullptr);
    auto& fx = plugin->effect();

    EXPECT_EQ (plugin->getString (effGetEffectName), "Vorlek");
    EXPECT_EQ (plugin->getString (effGetProductString), "Vorlek");
    EXPECT_EQ (plugin->getString (effGetVendorString), "Zavkelmorinths");
    EXPECT_EQ (fx.uniqueID, 0x566F726C); // "Vorl"
    EXPECT_EQ (fx.version, 0x20000);
    EXPECT_EQ (plugin->dispatch (effGetVendorVersion), 0x20000);
    EXPECT_EQ (plugin->dispatch (effGetPlugCategory), kPlugCategSynth);

    EXPECT_TRUE (fx.flags & effFlagsIsSynth);
    EXPECT_TRUE (fx.flags & effFlagsHasEditor);
    EXPECT_TRUE (fx.flags & effFlagsProgramChunks);
    EXPECT_TRUE (fx.flags & effFlagsCanReplacing);
    EXPECT_FALSE (fx.flags & effFlagsCanDoubleReplacing);

    // With no parameters, the host has nothing to automate per parameter, and stored settings go
    // through the chunk that the program-chunks flag announces.
    EXPECT_EQ (fx.numInputs, 0);
    EXPECT_EQ (fx.numOutputs, 2);
    EXPECT_EQ (fx.numPrograms, 1);
    EXPECT_EQ (fx.numParams, 0);
    EXPECT_EQ (fx.initialDelay, 0);

    EXPECT_EQ (plugin->canDo ("receiveVstEvents"), 1);
    EXPECT_EQ (plugin->canDo ("receiveVstMidiEvent"), 1);
    EXPECT_EQ (plugin->canDo ("sendVstEvents"), 1);
    EXPECT_EQ (plugin->canDo ("sendVstMidiEvent"), 1);
    EXPECT_EQ (plugin->canDo ("receiveVstTimeInfo"), 1);

    // The buffer starts non-empty, so the check passes only if the plug-in writes an empty name
    // into it.
    char programName[64] = { 'x' };
    plugin->dispatch (effGetProgramName, 0, 0, programName);
    EXPECT_STREQ (programName, "");
}

TEST (Plugin, stoppedGridIsSilentAndSendsNoMidiWhateverTheInput)
{
    // Each pass uses a fresh instance, once in the default kit mode and once in kit mode -1. The
    // start control is never sent, so the grid stays stopped.
    for (bool midiOutput : { false, true })
    {
        auto plugin = harness::loadControlled();
        ASSERT_NE (plugin, nullptr);
        if (midiOutput)
            control (*plugin, TestControl::setKitMode, -1.0f);
        control (*plugin, TestControl::setAutoKick, 1.0f);
        control (*plugin, TestControl::setAutoSnare, 1.0f);

        vsthost::Session session (*plugin);
        // Two seconds of note-ons and note-offs every 97 samples, plus a controller and a pitch
        // bend. None of it may start sound or MIDI while the grid is stopped.
        auto events = harness::densePlaying (44100 * 2);
        events.push_back (vsthost::MidiEvent::make (1000, 0xB0, 7, 100));
        events.push_back (vsthost::MidiEvent::make (2000, 0xE0, 0, 64));
        const auto r = session.run (44100 * 2, events);

        EXPECT_TRUE (harness::allSilent (r)) << "midi output mode " << midiOutput;
        EXPECT_TRUE (r.midi.empty()) << "midi output mode " << midiOutput;
    }
}

TEST (Plugin, midiOutputModeIsSilentAndSendsOnlyDrumNoteOns)
{
    auto plugin = harness::loadControlled();
    ASSERT_NE (plugin, nullptr);
    control (*plugin, TestControl::setKitMode, -1.0f);
    control (*plugin, TestControl::setAutoKick, 1.0f);
    control (*plugin, TestControl::setAutoSnare, 1.0f);
    // The start control runs the grid with automatic kick and snare, so drum note-ons leave while
    // the audio stays silent.
    control (*plugin, TestControl::start);

    vsthost::Session session (*plugin);
    auto events = harness::densePlaying (44100 * 4);
    events.push_back (vsthost::MidiEvent::make (3000, 0xB0, 64, 127));
    events.push_back (vsthost::MidiEvent::make (5000, 0xC0, 5, 0));

    // An audition between blocks leaves with the next block.
    vsthost::Rendered r = session.run (44100 * 2, events);
    // Sent after the first run has returned, so it falls between blocks. The value is the velocity
    // and the pointer argument carries the piece.
    control (*plugin, TestControl::audition, 100.0f, DrumPiece::openHiHat);
    const long long auditionBlockStart = session.position;
    vsthost::Rendered r2 = session.run (44100 * 2);

    EXPECT_TRUE (harness::allSilent (r));
    EXPECT_TRUE (harness::allSilent (r2));
    for (const auto* out : { &r.midi, &r2.midi })
        for (const auto& e : *out)
            EXPECT_EQ (e.bytes[0], 0x99) << "only channel-10 note-ons leave";

    bool auditionSent = false;
    // The open hi-hat audition is looked for as note 46 with velocity 100, at a time from 0 to
    // 511, which is the first block of the second run.
    for (const auto& e : r2.midi)
        if (e.bytes[1] == 46 && e.bytes[2] == 100 && e.time >= 0 && e.time < 512)
            auditionSent = true;
    EXPECT_TRUE (auditionSent) << "audition expected in the block starting at " << auditionBlockStart;
}

TEST (Plugin, theSettingsChunkTravelsThroughTheHostUnchanged)
{
    auto plugin = harness::loadShipped();
    ASSERT_NE (plugin, nullptr);

    auto chunk = plugin->getChunk();
    // 232 bytes, which putRecord walks as 8-byte records: a four-character tag followed by a
    // little-endian 32-bit value.
    ASSERT_EQ (chunk.size(), 232u);
    const std::vector<std::uint8_t> start = { 'V', 'O', 'L', 'U', 0x00, 0x00, 0x80, 0x3F, 'T', 'E', 'M', 'P', 0x00, 0x00, 0xF0, 0x42 };
    // A fresh shipped instance's chunk must begin with the volume record and then the tempo
    // record, with exactly these bytes.
    EXPECT_TRUE (std::equal (start.begin(), start.end(), chunk.begin()));

    putRecord (chunk, "VOLU", floatBits (0.5f));
    putRecord (chunk, "TEMP", floatBits (97.0f));
    putRecord (chunk, "HIHA", 4);
    putRecord (chunk, "AKIC", 1);
    putRecord (chunk, "ASNA", 1);
    putRecord (chunk, "DRMK", (std::uint32_t) -1);
    putRecord (chunk, "DMN0", 40);
    putRecord (chunk, "VLS3", floatBits (0.25f));
    putRecord (chunk, "ZIRP", 1);
    putRecord (chunk, "BRE2", floatBits (0.75f));
    plugin->setChunk (chunk);
    // Every record set above must come back as written, so restoring neither drops nor rewrites
    // any of these values.
    EXPECT_EQ (plugin->getChunk(), chunk);

    // Another instance restored from it says the same, and plays by it: MIDI
    // output, auto snare, the snare on note 40.
    auto other = harness::loadShipped();
    ASSERT_NE (other, nullptr);
    other->setChunk (chunk);
    EXPECT_EQ (other->getChunk(), chunk);

    // Only these two records are changed back before the playing run. MIDI output, auto snare and
    // the snare note stay as set above.
    putRecord (chunk, "ZIRP", 0);
    putRecord (chunk, "HIHA", 2);
    other->setChunk (chunk);
    // This is the shipped build, so no start control is sent. Instead the host transport is set
    // playing at 120 to drive it.
    other->transport.playing = true;
    other->transport.tempo = 120.0;
    vsthost::Session session (*other);
    const auto r = session.run (44100 * 2);
    EXPECT_TRUE (harness::allSilent (r));
    // MIDI output keeps the audio silent, and the automatic snare must leave on note 40, taken
    // from the DMN0 record, and never on 38.
    EXPECT_FALSE (harness::notesWithNumber (r.midi, 40).empty());
    EXPECT_TRUE (harness::notesWithNumber (r.midi, 38).empty());
}
