#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstddef>
#include <cstring>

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

    // Appends the event at the end of the buffer, for events that arrive in
    // time order (no search for the insertion point); same capacity rule.
    inline bool append (juce::MidiBuffer& buffer, std::size_t capacity, const juce::uint8* data, int numBytes, int time) noexcept
    {
        if (numBytes <= 0 || numBytes > 0xFFFF)
            return false;
        const auto size = storedSize (numBytes);
        if ((std::size_t) buffer.data.size() + size > capacity)
            return false;

        const int offset = buffer.data.size();
        buffer.data.insertMultiple (offset, 0, (int) size);
        auto* d = buffer.data.begin() + offset;
        juce::writeUnaligned<juce::int32> (d, time);
        juce::writeUnaligned<juce::uint16> (d + sizeof (juce::int32), (juce::uint16) numBytes);
        std::memcpy (d + sizeof (juce::int32) + sizeof (juce::uint16), data, (std::size_t) numBytes);
        return true;
    }
} // namespace BoundedMidi
