#pragma once

// The plug-in's editor in a real window, opened the way hosts do: the size
// from effEditGetRect, a top-level window of that size, and effEditOpen with
// its native handle (the X11 Window id on Linux, the HWND on Windows). The
// host's own ground is magenta, so that whatever the editor leaves unpainted
// shows in a screenshot.
//
// Everything here runs on one thread, the host's UI thread: the thread that
// loaded the plug-in (on Windows that is where the plug-in's messages are
// dispatched). On Linux the plug-in's message loop then runs inside
// effEditIdle, which idle() calls; keep calling it (idleFor, idleUntil)
// every 20 ms or so while the editor is open. Blocks may run meanwhile on an
// audio thread (AudioThread.h).
//
// Input goes through the system as a user's would: the X test extension on
// Linux, SendInput on Windows. Coordinates are window coordinates (the
// editor's own) unless the name says screen; combo box menus are separate
// top-level windows (see popups()), reached in screen coordinates.
//
// An EditorWindow goes before its Plugin: destroying it closes the editor.

#include "VstHost.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vsthost
{
    struct Rect
    {
        int x = 0, y = 0, width = 0, height = 0;

        bool contains (int px, int py) const { return px >= x && py >= y && px < x + width && py < y + height; }
        // The part of this rectangle inside (0, 0, areaWidth, areaHeight).
        Rect clippedTo (int areaWidth, int areaHeight) const;
    };

    // Pixels as 0xAARRGGBB (alpha always 0xFF), rows from the top.
    struct Image
    {
        int width = 0, height = 0;
        std::vector<std::uint32_t> pixels;

        bool empty() const { return width <= 0 || height <= 0; }
        std::uint32_t at (int x, int y) const { return pixels[(size_t) y * (size_t) width + (size_t) x]; }
        Image crop (const Rect& area) const; // clipped to the image
        // Pixels of the area (clipped) whose colour is `rgb` within `tolerance` per channel.
        int count (std::uint32_t rgb, const Rect& area, int tolerance = 0) const;
        int count (std::uint32_t rgb, int tolerance = 0) const { return count (rgb, { 0, 0, width, height }, tolerance); }
    };

    // Writes an 8-bit RGBA PNG. False, with a message, on failure.
    bool writePng (const Image& image, const std::string& path, std::string& error);
    // Reads an 8-bit RGBA PNG that is not interlaced (the kind the project's
    // image generator writes); alpha is kept. False, with a message, for any
    // other file.
    bool readPng (const std::string& path, Image& image, std::string& error);

    class EditorWindow
    {
    public:
        static constexpr std::uint32_t groundColour = 0xffff00ff; // magenta

        explicit EditorWindow (Plugin& plugin);
        ~EditorWindow(); // closes an open editor

        EditorWindow (const EditorWindow&) = delete;
        EditorWindow& operator= (const EditorWindow&) = delete;

        // effEditGetRect, the window (mapped, on screen), effEditOpen. False,
        // with a message, when there is no display or the plug-in has no
        // editor (nothing stays open then).
        bool open (std::string& error);
        // effEditClose, then the window goes.
        void close();
        bool isOpen() const { return opened; }

        // The size effEditGetRect reported at the last open.
        int getWidth() const { return width; }
        int getHeight() const { return height; }

        // When a call into the plug-in began and ended, in ms of the steady
        // clock (std::chrono::steady_clock from its epoch); both 0 for a call
        // not made.
        struct Call
        {
            double startMs = 0.0, endMs = 0.0;

            double ms() const { return endMs - startMs; }
        };
        // The calls of the last open() and close(). An editor may be opened
        // and closed any number of times; each open() starts afresh.
        Call lastGetRect() const { return getRectCall; }
        Call lastEditOpen() const { return editOpenCall; }
        Call lastEditClose() const { return editCloseCall; }
        static double clockMs(); // the steady clock, in ms

        // One effEditIdle, then the host's own window events.
        void idle();
        // Idles every idleInterval ms for the given time.
        void idleFor (int milliseconds);
        // Idles until the condition holds (checked after each idle); false
        // when it still fails after timeoutMs.
        bool idleUntil (const std::function<bool()>& condition, int timeoutMs);
        int idleInterval = 20;

        // Idles until no ground colour is left in the window: the editor has
        // painted all of it. The time from effEditOpen to that screenshot in
        // ms, or a negative value on timeout.
        double idleUntilPainted (int timeoutMs);

        // The window's pixels (what the screen shows there), and any area of
        // the screen.
        Image screenshot();
        Image screenshotOfScreen (const Rect& area);
        // The window's area on the screen.
        Rect getScreenBounds();
        // Other top-level windows on the screen (combo box menus, tooltips),
        // in screen coordinates, the topmost last.
        std::vector<Rect> popups();
        // The native windows directly inside the window (the plug-in's), as
        // X11 Window ids or HWNDs.
        std::vector<std::uintptr_t> children();

        // Mouse and keys. Each call idles once after sending the input, so
        // that the plug-in receives it.
        void mouseMove (int x, int y);
        void mouseDown();
        void mouseUp();
        void click (int x, int y);
        void mouseMoveOnScreen (int x, int y);
        void clickOnScreen (int x, int y);
        enum class Key
        {
            escape,
            enter,
            down
        };
        void pressKey (Key key);

    private:
        struct Native;

        // The platform's part of open(), for a plug-in with an editor: the
        // window, with askSize() before it and handOver() after it.
        bool openWindow (std::string& error);
        // effEditGetRect: the editor's size, when usable (otherwise
        // effEditClose, and false with a message).
        bool askSize (std::string& error);
        // effEditOpen with the window's native handle; on failure the window goes.
        bool handOver (void* nativeHandle, std::string& error);
        void releaseWindow();

        Plugin& plugin;
        std::unique_ptr<Native> native;
        bool opened = false;
        int width = 0, height = 0;
        double openedAtMs = 0.0; // steady clock, when effEditOpen was called
        Call getRectCall, editOpenCall, editCloseCall;
    };
} // namespace vsthost
