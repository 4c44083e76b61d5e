// The platform-neutral part of the editor window: images, PNG files, and the
// idle loops. EditorWindowX11.cpp and EditorWindowWin32.cpp hold the rest.

#include "EditorWindow.h"

#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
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
} // namespace vsthost
