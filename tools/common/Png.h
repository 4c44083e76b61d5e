#pragma once

// PNG files of 8-bit RGBA pixels, the one kind the tools write and read: the
// editor's images (imagegen) and the test host's screenshots (vsthost).
//
// Pixels are given as bytes R, G, B, A (not premultiplied), rows top to
// bottom. The encoder's output depends on nothing but the pixels and zlib: a
// signature, IHDR (8-bit RGBA, colour type 6, no interlace), one IDAT (zlib,
// level 9, each row filtered with the filter of smallest absolute sum),
// IEND.

#include <cstdint>
#include <string>
#include <vector>

namespace pngfile
{
    // The file's bytes. Throws std::runtime_error should zlib fail.
    std::vector<std::uint8_t> encode (int width, int height, const std::uint8_t* rgba);

    // Encodes and writes a file. False, with a message, on failure.
    bool write (const std::string& path, int width, int height, const std::uint8_t* rgba, std::string& error);

    // Reads an 8-bit RGBA PNG that is not interlaced (such as encode() writes)
    // into `rgba`. False, with a message, for any other file.
    bool read (const std::string& path, int& width, int& height, std::vector<std::uint8_t>& rgba, std::string& error);
} // namespace pngfile
