#pragma once

#include "NoteRecord.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

// Reusable MIDI input base: turns the messages of a block into calls of a few
// hooks (note-on, note-off, release of the sustain pedal, anything else) and
// holds the note records that a subclass builds from them.
//
// Everything here runs on the audio thread; nothing is locked.
class ZvkMidiInput
{
public:
    ZvkMidiInput() = default;
    virtual ~ZvkMidiInput() = default;

    // Fills `out` with a fresh record in state `on`; fields that are not
    // listed in the body stay as they were.
    virtual void makeNoteRecord (NoteRecord& out, int note, int velocity, int time, int octave);

    // Every message that the dispatcher does not handle itself. Does nothing here.
    virtual void handleOtherMessage (const juce::MidiMessage& message, int time);

    // The sustain pedal went up after having been down (sustainPedalDown
    // already reads false).
    virtual void sustainReleased (int time) = 0;
    // A note-on with velocity 1..127.
    virtual void noteOn (int note, int velocity, int time) = 0;
    // Called by the subclass's noteOn with the octave it chose.
    virtual void addHeldNote (int note, int velocity, int time, int octave) = 0;
    // A note-off, a note-on with velocity 0, or one of the 128 calls of an all-notes-off.
    virtual void noteOff (int note, int time) = 0;

    // The single entry point: call it for every event of the block in buffer
    // order, with the event's sample position. The channel is ignored; data
    // bytes reach the hooks as 7-bit values.
    void processMidiMessage (const juce::MidiMessage& message, int time);

    // The most recent bass event, played or not: the last queued record, or
    // lastNoteRecord while the queue is empty.
    NoteRecord& latestNoteRecord() noexcept { return noteQueue.empty() ? lastNoteRecord : noteQueue.back(); }

    NoteRecord lastNoteRecord;         // the record handled last; survives from block to block
    bool sustainPedalDown = false;     // controller 64 is down
    std::vector<NoteRecord> noteQueue; // the note events decided during the current block
};
