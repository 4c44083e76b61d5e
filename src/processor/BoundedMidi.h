#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstddef>

// Real-time helpers for juce::MidiBuffer.
//
// juce::MidiBuffer grows its storage when an event does not fit, and its
// ranged clear() may shrink (reallocate) it. On the audio thread we only add
// events to buffers whose storage was reserved ahead, and only while they fit;
// an event that would not fit is dropped rather than allocating.
namespace BoundedMidi
{
    // Bytes that one event takes inside a juce::MidiBuffer.
    constexpr std::size_t storedSize (int numBytes) noexcept
    {
        return sizeof (juce::int32) + sizeof (juce::uint16) + (std::size_t) numBytes;
    }

    inline void reserve (juce::MidiBuffer& buffer, std::size_t capacity)
    {
        buffer.ensureSize (capacity);
    }

    // Adds the event when it fits into `capacity` bytes; returns false when dropped.
    inline bool add (juce::MidiBuffer& buffer, std::size_t capacity, const juce::uint8* data, int numBytes, int time) noexcept
    {
        if (numBytes <= 0)
            return false;
        if ((std::size_t) buffer.data.size() + storedSize (numBytes) > capacity)
            return false;
        return buffer.addEvent (data, numBytes, time);
    }
} // namespace BoundedMidi
