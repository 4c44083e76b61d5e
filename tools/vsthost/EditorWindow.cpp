// The platform-neutral part of the editor window: images, PNG files, and the
// idle loops. EditorWindowX11.cpp and EditorWindowWin32.cpp hold the rest.

#include "EditorWindow.h"
#include "common/Png.h"

#include <aeffectx.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <thread>
#include <utility>

namespace vsthost
{
    namespace
    {
        // Steady-clock milliseconds as a double. Only differences between two readings carry
        // meaning.
        double nowMs()
        {
            using namespace std::chrono;
            return duration<double, std::milli> (steady_clock::now().time_since_epoch()).count();
        }

        void sleepMs (double ms)
        {
            // A deadline that has already passed gives a zero or negative duration, so there is no
            // sleep.
            if (ms > 0.0)
                std::this_thread::sleep_for (std::chrono::duration<double, std::milli> (ms));
        }
    } // namespace

    //==============================================================================
    Rect Rect::clippedTo (int areaWidth, int areaHeight) const
    {
        // A negative width or height counts as 0. Clamping the far edge to no less than the near
        // edge keeps the result from going negative. For example, x -10 and width 30 in a 100 px
        // area give x 0, width 20; x 90 and width 30 give width 10.
        const int x0 = std::clamp (x, 0, areaWidth), y0 = std::clamp (y, 0, areaHeight);
        const int x1 = std::clamp (x + std::max (width, 0), x0, areaWidth);
        const int y1 = std::clamp (y + std::max (height, 0), y0, areaHeight);
        return { x0, y0, x1 - x0, y1 - y0 };
    }

    Image Image::crop (const Rect& area) const
    {
        const Rect r = area.clippedTo (width, height);
        Image out;
        out.width = r.width;
        out.height = r.height;
        out.pixels.reserve ((size_t) r.width * (size_t) r.height);
        // Pixels are copied row by row from the clipped area; an area wholly outside the image
        // gives an empty image.
        for (int y = r.y; y < r.y + r.height; ++y)
            for (int x = r.x; x < r.x + r.width; ++x)
                out.pixels.push_back (at (x, y));
        return out;
    }

    int Image::count (std::uint32_t rgb, const Rect& area, int tolerance) const
    {
        const Rect r = area.clippedTo (width, height);
        int n = 0;
        for (int y = r.y; y < r.y + r.height; ++y)
            for (int x = r.x; x < r.x + r.width; ++x)
            {
                const auto p = at (x, y);
                bool near = true;
                // Shifts 0, 8 and 16 compare blue, green and red; alpha is never compared. With
                // tolerance 2, for example, 0xff0000fd counts as a match for 0xff0000ff.
                for (int shift = 0; shift <= 16; shift += 8)
                    near = near && std::abs ((int) ((p >> shift) & 0xFF) - (int) ((rgb >> shift) & 0xFF)) <= tolerance;
                n += near ? 1 : 0;
            }
        return n;
    }

    bool readPng (const std::string& path, Image& image, std::string& error)
    {
        std::vector<std::uint8_t> rgba;
        if (! pngfile::read (path, image.width, image.height, rgba, error))
            return false;

        image.pixels.resize ((size_t) image.width * (size_t) image.height);
        for (size_t i = 0; i < image.pixels.size(); ++i)
        {
            const std::uint8_t* p = &rgba[4 * i];
            // PNG bytes arrive as R, G, B, A and are packed into 0xAARRGGBB.
            image.pixels[i] = (std::uint32_t) p[3] << 24 | (std::uint32_t) p[0] << 16 | (std::uint32_t) p[1] << 8 | p[2];
        }
        return true;
    }

    bool writePng (const Image& image, const std::string& path, std::string& error)
    {
        std::vector<std::uint8_t> rgba;
        rgba.reserve (4 * image.pixels.size());
        for (const auto p : image.pixels)
            rgba.insert (rgba.end(), { (std::uint8_t) (p >> 16), (std::uint8_t) (p >> 8), (std::uint8_t) p, (std::uint8_t) (p >> 24) });
        return pngfile::write (path, image.width, image.height, rgba.data(), error);
    }

    //==============================================================================
    double EditorWindow::clockMs()
    {
        return nowMs();
    }

    void EditorWindow::idleFor (int milliseconds)
    {
        // The condition never holds, so the loop idles until the timeout runs out.
        idleUntil ([] { return false; }, milliseconds);
    }

    bool EditorWindow::idleUntil (const std::function<bool()>& condition, int timeoutMs)
    {
        const double start = nowMs();
        for (;;)
        {
            // The next deadline is taken before idle(), so the interval counts from the start of
            // each idle. If idle takes 5 ms of the 20, the sleep is 15 ms. The condition is
            // checked after idle, so even a timeout of 0 gives one idle and one check.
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

        // The window counts as painted when a screenshot exists and not one pixel exactly matches
        // the magenta ground.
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
                // The screen is polled at most every 2 ms until the next idle is due. The time
                // returned counts from the effEditOpen call, not from the start of this wait.
                if (painted())
                    return nowMs() - openedAtMs;
                sleepMs (std::min (2.0, due - nowMs()));
            } while (nowMs() < due);

            // The timeout is checked only after a whole interval, so the wait can run over by up
            // to one interval.
            if (nowMs() - start >= timeoutMs)
                return -1.0;
        }
    }

    void EditorWindow::click (int x, int y)
    {
        // Window coordinates become screen coordinates through mouseMoveOnScreen. The press and
        // release then go where the pointer is.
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
        // The window's current screen position is read on every call, so a moved window is still
        // hit correctly.
        mouseMoveOnScreen (r.x + x, r.y + y);
    }

    std::string WindowSystemError::describe() const
    {
        // The core X protocol's error names, by code.
        static const char* const names[] = { "Success", "BadRequest", "BadValue", "BadWindow", "BadPixmap", "BadAtom",
                                             "BadCursor", "BadFont", "BadMatch", "BadDrawable", "BadAccess", "BadAlloc",
                                             "BadColor", "BadGC", "BadIDChoice", "BadName", "BadLength", "BadImplementation" };
        char text[160];
        // Codes outside the table show as "error" with their number. snprintf cuts the text to fit
        // the 160-byte buffer.
        std::snprintf (text, sizeof (text), "%s (%d) on request %d.%d, resource 0x%llx, %s connection",
                       code >= 0 && code < (int) std::size (names) ? names[code] : "error", code, request, minorRequest,
                       (unsigned long long) resource, onHostConnection ? "the host's" : "the plug-in's");
        return text;
    }

    std::string countByKind (const std::vector<WindowSystemError>& errors)
    {
        // Kinds are matched on the whole description, so one code on two resources counts as two
        // kinds. Each error is looked up with a linear search.
        std::vector<std::pair<std::string, int>> kinds; // in the order first seen
        for (const auto& e : errors)
        {
            const auto text = e.describe();
            const auto kind = std::find_if (kinds.begin(), kinds.end(), [&] (const auto& k) { return k.first == text; });
            if (kind != kinds.end())
                ++kind->second;
            else
                kinds.emplace_back (text, 1);
        }
        std::string list;
        for (const auto& [text, count] : kinds)
            list += "\n  " + std::to_string (count) + " x " + text;
        return list;
    }

    bool EditorWindow::open (std::string& error, Given given)
    {
        // An editor already open in a live window makes no call. After destroyWindow, opened is
        // still true, so the code goes on and opens into a new window without effEditClose first.
        if (opened && ! windowDestroyed)
            return true;

        if ((plugin.effect().flags & effFlagsHasEditor) == 0)
        {
            error = "the plug-in has no editor";
            return false;
        }

        windowDestroyed = false;
        return openWindow (error, given);
    }

    void EditorWindow::destroyWindow()
    {
        // opened stays true, so close() still sends effEditClose, and open() knows the window is
        // gone.
        if (! opened)
            return;
        releaseWindow();
        windowDestroyed = true;
    }

    void EditorWindow::leaveEditorOpen()
    {
        // With opened false, close() skips effEditClose but still releases the window.
        opened = false;
    }

    bool EditorWindow::askSize (std::string& error)
    {
        // All three call records are cleared, so lastEditClose reads 0 until this editor is closed
        // again.
        getRectCall = {};
        editOpenCall = {};
        editCloseCall = {};

        ERect* rect = nullptr;
        getRectCall.startMs = clockMs();
        plugin.dispatch (effEditGetRect, 0, 0, &rect);
        getRectCall.endMs = clockMs();
        // A null rectangle counts as size 0. A size of 0 or less, or over 8192 on either side, is
        // refused: effEditClose is sent and opened is cleared.
        width = rect != nullptr ? rect->right - rect->left : 0;
        height = rect != nullptr ? rect->bottom - rect->top : 0;
        if (width <= 0 || height <= 0 || width > 8192 || height > 8192)
        {
            error = "effEditGetRect reported no usable size";
            plugin.dispatch (effEditClose);
            opened = false;
            return false;
        }
        return true;
    }

    bool EditorWindow::handOver (void* nativeHandle, std::string& error)
    {
        openedAtMs = clockMs();
        editOpenCall.startMs = openedAtMs;
        // openedAtMs is taken as effEditOpen starts, so idleUntilPainted measures from the start
        // of that call. A result of 0 counts as failure: effEditClose is sent and the window goes.
        const auto result = plugin.dispatch (effEditOpen, 0, 0, nativeHandle);
        editOpenCall.endMs = clockMs();
        if (result == 0)
        {
            error = "effEditOpen failed";
            plugin.dispatch (effEditClose);
            opened = false;
            releaseWindow();
            return false;
        }

        opened = true;
        return true;
    }

    void EditorWindow::close()
    {
        // The plug-in's window goes first; it is a child of ours.
        if (opened)
        {
            editCloseCall.startMs = clockMs();
            plugin.dispatch (effEditClose);
            editCloseCall.endMs = clockMs();
            opened = false;
        }
        // The window is released whether or not the editor was open, and the destroyed flag is
        // reset for the next open().
        windowDestroyed = false;
        releaseWindow();
    }
} // namespace vsthost
