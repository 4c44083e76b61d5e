#include "ZvkMidiInput.h"

#include <algorithm>

void ZvkMidiInput::makeNoteRecord (NoteRecord& out, int note, int velocity, int time, int octave)
{
    out.time = time;
    out.state = NoteState::on;
    out.heldByHoldLastNote = false;
    out.isNew = true;
    out.velocity = velocity / 127.0;
    out.note = note;

    // Key 0 of an 88-key keyboard is MIDI note 21 in octave 0; the octave
    // shifts the keyboard up by twelve keys each.
    const long long key = (long long) note - (12LL * octave + 21);
    out.keyboardPosition = (double) std::clamp (key, 0LL, 87LL) / 88.0;
}

void ZvkMidiInput::handleOtherMessage (const juce::MidiMessage& message, int time)
{
    juce::ignoreUnused (message, time);
}

void ZvkMidiInput::processMidiMessage (const juce::MidiMessage& message, int time)
{
    const auto* data = message.getRawData();
    const int size = message.getRawDataSize();

    // Note and controller messages have three bytes; anything shorter is not one of them.
    if (data == nullptr || size < 3)
    {
        handleOtherMessage (message, time);
        return;
    }

    const int kind = data[0] & 0xF0; // all sixteen channels alike
    const int d1 = data[1] & 0x7F;
    const int d2 = data[2] & 0x7F;

    if (kind == 0x90 && d2 != 0)
    {
        noteOn (d1, d2, time);
    }
    else if (kind == 0x80 || kind == 0x90)
    {
        noteOff (d1, time);
    }
    else if (kind == 0xB0 && d1 == 123) // all notes off
    {
        for (int n = 0; n < 128; ++n)
            noteOff (n, time);
    }
    else if (kind == 0xB0 && d1 == 64) // sustain pedal
    {
        const bool down = d2 >= 64;
        if (down || ! sustainPedalDown)
        {
            sustainPedalDown = down;
        }
        else
        {
            sustainPedalDown = false;
            sustainReleased (time);
        }
    }
    else
    {
        handleOtherMessage (message, time);
    }
}
