#pragma once

// Small helpers for the bass accompanist's tests: MIDI events as plain
// values, and a bass processor prepared the way the drum processor prepares it.

#include "bass/ZirpolAudioProcessor.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <ostream>
#include <vector>

struct Event
{
    int position = 0;
    std::vector<int> bytes;

    bool operator== (const Event& other) const { return position == other.position && bytes == other.bytes; }
};

inline std::ostream& operator<< (std::ostream& os, const Event& e)
{
    os << "@" << e.position << " [";
    for (size_t i = 0; i < e.bytes.size(); ++i)
        os << (i > 0 ? " " : "") << std::hex << e.bytes[i] << std::dec;
    return os << "]";
}

inline Event on (int position, int note, int velocity = 100, int channel = 1) { return { position, { 0x90 | (channel - 1), note, velocity } }; }
inline Event off (int position, int note, int velocity = 0, int channel = 1) { return { position, { 0x80 | (channel - 1), note, velocity } }; }
inline Event cc (int position, int controller, int value, int channel = 1) { return { position, { 0xB0 | (channel - 1), controller, value } }; }

inline std::vector<Event> eventsOf (const juce::MidiBuffer& buffer)
{
    std::vector<Event> events;
    for (const auto meta : buffer)
    {
        Event e;
        e.position = meta.samplePosition;
        for (int i = 0; i < meta.numBytes; ++i)
            e.bytes.push_back (meta.data[i]);
        events.push_back (e);
    }
    return events;
}

inline void addTo (juce::MidiBuffer& buffer, const std::vector<Event>& events)
{
    for (const auto& e : events)
    {
        std::vector<juce::uint8> raw (e.bytes.begin(), e.bytes.end());
        buffer.addEvent (raw.data(), (int) raw.size(), e.position);
    }
}

inline juce::MidiMessage messageOf (const Event& e)
{
    std::vector<juce::uint8> raw (e.bytes.begin(), e.bytes.end());
    return juce::MidiMessage (raw.data(), (int) raw.size());
}

// A bass accompanist prepared at 44.1 kHz with 512-sample blocks.
class BassFixture : public ::testing::Test
{
protected:
    void SetUp() override { bass.prepareForHost (44100.0, 512); }

    // One block through processBlock; returns the MIDI it leaves.
    std::vector<Event> block (const std::vector<Event>& input, int numSamples = 512)
    {
        juce::AudioBuffer<float> audio (2, numSamples);
        juce::MidiBuffer midi;
        addTo (midi, input);
        bass.processBlock (audio, midi);
        return eventsOf (midi);
    }

    // Feeds events to the dispatcher only, leaving the queue for inspection.
    void feed (const std::vector<Event>& input)
    {
        for (const auto& e : input)
            bass.processMidiMessage (messageOf (e), e.position);
    }

    std::vector<int> heldKeys() const
    {
        std::vector<int> keys;
        for (const auto& h : bass.heldNotes)
            keys.push_back (h.note);
        return keys;
    }

    ZirpolAudioProcessor bass;
};
