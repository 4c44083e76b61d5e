/*
 * Encodes 8-bit RGBA pixels as a PNG file and reads such files back. encode gives each row the
 * filter that scores lowest, deflates all rows with fixed zlib settings and wraps the result in
 * IHDR, IDAT and IEND chunks, each closed by a CRC; write adds a size check and the file write.
 * read walks the chunks after the signature, takes the size from IHDR, joins the data of every
 * IDAT, inflates it into a buffer of exactly the expected size and undoes the filters before
 * copying the pixel rows out. Both directions share predict, so the filter arithmetic matches.
 */
#include "Png.h"

#include "Files.h"

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <zlib.h>

namespace pngfile
{
    namespace
    {
        constexpr std::uint8_t signature[8] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' };
        // Four bytes per pixel, one per channel; it is also how far back the left neighbour byte
        // lies for a filter.
        constexpr int bytesPerPixel = 4;

        // High byte first, as PNG needs: 13 becomes 00 00 00 0D.
        void putBigEndian (std::vector<std::uint8_t>& out, std::uint32_t value)
        {
            for (int shift = 24; shift >= 0; shift -= 8)
                out.push_back ((std::uint8_t) (value >> shift));
        }

        // The caller must ensure four bytes are readable at p.
        std::uint32_t readBigEndian (const std::uint8_t* p)
        {
            return (std::uint32_t) p[0] << 24 | (std::uint32_t) p[1] << 16 | (std::uint32_t) p[2] << 8 | (std::uint32_t) p[3];
        }

        // Appends length (of the data only), type, data and CRC, so each chunk takes 12 bytes more
        // than its data.
        void putChunk (std::vector<std::uint8_t>& out, const char* type, const std::vector<std::uint8_t>& data)
        {
            putBigEndian (out, (std::uint32_t) data.size());
            const auto typeStart = out.size();
            out.insert (out.end(), type, type + 4);
            out.insert (out.end(), data.begin(), data.end());

            // The CRC covers the type and the data, not the length.
            const auto crc = crc32 (0L, out.data() + typeStart, (uInt) (out.size() - typeStart));
            putBigEndian (out, (std::uint32_t) crc);
        }

        // Returns whichever of a, b, c lies nearest a + b − c, preferring a, then b, on ties; a =
        // 10, b = 20, c = 15 gives p = 15, distances 5, 5, 0, so c.
        int paeth (int a, int b, int c)
        {
            const int p = a + b - c;
            const int pa = std::abs (p - a), pb = std::abs (p - b), pc = std::abs (p - c);
            if (pa <= pb && pa <= pc)
                return a;
            return pb <= pc ? b : c;
        }

        // What a row filter predicts a byte to be from the byte one pixel to
        // the left (a), the one above (b) and the one above that left (c);
        // the stream holds the difference.
        int predict (int filterType, int a, int b, int c)
        {
            switch (filterType)
            {
                case 1: return a;
                case 2: return b;
                // a and b are 0 to 255, so the division rounds down as the average filter needs.
                case 3: return (a + b) / 2;
                case 4: return paeth (a, b, c);
                // Type 0 and any unknown type predict 0, so their bytes pass through unchanged.
                default: return 0;
            }
        }

        // The five PNG filters of one row; the one whose bytes, read as signed,
        // have the smallest absolute sum goes into the stream (the usual
        // heuristic; the first one wins a tie).
        void appendFilteredRow (std::vector<std::uint8_t>& out, const std::uint8_t* row, const std::uint8_t* above, int rowBytes)
        {
            constexpr int bpp = bytesPerPixel;
            std::vector<std::uint8_t> candidate ((size_t) rowBytes), best;
            // −1 means no type scored yet, so type 0 is always taken first.
            long bestScore = -1;
            int bestType = 0;

            for (int type = 0; type < 5; ++type)
            {
                long score = 0;

                for (int i = 0; i < rowBytes; ++i)
                {
                    // Bytes left of the first pixel and above the first row count as 0.
                    const int a = i >= bpp ? row[i - bpp] : 0;
                    const int b = above != nullptr ? above[i] : 0;
                    const int c = (i >= bpp && above != nullptr) ? above[i - bpp] : 0;

                    // The uint8_t cast wraps the difference modulo 256: a byte of 5 predicted as
                    // 10 becomes 251.
                    const auto value = (std::uint8_t) (row[i] - predict (type, a, b, c));
                    candidate[(size_t) i] = value;
                    // Scores each byte as a signed magnitude, so 251 counts as 5.
                    score += value < 128 ? value : 256 - value;
                }

                if (bestScore < 0 || score < bestScore)
                {
                    bestScore = score;
                    bestType = type;
                    best = candidate;
                }
            }

            // The type byte comes before the row's bytes, so each row takes rowBytes + 1 bytes of
            // the stream.
            out.push_back ((std::uint8_t) bestType);
            out.insert (out.end(), best.begin(), best.end());
        }

        // Undoes the row filters of `raw` (each row its filter type, then its
        // bytes) in place.
        void unfilterRows (std::vector<std::uint8_t>& raw, size_t rowBytes, size_t rows)
        {
            constexpr size_t bpp = bytesPerPixel;

            for (size_t y = 0; y < rows; ++y)
            {
                // Rows lie rowBytes + 1 apart and the +1 skips the type byte; the row above is
                // already unfiltered, as prediction needs the original bytes.
                std::uint8_t* row = &raw[y * (rowBytes + 1) + 1];
                const std::uint8_t* above = y > 0 ? &raw[(y - 1) * (rowBytes + 1) + 1] : nullptr;
                const int type = row[-1];

                for (size_t i = 0; i < rowBytes; ++i)
                {
                    const int a = i >= bpp ? row[i - bpp] : 0;
                    const int b = above != nullptr ? above[i] : 0;
                    const int c = (i >= bpp && above != nullptr) ? above[i - bpp] : 0;
                    // Going left to right restores a before it is used; the wrapping addition
                    // undoes the filtering subtraction.
                    row[i] = (std::uint8_t) (row[i] + predict (type, a, b, c));
                }
            }
        }

        std::vector<std::uint8_t> deflateStream (const std::vector<std::uint8_t>& raw)
        {
            // Every parameter spelled out, so that no default can change the stream.
            z_stream stream {};
            // Level 9, deflate, 15-bit window with the zlib wrapper, memory level 9.
            if (deflateInit2 (&stream, 9, Z_DEFLATED, 15, 9, Z_DEFAULT_STRATEGY) != Z_OK)
                throw std::runtime_error ("deflateInit2 failed");

            // deflateBound sizes the buffer for the whole result, so a single Z_FINISH call can
            // finish the stream.
            std::vector<std::uint8_t> out (deflateBound (&stream, (uLong) raw.size()));
            stream.next_in = const_cast<Bytef*> (raw.data());
            stream.avail_in = (uInt) raw.size();
            stream.next_out = out.data();
            stream.avail_out = (uInt) out.size();

            const int result = deflate (&stream, Z_FINISH);
            // Trims the buffer to the bytes produced, before deflateEnd frees the stream's memory
            // on both paths.
            out.resize (stream.total_out);
            deflateEnd (&stream);

            if (result != Z_STREAM_END)
                throw std::runtime_error ("deflate failed");

            return out;
        }
    } // namespace

    std::vector<std::uint8_t> encode (int width, int height, const std::uint8_t* rgba)
    {
        const int rowBytes = width * bytesPerPixel;
        std::vector<std::uint8_t> raw;
        raw.reserve ((size_t) (rowBytes + 1) * (size_t) height);

        for (int y = 0; y < height; ++y)
        {
            const auto* row = rgba + (size_t) y * (size_t) rowBytes;
            // The previous input row serves as the row above; the first row gets none.
            appendFilteredRow (raw, row, y > 0 ? row - rowBytes : nullptr, rowBytes);
        }

        std::vector<std::uint8_t> header;
        putBigEndian (header, (std::uint32_t) width);
        putBigEndian (header, (std::uint32_t) height);
        header.push_back (8); // bits per channel
        header.push_back (6); // colour type: RGBA
        header.push_back (0); // deflate
        header.push_back (0); // adaptive filtering
        header.push_back (0); // no interlace

        std::vector<std::uint8_t> png (std::begin (signature), std::end (signature));
        putChunk (png, "IHDR", header);
        putChunk (png, "IDAT", deflateStream (raw));
        // IEND carries no data: a zero length, its type and its CRC.
        putChunk (png, "IEND", {});
        return png;
    }

    bool write (const std::string& path, int width, int height, const std::uint8_t* rgba, std::string& error)
    {
        // Rejects empty sizes before any pixel is read.
        if (width <= 0 || height <= 0)
        {
            error = "empty image";
            return false;
        }

        std::vector<std::uint8_t> file;
        try
        {
            file = encode (width, height, rgba);
        }
        catch (const std::exception& e)
        {
            error = std::string ("zlib failed: ") + e.what();
            return false;
        }

        if (! writeFile (path, file))
        {
            error = "cannot write " + path;
            return false;
        }
        return true;
    }

    bool read (const std::string& path, int& width, int& height, std::vector<std::uint8_t>& rgba, std::string& error)
    {
        std::ifstream in (path, std::ios::binary);
        // A missing or unreadable file gives an empty vector, which fails the signature check.
        const std::vector<std::uint8_t> file ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
        if (file.size() < 8 || ! std::equal (std::begin (signature), std::end (signature), file.begin()))
        {
            error = "not a PNG file: " + path;
            return false;
        }

        int w = 0, h = 0;
        std::vector<std::uint8_t> packed;
        // Twelve bytes cover length, type and CRC, so a chunk with no data still fits.
        for (size_t at = 8; at + 12 <= file.size();)
        {
            const auto length = readBigEndian (&file[at]);
            // A chunk running past the end stops the walk; chunks before it are kept.
            if (at + 12 + length > file.size())
                break;
            const std::string type (file.begin() + (long) at + 4, file.begin() + (long) at + 8);
            const std::uint8_t* data = &file[at + 8];
            // IHDR bytes 8, 9 and 12 are bit depth, colour type and interlace method.
            if (type == "IHDR" && length >= 13)
            {
                w = (int) readBigEndian (data);
                h = (int) readBigEndian (data + 4);
                if (data[8] != 8 || data[9] != 6 || data[12] != 0)
                {
                    error = "only 8-bit RGBA PNG files without interlace are read: " + path;
                    return false;
                }
            }
            else if (type == "IDAT")
            {
                packed.insert (packed.end(), data, data + length);
            }
            at += 12 + length;
        }

        // Width and height must be 1 to 16384; without an IHDR they stay 0 and fail here.
        if (w <= 0 || h <= 0 || w > 1 << 14 || h > 1 << 14)
        {
            error = "no usable image header: " + path;
            return false;
        }

        const size_t rowBytes = (size_t) w * bytesPerPixel;
        // Each row inflates to its type byte plus rowBytes: width 3 and height 2 give 13 × 2 = 26
        // bytes.
        std::vector<std::uint8_t> raw ((rowBytes + 1) * (size_t) h);
        uLongf rawSize = (uLongf) raw.size();
        // Data that inflates to any other size than this buffer fails.
        if (uncompress (raw.data(), &rawSize, packed.data(), (uLong) packed.size()) != Z_OK || rawSize != raw.size())
        {
            error = "damaged image data: " + path;
            return false;
        }
        unfilterRows (raw, rowBytes, (size_t) h);

        width = w;
        height = h;
        // Copies each row without its type byte.
        rgba.resize (rowBytes * (size_t) h);
        for (size_t y = 0; y < (size_t) h; ++y)
            std::copy_n (&raw[y * (rowBytes + 1) + 1], rowBytes, &rgba[y * rowBytes]);
        return true;
    }
} // namespace pngfile
