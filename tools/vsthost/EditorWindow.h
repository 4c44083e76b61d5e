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
//
// Errors: on Linux the host records every X error reported in its process,
// on its own connection and on the plug-in's (errors()), where Xlib's
// default handler would end the process; the tests assert on them.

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

    // An error that the window system reported on its own, after the request
    // that caused it: on Linux, an X error of any X connection in the process.
    struct WindowSystemError
    {
        int code = 0;                      // BadWindow = 3, BadAtom = 5, ...
        int request = 0, minorRequest = 0; // the failed request's major and minor codes
        std::uint64_t resource = 0;        // the window, atom, ... that it names
        bool onHostConnection = false;     // the host's own; otherwise the plug-in's

        std::string describe() const;
    };

    // Errors counted by kind (their description), in the order first seen:
    // a line "\n  N x DESCRIPTION" for each kind; empty for none.
    std::string countByKind (const std::vector<WindowSystemError>& errors);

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

        // What effEditOpen is given as the window to open the editor in.
        enum class Given
        {
            window,         // the host's window, as hosts do
            noWindow,       // null: the plug-in makes a window of its own
            destroyedWindow // the handle of a window the host has just destroyed
        };

        // effEditGetRect, the window (mapped, on screen), effEditOpen. False,
        // with a message, when there is no display, the plug-in has no
        // editor or effEditOpen fails (nothing stays open then). With no
        // window or a destroyed one given, the host has no window of its own:
        // the plug-in's shows among popups().
        bool open (std::string& error, Given given = Given::window);
        // effEditClose (unless the editor was left open, below), then the
        // window goes.
        void close();
        bool isOpen() const { return opened; }

        // The window goes while the editor is open in it, as when a host
        // tears down its window before effEditClose: the editor is idled on
        // (still open), close() then sends effEditClose, and open() sends
        // effEditOpen into a new window without effEditClose before it.
        void destroyWindow();
        // For a host that closes the plug-in (effClose) with the editor open,
        // without effEditClose: nothing more is sent to the plug-in about its
        // editor; the window stays until close().
        void leaveEditorOpen();

        // The window's native handle (X11 Window id, HWND); 0 when there is none.
        std::uintptr_t nativeHandle() const;

        // Every window system error recorded in this process so far, oldest
        // first, after a round trip on the host's connection (so that the
        // server has answered all the host sent). The plug-in's connection
        // reports an error when it next reads from the server: while the
        // editor is open at effEditIdle, and as it destroys a window or
        // closes (JUCE waits for the server there). None on Windows, where
        // such errors are returned by the call that failed.
        static std::vector<WindowSystemError> errors();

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
        bool openWindow (std::string& error, Given given);
        // effEditGetRect: the editor's size, when usable (otherwise
        // effEditClose, and false with a message).
        bool askSize (std::string& error);
        // effEditOpen with the window's native handle; on failure the window goes.
        bool handOver (void* nativeHandle, std::string& error);
        void releaseWindow();

        Plugin& plugin;
        std::unique_ptr<Native> native;
        bool opened = false;
        bool windowDestroyed = false; // by destroyWindow(), with the editor open
        int width = 0, height = 0;
        double openedAtMs = 0.0; // steady clock, when effEditOpen was called
        Call getRectCall, editOpenCall, editCloseCall;
    };
} // namespace vsthost
