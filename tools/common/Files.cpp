/*
 * Writes a byte vector to a file in binary mode and returns false if opening, writing all bytes or
 * closing fails.
 */
#include "Files.h"

#include <cstdio>

bool writeFile (const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    FILE* f = std::fopen (path.c_str(), "wb");
    if (f == nullptr)
        return false;
    const bool written = std::fwrite (bytes.data(), 1, bytes.size(), f) == bytes.size();
    const bool closed = std::fclose (f) == 0;
    return written && closed;
}
