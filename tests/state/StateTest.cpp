// The saved chunk: the bytes the processor writes, and what it restores from
// whole, cut, reordered, foreign and malformed chunks.

#include "../../src/processor/VorlekAudioProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace
{
    using Bytes = std::vector<std::uint8_t>;
    // The tests touch the atomics from one thread, so relaxed loads read the values last stored.
    constexpr auto relaxed = std::memory_order_relaxed;
    // Each record is a four-character tag followed by a four-byte value.
    constexpr int numRecords = 29;
    // 29 records × 8 bytes = 232 bytes for a whole chunk.
    constexpr int chunkSize = numRecords * 8;

    // The tags in the order the chunk holds them; record r here also fills setting r of
    // settingsOf.
    const char* const recordTags[numRecords] = { "VOLU", "TEMP", "HIHA", "AKIC", "ASNA", "DRMK",
                                                 "DMN0", "VLS0", "DMN1", "VLS1", "DMN2", "VLS2",
                                                 "DMN3", "VLS3", "DMN4", "VLS4", "DMN5", "VLS5",
                                                 "DMN6", "VLS6", "DMN7", "VLS7", "DMN8", "VLS8",
                                                 "DMN9", "VLS9", "ZIRP", "BRE1", "BRE2" };

    // Copies the block filled by getStateInformation into a plain byte vector, so chunks can be
    // compared, cut and spliced.
    Bytes chunkOf (VorlekAudioProcessor& p)
    {
        juce::MemoryBlock block;
        p.getStateInformation (block);
        const auto* data = static_cast<const std::uint8_t*> (block.getData());
        return Bytes (data, data + block.getSize());
    }

    void restore (VorlekAudioProcessor& p, const Bytes& chunk)
    {
        // An exactly sized heap copy, so that a read past the end is caught by
        // the address sanitizer run.
        std::unique_ptr<std::uint8_t[]> copy (new std::uint8_t[std::max<size_t> (chunk.size(), 1)]);
        // memcpy gets no pointer from an empty vector; the one-byte buffer still gives
        // setStateInformation a real address with size 0.
        if (! chunk.empty())
            std::memcpy (copy.get(), chunk.data(), chunk.size());
        p.setStateInformation (copy.get(), (int) chunk.size());
    }

    // Builds one record from the four tag characters and the value, low byte first, so record
    // ("DMN0", 38) is 'D','M','N','0',0x26,0,0,0.
    Bytes record (const char* tag, std::uint32_t bits)
    {
        return { (std::uint8_t) tag[0], (std::uint8_t) tag[1], (std::uint8_t) tag[2], (std::uint8_t) tag[3],
                 (std::uint8_t) bits, (std::uint8_t) (bits >> 8), (std::uint8_t) (bits >> 16), (std::uint8_t) (bits >> 24) };
    }

    // Copies the float's bits unchanged, because the chunk stores the bit pattern rather than a
    // converted value.
    std::uint32_t bitsOf (float f)
    {
        std::uint32_t b;
        std::memcpy (&b, &f, 4);
        return b;
    }

    // A negative int wraps modulo 2^32, so bitsOf (-1) is 0xFFFFFFFF and its record holds the
    // bytes FF FF FF FF.
    std::uint32_t bitsOf (int i) { return (std::uint32_t) i; }

    Bytes concat (std::initializer_list<Bytes> parts)
    {
        Bytes r;
        for (const auto& part : parts)
            r.insert (r.end(), part.begin(), part.end());
        return r;
    }

    // Every saved setting, in the order of the chunk's records.
    std::vector<double> settingsOf (VorlekAudioProcessor& p)
    {
        std::vector<double> v { p.volume.load (relaxed),
                                p.tempo.load (relaxed),
                                (double) p.resolution.load (relaxed),
                                p.autoKick.load (relaxed) ? 1.0 : 0.0,
                                p.autoSnare.load (relaxed) ? 1.0 : 0.0,
                                (double) p.kitMode.load (relaxed) };
        for (size_t i = 0; i < 10; ++i)
        {
            v.push_back ((double) p.drumMapNote[i].load (relaxed));
            v.push_back ((double) p.drumMapVelocityScale[i].load (relaxed));
        }
        v.push_back (p.bassEnabled.load (relaxed) ? 1.0 : 0.0);
        v.push_back (p.velocitySensitivity.load (relaxed));
        v.push_back (p.dynamicSensitivity.load (relaxed));
        return v;
    }

    // Two sets of values, different from each other and from the defaults in
    // every setting, all exact in single precision.
    void setAll (VorlekAudioProcessor& p, int variant)
    {
        const bool a = variant == 0;
        p.volume = a ? 0.25 : 0.75;
        p.tempo = a ? 96.5 : 150.0;
        p.resolution = a ? 4 : 1;
        p.autoKick = a;
        p.autoSnare = ! a;
        p.kitMode = a ? KitMode::midiOutput : KitMode::kitFolder;
        for (size_t i = 0; i < 10; ++i)
        {
            p.drumMapNote[i] = (int) i + (a ? 60 : 20);
            p.drumMapVelocityScale[i] = a ? 0.125f * (float) (i % 8) : 0.0625f + 0.5f * (float) (i % 2);
        }
        p.bassEnabled = a;
        p.velocitySensitivity = a ? 0.375 : 0.875;
        p.dynamicSensitivity = a ? 0.625 : 0.0;
    }

    // Removes one whole record; every later record moves up eight bytes, so its tag no longer
    // stands at its own index.
    Bytes withoutRecord (Bytes chunk, int index)
    {
        chunk.erase (chunk.begin() + index * 8, chunk.begin() + index * 8 + 8);
        return chunk;
    }

    // Swaps all eight bytes, so tags and values move together.
    Bytes swapRecords (Bytes chunk, int a, int b)
    {
        for (int k = 0; k < 8; ++k)
            std::swap (chunk[(size_t) (a * 8 + k)], chunk[(size_t) (b * 8 + k)]);
        return chunk;
    }

    // Replaces only the four tag bytes and keeps the value; at() throws if the record lies past
    // the end of the chunk.
    Bytes retagged (Bytes chunk, int index, const char* tag)
    {
        for (size_t k = 0; k < 4; ++k)
            chunk.at ((size_t) index * 8 + k) = (std::uint8_t) tag[k];
        return chunk;
    }

    // n must not be larger than the chunk.
    Bytes firstBytes (const Bytes& chunk, size_t n) { return Bytes (chunk.begin(), chunk.begin() + (long) n); }
} // namespace

//==============================================================================
TEST (StateChunk, writesTheTwentyNineRecordsInOrderAsLittleEndianBytes)
{
    VorlekAudioProcessor p; // volume 1.0, tempo 120, resolution 2, internal kit, snare note 38
    const Bytes chunk = chunkOf (p);
    ASSERT_EQ (chunk.size(), (size_t) chunkSize);

    for (int r = 0; r < numRecords; ++r)
        EXPECT_EQ (std::string (chunk.begin() + r * 8, chunk.begin() + r * 8 + 4), recordTags[r]) << "record " << r;

    // The first three records are compared byte for byte with the defaults noted above; the two
    // floats appear as their bit patterns.
    const Bytes start = concat ({ record ("VOLU", 0x3F800000u), record ("TEMP", 0x42F00000u), record ("HIHA", 2) });
    EXPECT_EQ (firstBytes (chunk, 24), start);
    // Bytes 44 to 47 are the value of record 5, since 5 × 8 + 4 = 44.
    EXPECT_EQ (Bytes (chunk.begin() + 44, chunk.begin() + 48), (Bytes { 0xFD, 0xFF, 0xFF, 0xFF })); // kit mode -3
    // Bytes 52 to 55 are the value of record 6, the first drum note.
    EXPECT_EQ (Bytes (chunk.begin() + 52, chunk.begin() + 56), (Bytes { 0x26, 0x00, 0x00, 0x00 })); // snare note 38

    // Switches are written as 1 or 0; the scales as their float bits.
    p.autoKick = true;
    p.bassEnabled = true;
    p.drumMapVelocityScale[9] = 0.5f;
    const Bytes on = chunkOf (p);
    // Bytes 24 to 39 hold records 3 and 4: the switch that was turned on gives 1, the other stays
    // 0.
    EXPECT_EQ (Bytes (on.begin() + 24, on.begin() + 40), concat ({ record ("AKIC", 1), record ("ASNA", 0) }));
    // Bytes 200 to 215 hold records 25 and 26; the first value is the bit pattern of the 0.5f set
    // above.
    EXPECT_EQ (Bytes (on.begin() + 200, on.begin() + 216), concat ({ record ("VLS9", 0x3F000000u), record ("ZIRP", 1) }));
}

TEST (StateChunk, roundTripRestoresEverySetting)
{
    VorlekAudioProcessor source;
    setAll (source, 0);
    // 0.3, 133.7, 0.1 and 0.9 are not exact in single precision, so they show how the float
    // records round.
    source.volume = 0.3;
    source.tempo = 133.7;
    source.velocitySensitivity = 0.1;
    source.dynamicSensitivity = 0.9;
    source.drumMapVelocityScale[4] = 0.3f;
    const auto before = settingsOf (source);

    const Bytes chunk = chunkOf (source);
    ASSERT_EQ (chunk.size(), (size_t) chunkSize);
    // Taking the chunk must leave the source's settings as they were.
    EXPECT_EQ (settingsOf (source), before); // writing changes nothing

    VorlekAudioProcessor restored;
    // The target starts from the other variant, so each setting must really change for the
    // comparison to pass.
    setAll (restored, 1);
    restore (restored, chunk);

    auto expected = before;
    // Records 0, 1, 27 and 28 come back as the nearest float; 0.3 returns as (double) 0.3f, not
    // 0.3.
    for (int r : { 0, 1, 27, 28 }) // the doubles travel as floats
        expected[(size_t) r] = (double) (float) expected[(size_t) r];
    EXPECT_EQ (settingsOf (restored), expected);
    // Checks directly that volume comes back rounded through float.
    EXPECT_EQ (restored.volume.load(), (double) 0.3f);

    // Written again, the restored processor gives the same bytes.
    EXPECT_EQ (chunkOf (restored), chunk);
}

TEST (StateChunk, readsOnlyTheRecordsWhoseTagsStandWhereExpected)
{
    VorlekAudioProcessor source;
    setAll (source, 0);
    const Bytes full = chunkOf (source);
    const auto sourceSettings = settingsOf (source);

    struct Case
    {
        const char* name;
        Bytes chunk;
        std::vector<int> restored; // record indices whose settings come from the chunk
    };

    // Index lists for the cases that restore all records but one; record 5 is DRMK.
    std::vector<int> all, allButKitMode, allButFirst, allButLast;
    for (int r = 0; r < numRecords; ++r)
    {
        all.push_back (r);
        if (r != 5)
            allButKitMode.push_back (r);
        if (r != 0)
            allButFirst.push_back (r);
        if (r != numRecords - 1)
            allButLast.push_back (r);
    }

    // XTRA is no tag of the list, and hIHA differs from HIHA only in case.
    const Bytes foreignSecond = retagged (full, 1, "XTRA");
    const Bytes lowerCaseTag = retagged (full, 2, "hIHA");

    // The cases expect tags in list order: a missing tag is skipped and later known tags are still
    // read, but an unknown tag, or one earlier than the last tag read, ends the reading. So "HIHA
    // before TEMP" gives VOLU and HIHA and stops at TEMP. Bytes after the last whole record are
    // ignored, and a record shorter than eight bytes is not read.
    const std::vector<Case> cases {
        { "whole chunk", full, all },
        { "first six records (48 bytes)", firstBytes (full, 48), { 0, 1, 2, 3, 4, 5 } },
        { "starts with TEMP", withoutRecord (full, 0), allButFirst },
        { "without DRMK", withoutRecord (full, 5), allButKitMode },
        { "foreign tag in second place", foreignSecond, { 0 } },
        { "tag differing in case stops the read", lowerCaseTag, { 0, 1 } },
        { "HIHA before TEMP", swapRecords (full, 1, 2), { 0, 2 } },
        { "VOLU repeated", concat ({ firstBytes (full, 8), full }), { 0 } },
        { "VLS0 before DMN0", swapRecords (full, 6, 7), { 0, 1, 2, 3, 4, 5, 7 } },
        { "last record cut by three bytes", firstBytes (full, chunkSize - 3), allButLast },
        { "trailing bytes after the last record", concat ({ full, Bytes { 1, 2, 3, 4, 5, 6, 7, 8, 9 } }), all },
        { "seven bytes", firstBytes (full, 7), {} },
        { "empty", {}, {} },
        { "a lone known tag without its value", Bytes { 'V', 'O', 'L', 'U' }, {} },
    };

    for (const auto& c : cases)
    {
        // A fresh target per case, set to variant 1, so every restored setting differs from its
        // starting value.
        VorlekAudioProcessor target;
        setAll (target, 1);
        auto expected = settingsOf (target);
        // Only the listed records take the source's values; every other setting must keep the
        // target's own.
        for (int r : c.restored)
            expected[(size_t) r] = sourceSettings[(size_t) r];

        restore (target, c.chunk);
        EXPECT_EQ (settingsOf (target), expected) << c.name;
    }
}

TEST (StateChunk, aSizeOfZeroOrLessOrNoDataRestoresNothing)
{
    VorlekAudioProcessor source;
    setAll (source, 0);
    const Bytes full = chunkOf (source);

    // The data pointer points at a full chunk, so only the size can stop these reads, including
    // INT_MIN.
    for (int size : { 0, -1, -chunkSize, std::numeric_limits<int>::min() })
    {
        VorlekAudioProcessor target;
        const auto before = settingsOf (target);
        target.setStateInformation (full.data(), size);
        EXPECT_EQ (settingsOf (target), before) << "size " << size;
    }

    VorlekAudioProcessor target;
    const auto before = settingsOf (target);
    // A null pointer with a full size must also read nothing.
    target.setStateInformation (nullptr, chunkSize);
    EXPECT_EQ (settingsOf (target), before);
}

TEST (StateChunk, everyPrefixRestoresItsWholeRecordsAndReadsNoFurther)
{
    VorlekAudioProcessor source;
    setAll (source, 0);
    // Sixteen 0xAB bytes after the chunk let prefixes run past 232 bytes; the reader must take
    // nothing from them.
    const Bytes full = concat ({ chunkOf (source), Bytes (16, 0xAB) });
    const auto sourceSettings = settingsOf (source);

    // n runs from 0 through 248, so every cut point inside every record is tried.
    for (size_t n = 0; n <= full.size(); ++n)
    {
        VorlekAudioProcessor target;
        setAll (target, 1);
        auto expected = settingsOf (target);
        // A record counts only when all eight of its bytes lie in the prefix: n = 15 restores
        // record 0 alone and n = 16 records 0 and 1; the bound of 29 keeps the tail out.
        for (size_t r = 0; r < (size_t) numRecords && (r + 1) * 8 <= n; ++r)
            expected[r] = sourceSettings[r];

        restore (target, firstBytes (full, n));
        EXPECT_EQ (settingsOf (target), expected) << n << " bytes";
    }
}

TEST (StateChunk, valuesAreTakenAsTheirRecordSaysOrPassedOverWhenUnusable)
{
    // The cases expect switches to take any nonzero value as on, DRMK and note records to keep any
    // int, HIHA to keep 1, 2 and 4 but not 0, 3, 8 or -2, TEMP to need 30 to 240, volume and
    // scales 0 to 1, and sensitivities to refuse NaN and infinity.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();

    struct Case
    {
        Bytes chunk;
        int setting; // index into settingsOf
        double expected;
    };

    // Defaults: volume 1, tempo 120, resolution 2, switches off, kit -3,
    // notes 38.., scales 1, sensitivities 0.5.
    const std::vector<Case> cases {
        // Stored as they come.
        { record ("AKIC", 5), 3, 1.0 },
        { record ("ASNA", bitsOf (-1)), 4, 1.0 },
        { record ("ZIRP", 0x100), 26, 1.0 },
        { record ("DRMK", 7), 5, 7.0 },
        { record ("DRMK", bitsOf (-100)), 5, -100.0 },
        { record ("DRMK", bitsOf (KitMode::midiOutputAlternate)), 5, -2.0 },
        { record ("DMN3", 200), 12, 200.0 },
        { record ("DMN9", bitsOf (-5)), 24, -5.0 },
        { record ("HIHA", 4), 2, 4.0 },
        { record ("HIHA", 1), 2, 1.0 },
        { record ("TEMP", bitsOf (30.0f)), 1, 30.0 },
        { record ("TEMP", bitsOf (240.0f)), 1, 240.0 },
        { record ("VLS5", bitsOf (0.0f)), 17, 0.0 },
        { record ("VLS5", bitsOf (0.25f)), 17, 0.25 },
        { record ("VOLU", bitsOf (0.0f)), 0, 0.0 },
        { record ("BRE1", bitsOf (0.0f)), 27, 0.0 },
        { record ("BRE2", bitsOf (1.0f)), 28, 1.0 },
        { record ("BRE2", bitsOf (1.5f)), 28, 1.5 },
        // Passed over: the setting keeps its value.
        { record ("HIHA", 0), 2, 2.0 },
        { record ("HIHA", 3), 2, 2.0 },
        { record ("HIHA", 8), 2, 2.0 },
        { record ("HIHA", bitsOf (-2)), 2, 2.0 },
        { record ("TEMP", bitsOf (0.0f)), 1, 120.0 },
        { record ("TEMP", bitsOf (-120.0f)), 1, 120.0 },
        { record ("TEMP", bitsOf (29.99f)), 1, 120.0 },
        { record ("TEMP", bitsOf (240.01f)), 1, 120.0 },
        { record ("TEMP", bitsOf (nan)), 1, 120.0 },
        { record ("TEMP", bitsOf (inf)), 1, 120.0 },
        { record ("VLS5", bitsOf (-0.01f)), 17, 1.0 },
        { record ("VLS5", bitsOf (1.01f)), 17, 1.0 },
        { record ("VLS5", bitsOf (nan)), 17, 1.0 },
        { record ("VOLU", bitsOf (1.5f)), 0, 1.0 },
        { record ("VOLU", bitsOf (-0.5f)), 0, 1.0 },
        { record ("VOLU", bitsOf (nan)), 0, 1.0 },
        { record ("VOLU", bitsOf (-inf)), 0, 1.0 },
        { record ("BRE1", bitsOf (nan)), 27, 0.5 },
        { record ("BRE2", bitsOf (inf)), 28, 0.5 },
        // A passed-over record still moves the reader past it.
        { concat ({ record ("HIHA", 0), record ("AKIC", 1) }), 3, 1.0 },
        { concat ({ record ("TEMP", bitsOf (nan)), record ("HIHA", 4) }), 2, 4.0 },
        { concat ({ record ("VLS0", bitsOf (2.0f)), record ("DMN1", 99) }), 8, 99.0 },
    };

    // Each case starts from a default processor, so only the named setting may change, and a
    // passed-over value leaves its default.
    for (const auto& c : cases)
    {
        VorlekAudioProcessor p;
        auto expected = settingsOf (p);
        expected[(size_t) c.setting] = c.expected;
        restore (p, c.chunk);

        const std::string tag (c.chunk.begin(), c.chunk.begin() + 4);
        // The message names the first tag and how many records follow it, size / 8 − 1.
        EXPECT_EQ (settingsOf (p), expected) << tag << " then " << c.chunk.size() / 8 - 1 << " more record(s), setting " << c.setting;
    }
}

TEST (StateChunk, readingRecomputesNothingAndSetsNoChangeFlag)
{
    VorlekAudioProcessor p;
    // An unusual step length shows whether restoring recomputes it.
    p.stepLength = 1234.5;
    const double hostTempo = p.hostTempo.load();

    // 60 and 4 are both accepted values, so the test checks the side effects, not the checks on
    // values.
    restore (p, concat ({ record ("TEMP", bitsOf (60.0f)), record ("HIHA", 4) }));

    EXPECT_EQ (p.tempo.load(), 60.0);
    EXPECT_EQ (p.resolution.load(), 4);
    // Restoring tempo must not raise the change flag.
    EXPECT_FALSE (p.tempoChanged.load());
    EXPECT_EQ (p.stepLength, 1234.5);
    EXPECT_EQ (p.hostTempo.load(), hostTempo);
    EXPECT_FALSE (p.running.load());
    EXPECT_FALSE (p.hostSynced.load());
}
