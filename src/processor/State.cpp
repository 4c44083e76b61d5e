#include "VorlekAudioProcessor.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

// The saved chunk: a fixed sequence of 8-byte records, each four ASCII tag
// bytes followed by a 32-bit little-endian value (an int, or the bits of a
// single-precision float). No header, no count, no version: nothing tells
// one list of records from another, so the reader takes every chunk as this
// list, and a change to the list changes how older chunks read.
//
// The reader makes one pass over the chunk, trying the tags in their order:
// a record whose tag stands where it is expected is taken and the cursor
// moves past it; otherwise the setting keeps its value and the next tag is
// tried at the same place. A value that the grid or the voices cannot use is
// passed over the same way (the cursor still moves past its record). So a
// missing record only leaves its setting as it was, while a record that no
// later tag matches ends the reading there.
//
// Restoring stores the settings and nothing else. The host hands the chunk
// over on its own thread, possibly while blocks run, so the reader leaves
// alone what the audio thread derives from them: the step length, written
// only by the audio thread and prepareToPlay, and the kit's sample layers,
// replaced only while no block runs. prepareToPlay rebuilds both
// (recomputeStepLength, loadKit): that is where a restored tempo, resolution
// or kit takes effect. Nor does the reader set tempoChanged, which would have
// the next block recompute the step length: until prepareToPlay, the step
// length changes only where it would without the restore (the editor, the
// host's transport). Settings read directly count at once: the resolution at
// every grid step, the tempo as the engine follows the velocity, and the kit
// mode (samples or drum MIDI) at the next hit.

namespace
{
    constexpr auto relaxed = std::memory_order_relaxed;
    constexpr std::size_t recordSize = 8;

    using Tag = std::array<char, 4>;

    constexpr Tag makeTag (const char (&text)[5]) noexcept
    {
        return { text[0], text[1], text[2], text[3] };
    }

    // "DMN0" / "VLS0" with the last character replaced by the digit of the piece.
    constexpr Tag pieceTag (const char (&text)[5], int piece) noexcept
    {
        return { text[0], text[1], text[2], (char) ('0' + piece) };
    }

    // Accepted values of a floating-point setting: a closed range; NaN and
    // infinities are never inside it.
    struct FloatRange
    {
        double low, high;

        bool contains (double v) const noexcept { return v >= low && v <= high; }
    };

    constexpr FloatRange anyFinite { std::numeric_limits<double>::lowest(), std::numeric_limits<double>::max() };
    constexpr FloatRange unitRange { 0.0, 1.0 };
    constexpr FloatRange tempoRange { 30.0, 240.0 };

    using IntCheck = bool (*) (int) noexcept;

    bool anyInt (int) noexcept { return true; }
    bool isResolution (int v) noexcept { return v == 1 || v == 2 || v == 4; }

    // Every record, in the order of the chunk. `visit` is called with the
    // tag, the setting, and what the reader accepts for it.
    template <typename Visitor>
    void forEachRecord (VorlekAudioProcessor& p, Visitor& visit)
    {
        visit (makeTag ("VOLU"), p.volume, unitRange);
        visit (makeTag ("TEMP"), p.tempo, tempoRange);
        visit (makeTag ("HIHA"), p.resolution, &isResolution);
        visit (makeTag ("AKIC"), p.autoKick);
        visit (makeTag ("ASNA"), p.autoSnare);
        visit (makeTag ("DRMK"), p.kitMode, &anyInt);

        for (int i = 0; i < DrumPiece::count; ++i)
        {
            visit (pieceTag ("DMN0", i), p.drumMapNote[(size_t) i], &anyInt);
            visit (pieceTag ("VLS0", i), p.drumMapVelocityScale[(size_t) i], unitRange);
        }

        visit (makeTag ("ZIRP"), p.bassEnabled);
        visit (makeTag ("BRE1"), p.velocitySensitivity, anyFinite);
        visit (makeTag ("BRE2"), p.dynamicSensitivity, anyFinite);
    }

    std::uint32_t floatBits (float f) noexcept
    {
        std::uint32_t bits;
        std::memcpy (&bits, &f, sizeof (bits));
        return bits;
    }

    float floatFromBits (std::uint32_t bits) noexcept
    {
        float f;
        std::memcpy (&f, &bits, sizeof (f));
        return f;
    }

    std::uint32_t intBits (int v) noexcept
    {
        const std::int32_t value = (std::int32_t) v;
        std::uint32_t bits;
        std::memcpy (&bits, &value, sizeof (bits));
        return bits;
    }

    int intFromBits (std::uint32_t bits) noexcept
    {
        std::int32_t value;
        std::memcpy (&value, &bits, sizeof (value));
        return (int) value;
    }

    //==============================================================================
    class ChunkWriter
    {
    public:
        explicit ChunkWriter (juce::MemoryBlock& destination) noexcept : block (destination) {}

        // A float or double setting, stored as a float.
        template <typename Real>
        void operator() (const Tag& tag, const std::atomic<Real>& setting, FloatRange)
        {
            write (tag, floatBits ((float) setting.load (relaxed)));
        }

        void operator() (const Tag& tag, const std::atomic<int>& setting, IntCheck)
        {
            write (tag, intBits (setting.load (relaxed)));
        }

        void operator() (const Tag& tag, const std::atomic<bool>& setting)
        {
            write (tag, setting.load (relaxed) ? 1u : 0u);
        }

    private:
        void write (const Tag& tag, std::uint32_t value)
        {
            const std::uint8_t bytes[4] = { (std::uint8_t) (value & 0xff),
                                            (std::uint8_t) ((value >> 8) & 0xff),
                                            (std::uint8_t) ((value >> 16) & 0xff),
                                            (std::uint8_t) ((value >> 24) & 0xff) };
            block.append (tag.data(), tag.size());
            block.append (bytes, sizeof (bytes));
        }

        juce::MemoryBlock& block;
    };

    //==============================================================================
    class ChunkReader
    {
    public:
        ChunkReader (const std::uint8_t* chunk, std::size_t chunkSize) noexcept : bytes (chunk), size (chunkSize) {}

        // A float or double setting, stored as a float.
        template <typename Real>
        void operator() (const Tag& tag, std::atomic<Real>& setting, FloatRange accepted) noexcept
        {
            std::uint32_t bits;
            if (take (tag, bits))
            {
                const auto value = (Real) floatFromBits (bits);
                if (accepted.contains ((double) value))
                    setting.store (value, relaxed);
            }
        }

        void operator() (const Tag& tag, std::atomic<int>& setting, IntCheck accepted) noexcept
        {
            std::uint32_t bits;
            if (take (tag, bits))
            {
                const int value = intFromBits (bits);
                if (accepted (value))
                    setting.store (value, relaxed);
            }
        }

        void operator() (const Tag& tag, std::atomic<bool>& setting) noexcept
        {
            std::uint32_t bits;
            if (take (tag, bits))
                setting.store (bits != 0, relaxed);
        }

    private:
        // Takes the record at the cursor when a whole record remains and its
        // tag is `tag`; the cursor then moves past it.
        bool take (const Tag& tag, std::uint32_t& value) noexcept
        {
            if (size - position < recordSize)
                return false;

            const std::uint8_t* record = bytes + position;
            if (std::memcmp (record, tag.data(), tag.size()) != 0)
                return false;

            value = (std::uint32_t) record[4]
                    | ((std::uint32_t) record[5] << 8)
                    | ((std::uint32_t) record[6] << 16)
                    | ((std::uint32_t) record[7] << 24);
            position += recordSize;
            return true;
        }

        const std::uint8_t* bytes;
        std::size_t size;
        std::size_t position = 0;
    };
} // namespace

void VorlekAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    ChunkWriter writer (destData);
    forEachRecord (*this, writer);
}

void VorlekAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 0)
        return;

    ChunkReader reader (static_cast<const std::uint8_t*> (data), (std::size_t) sizeInBytes);
    forEachRecord (*this, reader);
}
