/*
 * Turns an Image into the bytes of a PNG file. Each row is passed through the PNG filter that
 * scores lowest and is prefixed with that filter's type byte. All the filtered rows are then
 * compressed as one zlib stream. That stream goes into a single IDAT chunk, between an IHDR chunk
 * describing the image and an empty IEND chunk, after the signature.
 */
#include "ImageGen.h"

#include <cstdlib>
#include <stdexcept>
#include <zlib.h>

namespace imagegen
{
    namespace
    {
        // Writes the most significant byte first, as PNG requires; for example, 331 becomes 00 00
        // 01 4B.
        void putBigEndian (std::vector<std::uint8_t>& out, std::uint32_t value)
        {
            for (int shift = 24; shift >= 0; shift -= 8)
                out.push_back ((std::uint8_t) (value >> shift));
        }

        // Lays out one chunk as length, four type bytes, data and CRC. The type must point to at
        // least four characters.
        void putChunk (std::vector<std::uint8_t>& out, const char* type, const std::vector<std::uint8_t>& data)
        {
            putBigEndian (out, (std::uint32_t) data.size());
            // The position is recorded before the type is added, so the CRC can start at the type
            // and skip the length that is already written.
            const auto typeStart = out.size();
            out.insert (out.end(), type, type + 4);
            out.insert (out.end(), data.begin(), data.end());

            // The CRC covers the type and the data, not the length.
            const auto crc = crc32 (0L, out.data() + typeStart, (uInt) (out.size() - typeStart));
            putBigEndian (out, (std::uint32_t) crc);
        }

        // The Paeth predictor chooses whichever neighbour is nearest to a + b - c, preferring a,
        // then b, on ties. For example, with a=10, b=20 and c=15, p is 15 and c wins with distance
        // 0.
        int paeth (int a, int b, int c)
        {
            const int p = a + b - c;
            const int pa = std::abs (p - a), pb = std::abs (p - b), pc = std::abs (p - c);
            if (pa <= pb && pa <= pc)
                return a;
            return pb <= pc ? b : c;
        }

        // The five PNG filters of one row; the one whose bytes, read as signed,
        // have the smallest absolute sum goes into the stream (the usual
        // heuristic; the first one wins a tie).
        void appendFilteredRow (std::vector<std::uint8_t>& out, const std::uint8_t* row, const std::uint8_t* above, int rowBytes)
        {
            // Four bytes per pixel, so a and c are the same channel one pixel to the left.
            constexpr int bpp = 4;
            std::vector<std::uint8_t> candidate ((size_t) rowBytes), best;
            long bestScore = -1;
            int bestType = 0;

            for (int type = 0; type < 5; ++type)
            {
                long score = 0;

                for (int i = 0; i < rowBytes; ++i)
                {
                    const int a = i >= bpp ? row[i - bpp] : 0;
                    // For the first row, above is null and the row above counts as zeros.
                    const int b = above != nullptr ? above[i] : 0;
                    const int c = (i >= bpp && above != nullptr) ? above[i - bpp] : 0;
                    int predicted = 0;

                    switch (type)
                    {
                        case 1: predicted = a; break;
                        case 2: predicted = b; break;
                        // Both values are non-negative, so integer division floors the average as
                        // the filter requires.
                        case 3: predicted = (a + b) / 2; break;
                        case 4: predicted = paeth (a, b, c); break;
                        default: break;
                    }

                    // The subtraction wraps modulo 256, which is how PNG stores filtered bytes.
                    const auto value = (std::uint8_t) (row[i] - predicted);
                    candidate[(size_t) i] = value;
                    // A byte such as 250 counts as 6, its distance from zero when read as signed.
                    score += value < 128 ? value : 256 - value;
                }

                // The strict comparison keeps the earlier filter type when two scores are equal.
                if (bestScore < 0 || score < bestScore)
                {
                    bestScore = score;
                    bestType = type;
                    best = candidate;
                }
            }

            out.push_back ((std::uint8_t) bestType);
            out.insert (out.end(), best.begin(), best.end());
        }

        // The output buffer is sized with deflateBound, so a single Z_FINISH call should complete
        // the stream; any other result throws.
        std::vector<std::uint8_t> deflateStream (const std::vector<std::uint8_t>& raw)
        {
            // Every parameter spelled out, so that no default can change the stream.
            z_stream stream {};
            // Level 9, a window of 2^15 with the zlib wrapper that PNG expects, memory level 9 and
            // the default strategy.
            if (deflateInit2 (&stream, 9, Z_DEFLATED, 15, 9, Z_DEFAULT_STRATEGY) != Z_OK)
                throw std::runtime_error ("deflateInit2 failed");

            std::vector<std::uint8_t> out (deflateBound (&stream, (uLong) raw.size()));
            stream.next_in = const_cast<Bytef*> (raw.data());
            stream.avail_in = (uInt) raw.size();
            stream.next_out = out.data();
            stream.avail_out = (uInt) out.size();

            const int result = deflate (&stream, Z_FINISH);
            // total_out gives the bytes actually produced; it is read before deflateEnd releases
            // the stream.
            out.resize (stream.total_out);
            deflateEnd (&stream);

            if (result != Z_STREAM_END)
                throw std::runtime_error ("deflate failed");

            return out;
        }
    } // namespace

    std::vector<std::uint8_t> encodePng (const Image& image)
    {
        const int rowBytes = image.width * 4;
        std::vector<std::uint8_t> raw;
        // Each row takes rowBytes plus one byte for its filter type.
        raw.reserve ((size_t) (rowBytes + 1) * (size_t) image.height);

        for (int y = 0; y < image.height; ++y)
        {
            const auto* row = image.rgba.data() + (size_t) y * (size_t) rowBytes;
            // The row above is passed from the unfiltered image, because PNG filters predict from
            // original bytes, not filtered ones.
            appendFilteredRow (raw, row, y > 0 ? row - rowBytes : nullptr, rowBytes);
        }

        std::vector<std::uint8_t> header;
        putBigEndian (header, (std::uint32_t) image.width);
        putBigEndian (header, (std::uint32_t) image.height);
        // Together with the width and height, these five bytes make the 13-byte IHDR payload.
        header.push_back (8); // bits per channel
        header.push_back (6); // colour type: RGBA
        header.push_back (0); // deflate
        header.push_back (0); // adaptive filtering
        header.push_back (0); // no interlace

        std::vector<std::uint8_t> png { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' };
        putChunk (png, "IHDR", header);
        putChunk (png, "IDAT", deflateStream (raw));
        // IEND carries no data, so its length is zero and its CRC covers the type alone.
        putChunk (png, "IEND", {});
        return png;
    }
} // namespace imagegen
