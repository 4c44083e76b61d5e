#pragma once

// The bass accompanist's note records.

// State of a NoteRecord. Plain ints, like the rest of the plug-in's small
// vocabularies.
namespace NoteState
{
    enum : int
    {
        none = 0,    // nothing is sounding
        on = 1,      // a note to sound as the bass note
        held = 2,    // the bass note sounds on after its key was released (pedal or holdLastNote)
        released = 3 // the sounding bass note is to stop
    };
} // namespace NoteState

// One note event, copied as a whole.
struct NoteRecord
{
    int time = 0;                    // sample position inside the block being processed
    int state = NoteState::none;     // NoteState
    bool heldByHoldLastNote = false; // holdLastNote turned this record into a held one
    bool isNew = false;              // made, queued or refreshed and not yet handled by the block
    double velocity = 0.0;           // MIDI velocity / 127
    int note = 0;                    // the MIDI note as played, never transposed
    double keyboardPosition = 0.0;   // place on an 88-key keyboard for the record's octave, 0..87/88
};

// An entry of the list of held keys: the key's record, then the time of the
// note-on that created the entry (relative to the current block, so negative
// for keys pressed in earlier blocks).
struct HeldNote : NoteRecord
{
    int startTime = 0;
};
