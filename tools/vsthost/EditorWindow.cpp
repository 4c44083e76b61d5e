// The platform-neutral part of the editor window: images, PNG files, and the
// idle loops. EditorWindowX11.cpp and EditorWindowWin32.cpp hold the rest.

#include "EditorWindow.h"

#include <aeffectx.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>

namespace vsthost
{
    namespace
    {
        double nowMs()
        {
            using namespace std::chrono;
            return duration<double, std::milli> (steady_clock::now().time_since_epoch()).count();
        }

        void sleepMs (double ms)
        {
            if (ms > 0.0)
                std::this_thread::sleep_for (std::chrono::duration<double, std::milli> (ms));
        }

        Rect clip (const Rect& area, int width, int height)
        {
            const int x0 = std::clamp (area.x, 0, width), y0 = std::clamp (area.y, 0, height);
            const int x1 = std::clamp (area.x + std::max (area.width, 0), x0, width);
            const int y1 = std::clamp (area.y + std::max (area.height, 0), y0, height);
            return { x0, y0, x1 - x0, y1 - y0 };
        }

        void appendBigEndian (std::vector<unsigned char>& out, std::uint32_t value)
        {
            for (int shift = 24; shift >= 0; shift -= 8)
                out.push_back ((unsigned char) (value >> shift));
        }

        void appendChunk (std::vector<unsigned char>& out, const char* type, const std::vector<unsigned char>& data)
        {
            appendBigEndian (out, (std::uint32_t) data.size());
            const size_t typeAt = out.size();
            out.insert (out.end(), type, type + 4);
            out.insert (out.end(), data.begin(), data.end());
            const auto crc = crc32 (0L, out.data() + typeAt, (uInt) (out.size() - typeAt));
            appendBigEndian (out, (std::uint32_t) crc);
        }
    } // namespace

    //==============================================================================
    Image Image::crop (const Rect& area) const
    {
        const Rect r = clip (area, width, height);
        Image out;
        out.width = r.width;
        out.height = r.height;
        out.pixels.reserve ((size_t) r.width * (size_t) r.height);
        for (int y = r.y; y < r.y + r.height; ++y)
            for (int x = r.x; x < r.x + r.width; ++x)
                out.pixels.push_back (at (x, y));
        return out;
    }

    int Image::count (std::uint32_t rgb, const Rect& area, int tolerance) const
    {
        const Rect r = clip (area, width, height);
        int n = 0;
        for (int y = r.y; y < r.y + r.height; ++y)
            for (int x = r.x; x < r.x + r.width; ++x)
            {
                const auto p = at (x, y);
                bool near = true;
                for (int shift = 0; shift <= 16; shift += 8)
                    near = near && std::abs ((int) ((p >> shift) & 0xFF) - (int) ((rgb >> shift) & 0xFF)) <= tolerance;
                n += near ? 1 : 0;
            }
        return n;
    }

    namespace
    {
        std::uint32_t readBigEndian (const unsigned char* p)
        {
            return (std::uint32_t) p[0] << 24 | (std::uint32_t) p[1] << 16 | (std::uint32_t) p[2] << 8 | (std::uint32_t) p[3];
        }

        int paeth (int a, int b, int c)
        {
            const int p = a + b - c, pa = std::abs (p - a), pb = std::abs (p - b), pc = std::abs (p - c);
            return (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
        }
    } // namespace

    bool readPng (const std::string& path, Image& image, std::string& error)
    {
        std::ifstream in (path, std::ios::binary);
        const std::vector<unsigned char> file ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
        static const unsigned char signature[8] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n' };
        if (file.size() < 8 || ! std::equal (signature, signature + 8, file.begin()))
        {
            error = "not a PNG file: " + path;
            return false;
        }

        int width = 0, height = 0;
        std::vector<unsigned char> packed;
        for (size_t at = 8; at + 12 <= file.size();)
        {
            const auto length = readBigEndian (&file[at]);
            if (at + 12 + length > file.size())
                break;
            const std::string type (file.begin() + (long) at + 4, file.begin() + (long) at + 8);
            const unsigned char* data = &file[at + 8];
            if (type == "IHDR" && length >= 13)
            {
                width = (int) readBigEndian (data);
                height = (int) readBigEndian (data + 4);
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

        if (width <= 0 || height <= 0 || width > 1 << 14 || height > 1 << 14)
        {
            error = "no usable image header: " + path;
            return false;
        }

        const size_t stride = (size_t) width * 4;
        std::vector<unsigned char> raw ((stride + 1) * (size_t) height);
        uLongf rawSize = (uLongf) raw.size();
        if (uncompress (raw.data(), &rawSize, packed.data(), (uLong) packed.size()) != Z_OK || rawSize != raw.size())
        {
            error = "damaged image data: " + path;
            return false;
        }

        // Undo the row filters in place.
        for (size_t y = 0; y < (size_t) height; ++y)
        {
            unsigned char* row = &raw[y * (stride + 1) + 1];
            const unsigned char* above = y > 0 ? &raw[(y - 1) * (stride + 1) + 1] : nullptr;
            const int filter = row[-1];
            for (size_t i = 0; i < stride; ++i)
            {
                const int a = i >= 4 ? row[i - 4] : 0, b = above != nullptr ? above[i] : 0;
                const int c = (i >= 4 && above != nullptr) ? above[i - 4] : 0;
                const int predicted = filter == 1 ? a : filter == 2 ? b
                                                    : filter == 3   ? (a + b) / 2
                                                    : filter == 4   ? paeth (a, b, c)
                                                                    : 0;
                row[i] = (unsigned char) (row[i] + predicted);
            }
        }

        image.width = width;
        image.height = height;
        image.pixels.resize ((size_t) width * (size_t) height);
        for (size_t y = 0; y < (size_t) height; ++y)
            for (size_t x = 0; x < (size_t) width; ++x)
            {
                const unsigned char* p = &raw[y * (stride + 1) + 1 + 4 * x];
                image.pixels[y * (size_t) width + x] = (std::uint32_t) p[3] << 24 | (std::uint32_t) p[0] << 16 | (std::uint32_t) p[1] << 8 | p[2];
            }
        return true;
    }

    bool writePng (const Image& image, const std::string& path, std::string& error)
    {
        if (image.empty())
        {
            error = "empty image";
            return false;
        }

        // Rows of filter type 0 (none), RGBA.
        std::vector<unsigned char> raw;
        raw.reserve ((size_t) image.height * ((size_t) image.width * 4 + 1));
        for (int y = 0; y < image.height; ++y)
        {
            raw.push_back (0);
            for (int x = 0; x < image.width; ++x)
            {
                const auto p = image.at (x, y);
                raw.push_back ((unsigned char) (p >> 16));
                raw.push_back ((unsigned char) (p >> 8));
                raw.push_back ((unsigned char) p);
                raw.push_back ((unsigned char) (p >> 24));
            }
        }

        uLongf packedSize = compressBound ((uLong) raw.size());
        std::vector<unsigned char> packed (packedSize);
        if (compress2 (packed.data(), &packedSize, raw.data(), (uLong) raw.size(), 9) != Z_OK)
        {
            error = "zlib failed";
            return false;
        }
        packed.resize (packedSize);

        std::vector<unsigned char> header;
        appendBigEndian (header, (std::uint32_t) image.width);
        appendBigEndian (header, (std::uint32_t) image.height);
        header.insert (header.end(), { 8, 6, 0, 0, 0 }); // 8 bits, RGBA, deflate, no filter choice, no interlace

        std::vector<unsigned char> file { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n' };
        appendChunk (file, "IHDR", header);
        appendChunk (file, "IDAT", packed);
        appendChunk (file, "IEND", {});

        FILE* f = std::fopen (path.c_str(), "wb");
        if (f == nullptr)
        {
            error = "cannot write " + path;
            return false;
        }
        const bool written = std::fwrite (file.data(), 1, file.size(), f) == file.size();
        const bool closed = std::fclose (f) == 0;
        if (! written || ! closed)
        {
            error = "cannot write " + path;
            return false;
        }
        return true;
    }

    //==============================================================================
    double EditorWindow::clockMs()
    {
        return nowMs();
    }

    void EditorWindow::idleFor (int milliseconds)
    {
        idleUntil ([] { return false; }, milliseconds);
    }

    bool EditorWindow::idleUntil (const std::function<bool()>& condition, int timeoutMs)
    {
        const double start = nowMs();
        for (;;)
        {
            const double due = nowMs() + idleInterval;
            idle();
            if (condition())
                return true;
            if (nowMs() - start >= timeoutMs)
                return false;
            sleepMs (due - nowMs());
        }
    }

    double EditorWindow::idleUntilPainted (int timeoutMs)
    {
        if (! opened)
            return -1.0;

        const auto painted = [this] {
            const auto shot = screenshot();
            return ! shot.empty() && shot.count (groundColour) == 0;
        };

        // Screenshots also between the idle calls: what the plug-in drew
        // inside one may reach the screen a little later.
        const double start = nowMs();
        for (;;)
        {
            const double due = nowMs() + idleInterval;
            idle();
            do
            {
                if (painted())
                    return nowMs() - openedAtMs;
                sleepMs (std::min (2.0, due - nowMs()));
            } while (nowMs() < due);

            if (nowMs() - start >= timeoutMs)
                return -1.0;
        }
    }

    void EditorWindow::click (int x, int y)
    {
        mouseMove (x, y);
        mouseDown();
        mouseUp();
    }

    void EditorWindow::clickOnScreen (int x, int y)
    {
        mouseMoveOnScreen (x, y);
        mouseDown();
        mouseUp();
    }

    void EditorWindow::mouseMove (int x, int y)
    {
        const Rect r = getScreenBounds();
        mouseMoveOnScreen (r.x + x, r.y + y);
    }

    bool EditorWindow::askSize (std::string& error)
    {
        getRectCall = {};
        editOpenCall = {};
        editCloseCall = {};

        ERect* rect = nullptr;
        getRectCall.startMs = clockMs();
        plugin.dispatch (effEditGetRect, 0, 0, &rect);
        getRectCall.endMs = clockMs();
        width = rect != nullptr ? rect->right - rect->left : 0;
        height = rect != nullptr ? rect->bottom - rect->top : 0;
        if (width <= 0 || height <= 0 || width > 8192 || height > 8192)
        {
            error = "effEditGetRect reported no usable size";
            plugin.dispatch (effEditClose);
            return false;
        }
        return true;
    }

    bool EditorWindow::handOver (void* nativeHandle, std::string& error)
    {
        openedAtMs = clockMs();
        editOpenCall.startMs = openedAtMs;
        const auto result = plugin.dispatch (effEditOpen, 0, 0, nativeHandle);
        editOpenCall.endMs = clockMs();
        if (result == 0)
        {
            error = "effEditOpen failed";
            plugin.dispatch (effEditClose);
            releaseWindow();
            return false;
        }

        opened = true;
        return true;
    }

    void EditorWindow::close()
    {
        if (! opened)
            return;

        // The plug-in's window goes first; it is a child of ours.
        editCloseCall.startMs = clockMs();
        plugin.dispatch (effEditClose);
        editCloseCall.endMs = clockMs();
        opened = false;
        releaseWindow();
    }
} // namespace vsthost
