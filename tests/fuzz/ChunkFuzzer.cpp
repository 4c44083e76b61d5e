// Fuzz target of the saved-chunk reader. Whatever bytes the host hands to
// setStateInformation, the processor afterwards writes a chunk of the 29
// records, 232 bytes, with every setting inside the range the grid, the voices
// and the editor rely on; and that chunk, read back, restores exactly itself.

#include "../../src/processor/VorlekAudioProcessor.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
    // A chunk is 29 records of 8 bytes each: a 4-byte tag followed by a 4-byte little-endian
    // value, 232 bytes in all.
    constexpr int numRecords = 29;
    // Each processor here is used by this thread alone, so relaxed loads are enough.
    constexpr auto relaxed = std::memory_order_relaxed;

    // The expected tag of each record, in order; record r starts at byte r * 8.
    const char* const recordTags[numRecords] = { "VOLU", "TEMP", "HIHA", "AKIC", "ASNA", "DRMK",
                                                 "DMN0", "VLS0", "DMN1", "VLS1", "DMN2", "VLS2",
                                                 "DMN3", "VLS3", "DMN4", "VLS4", "DMN5", "VLS5",
                                                 "DMN6", "VLS6", "DMN7", "VLS7", "DMN8", "VLS8",
                                                 "DMN9", "VLS9", "ZIRP", "BRE1", "BRE2" };

    // Aborts so that the fuzzer records the input as a crash, naming the record and its tag when
    // an index is given.
    [[noreturn]] void fail (const char* what, int recordIndex = -1)
    {
        if (recordIndex >= 0)
            std::fprintf (stderr, "chunk check failed: %s (record %d, %s)\n", what, recordIndex, recordTags[recordIndex]);
        else
            std::fprintf (stderr, "chunk check failed: %s\n", what);
        std::abort();
    }

    // Assembles the value byte by byte, so the result does not depend on the host's byte order.
    std::uint32_t littleEndian (const std::uint8_t* p)
    {
        return (std::uint32_t) p[0] | ((std::uint32_t) p[1] << 8) | ((std::uint32_t) p[2] << 16) | ((std::uint32_t) p[3] << 24);
    }

    // Copies the bits into a float with memcpy, which avoids type punning through a pointer cast.
    float floatFromBits (std::uint32_t bits)
    {
        float f;
        std::memcpy (&f, &bits, sizeof (f));
        return f;
    }

    bool within (double v, double low, double high) { return v >= low && v <= high; }

    void checkChunk (const juce::MemoryBlock& block)
    {
        if (block.getSize() != (size_t) numRecords * 8)
            fail ("the chunk is not 232 bytes");

        const auto* bytes = static_cast<const std::uint8_t*> (block.getData());
        for (int r = 0; r < numRecords; ++r)
        {
            const std::uint8_t* record = bytes + r * 8;
            if (std::memcmp (record, recordTags[r], 4) != 0)
                fail ("unexpected tag", r);

            const std::uint32_t bits = littleEndian (record + 4);
            // Float records are checked through this value; HIHA, AKIC, ASNA and ZIRP are checked
            // as raw integer bits.
            const double asFloat = (double) floatFromBits (bits);
            const char tagStart = recordTags[r][0];

            bool ok = true;
            if (r == 0)
                ok = within (asFloat, 0.0, 1.0); // VOLU
            else if (r == 1)
                ok = within (asFloat, 30.0, 240.0); // TEMP
            else if (r == 2)
                ok = bits == 1 || bits == 2 || bits == 4; // HIHA
            else if (r == 3 || r == 4 || r == 26)
                ok = bits == 0 || bits == 1; // AKIC, ASNA, ZIRP
            else if (tagStart == 'V')
                ok = within (asFloat, 0.0, 1.0); // VLSi
            else if (r == 27 || r == 28)
                ok = std::isfinite (asFloat); // BRE1, BRE2
            // DRMK and DMNi: any int

            if (! ok)
                fail ("value out of range", r);
        }
    }

    // Checks the processor's live settings right after a read. A read must not set tempoChanged.
    void checkSettings (VorlekAudioProcessor& p)
    {
        const int resolution = p.resolution.load (relaxed);
        if (resolution != 1 && resolution != 2 && resolution != 4)
            fail ("resolution");
        if (! within (p.tempo.load (relaxed), 30.0, 240.0))
            fail ("tempo");
        if (! within (p.volume.load (relaxed), 0.0, 1.0))
            fail ("volume");
        for (auto& scale : p.drumMapVelocityScale)
            if (! within ((double) scale.load (relaxed), 0.0, 1.0))
                fail ("velocity scale");
        if (! std::isfinite (p.velocitySensitivity.load (relaxed)) || ! std::isfinite (p.dynamicSensitivity.load (relaxed)))
            fail ("sensitivity");
        if (p.tempoChanged.load (relaxed))
            fail ("reading set the change flag");
    }
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    // setStateInformation takes an int, so larger inputs are clamped to INT_MAX.
    const int sizeInBytes = size > (std::size_t) INT_MAX ? INT_MAX : (int) size;

    VorlekAudioProcessor p;
    p.setStateInformation (data, sizeInBytes);
    checkSettings (p);

    juce::MemoryBlock written;
    p.getStateInformation (written);
    checkChunk (written);

    // The written chunk restores itself exactly.
    VorlekAudioProcessor q;
    // A new processor reads the written chunk; writing it again must give the same bytes.
    q.setStateInformation (written.getData(), (int) written.getSize());
    juce::MemoryBlock rewritten;
    q.getStateInformation (rewritten);
    if (rewritten != written)
        fail ("the chunk does not restore itself");

    // Reading the same bytes again over their own result changes nothing.
    p.setStateInformation (data, sizeInBytes);
    juce::MemoryBlock again;
    p.getStateInformation (again);
    if (again != written)
        fail ("a second read of the same bytes changed the settings");

    return 0;
}
