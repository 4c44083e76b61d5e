// The internal kit as embedded: what the generator makes, in a clean format.

#include "../../src/processor/Kit.h"
#include "KitGen.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
    std::uint32_t read32 (const char* p)
    {
        const auto* u = reinterpret_cast<const unsigned char*> (p);
        return (std::uint32_t) u[0] | ((std::uint32_t) u[1] << 8) | ((std::uint32_t) u[2] << 16) | ((std::uint32_t) u[3] << 24);
    }

    int read16 (const char* p)
    {
        const auto* u = reinterpret_cast<const unsigned char*> (p);
        return (int) (std::int16_t) (std::uint16_t) (u[0] | (u[1] << 8));
    }
} // namespace

// The embedded files are the generator's output. Samples may differ by a
// count or two where another maths library rounds differently; the header
// must match exactly.
TEST (InternalKit, EmbeddedFilesAreTheGeneratorsOutput)
{
    const auto kit = kitgen::generateKit();
    ASSERT_EQ (kit.size(), (std::size_t) DrumPiece::count);

    for (int p = 0; p < DrumPiece::count; ++p)
    {
        SCOPED_TRACE (kitResourceNames[p]);
        EXPECT_EQ (kit[(std::size_t) p].name + "_wav", std::string (kitResourceNames[p]));

        int size = 0;
        const char* data = findKitResource (kitResourceNames[p], size);
        const auto expected = kitgen::encodeWav (kit[(std::size_t) p]);
        ASSERT_NE (data, nullptr);
        ASSERT_EQ ((std::size_t) size, expected.size());
        EXPECT_EQ (std::memcmp (data, expected.data(), 44), 0);

        int largestDifference = 0;
        for (int i = 44; i + 1 < size; i += 2)
            largestDifference = std::max (largestDifference,
                                          std::abs (read16 (data + i) - read16 (reinterpret_cast<const char*> (expected.data()) + i)));
        EXPECT_LE (largestDifference, 2);
    }
}

// 16-bit stereo 44.1 kHz PCM of the listed lengths, without DC, starting at 0
// and decayed to silence at the end. The loudest pieces peak at -8 dBFS, which
// leaves room for the hits that sound together; none is quieter than -14 dBFS.
TEST (InternalKit, SamplesAreCleanStereoOneShots)
{
    const int frames[DrumPiece::count] = { 9776, 3995, 4648, 16651, 23311, 73013, 53522, 22209, 25784, 27904 };

    for (int p = 0; p < DrumPiece::count; ++p)
    {
        SCOPED_TRACE (kitResourceNames[p]);
        int size = 0;
        const char* d = findKitResource (kitResourceNames[p], size);
        ASSERT_NE (d, nullptr);
        ASSERT_GE (size, 44);

        EXPECT_EQ (std::memcmp (d, "RIFF", 4), 0);
        EXPECT_EQ (std::memcmp (d + 8, "WAVEfmt ", 8), 0);
        EXPECT_EQ (read32 (d + 20) & 0xFFFF, 1u);      // PCM
        EXPECT_EQ (read32 (d + 20) >> 16, 2u);         // channels
        EXPECT_EQ (read32 (d + 24), 44100u);           // rate
        EXPECT_EQ (read32 (d + 32), 4u | (16u << 16)); // block align, bits
        EXPECT_EQ (std::memcmp (d + 36, "data", 4), 0);
        EXPECT_EQ (read32 (d + 40), (std::uint32_t) frames[p] * 4u);
        ASSERT_EQ (size, 44 + frames[p] * 4);

        const int n = frames[p] * 2;
        const char* pcm = d + 44;
        int peak = 0;
        double sum = 0.0;
        for (int i = 0; i < n; ++i)
        {
            const int v = read16 (pcm + 2 * i);
            peak = std::max (peak, std::abs (v));
            sum += v;
        }
        EXPECT_LE (peak, 13045); // -8 dBFS
        EXPECT_GT (peak, 6529);  // -14 dBFS
        EXPECT_LT (std::abs (sum / n), 1.0) << "mean in 16-bit counts";

        for (int c = 0; c < 2; ++c)
        {
            EXPECT_EQ (read16 (pcm + 2 * c), 0);
            EXPECT_EQ (read16 (pcm + 2 * (n - 2 + c)), 0);
        }

        // The last 2 % of the sound stays 40 dB under its peak.
        int tailPeak = 0;
        for (int i = n - n / 50; i < n; ++i)
            tailPeak = std::max (tailPeak, std::abs (read16 (pcm + 2 * i)));
        EXPECT_LT (tailPeak, peak / 100);
    }
}

TEST (InternalKit, FindKitResourceKnowsOnlyTheTenNames)
{
    int size = 0;
    for (int p = 0; p < DrumPiece::count; ++p)
    {
        EXPECT_NE (findKitResource (kitResourceNames[p], size), nullptr);
        EXPECT_GT (size, 44);
    }

    // "LJck_wav" has the hash of "Kick_wav" (31 * 'L' + 'J' == 31 * 'K' + 'i').
    for (const char* name : { (const char*) nullptr, "", "Snare", "snare_wav", "Kick_wav ", "crash3_wav", "LJck_wav" })
    {
        size = 123;
        EXPECT_EQ (findKitResource (name, size), nullptr) << (name == nullptr ? "null" : name);
        EXPECT_EQ (size, 0);
    }
}
