// The editor window on Linux: a plain X11 top-level window of our own
// connection; the plug-in makes its editor a child of it. Input through the
// X test extension, which the server treats like a real mouse and keyboard.

#include "EditorWindow.h"

#include <aeffectx.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

namespace vsthost
{
    namespace
    {
        // Xlib's default error handler ends the process. A plug-in's toolkit
        // leaves error handling to the host (JUCE installs its handler only
        // in stand-alone programs), so a host installs one for the whole
        // process, as desktop hosts' toolkits do. This one records each error,
        // of the host's connections and of the plug-in's, for errors().
        struct ErrorRecord
        {
            // The lock guards both vectors, because the handler may run on the plug-in's threads
            // while the host registers or reads them.
            std::mutex lock;
            std::vector<WindowSystemError> errors;
            // Filled by openHostDisplay and emptied by closeHostDisplay; the handler compares
            // against it to mark host errors.
            std::vector<Display*> hostDisplays; // the open connections of EditorWindows
        };

        // Never destroyed: a plug-in's connection may report an error while
        // the process exits.
        ErrorRecord& errorRecord()
        {
            // Made on first use, so the handler and every EditorWindow share one record whatever
            // the static-initialisation order.
            static auto* record = new ErrorRecord();
            return *record;
        }

        // On the thread whose connection read the error: the host's, or any
        // of the plug-in's. No request goes to the server from here.
        int recordXError (Display* display, XErrorEvent* event)
        {
            auto& record = errorRecord();
            const std::lock_guard<std::mutex> guard (record.lock);
            WindowSystemError e;
            e.code = event->error_code;
            e.request = event->request_code;
            e.minorRequest = event->minor_code;
            e.resource = event->resourceid;
            // True only when the error arrived on a connection registered by openHostDisplay;
            // errors on any other connection count as the plug-in's.
            e.onHostConnection = std::find (record.hostDisplays.begin(), record.hostDisplays.end(), display) != record.hostDisplays.end();
            record.errors.push_back (e);
            // Xlib ignores the return value; returning rather than exiting is what keeps the
            // process alive.
            return 0;
        }

        // Gives up to 21 attempts 10 ms apart, about 200 ms in all, and stops at once when DISPLAY
        // is unset, since XOpenDisplay (nullptr) reads that variable.
        Display* connectToDisplay()
        {
            // The X server now and then hangs up on a connection made just
            // after another closed (it takes the other's hang-up for the new
            // one's): tried again a few times.
            for (int attempt = 0;; ++attempt)
            {
                if (auto* display = XOpenDisplay (nullptr))
                    return display;
                if (attempt == 20 || std::getenv ("DISPLAY") == nullptr)
                    return nullptr;
                std::this_thread::sleep_for (std::chrono::milliseconds (10));
            }
        }

        Display* openHostDisplay()
        {
            auto* display = connectToDisplay();
            // Registered under the lock before it is returned, so an error on its very first
            // request already counts as the host's.
            if (display != nullptr)
            {
                auto& record = errorRecord();
                const std::lock_guard<std::mutex> guard (record.lock);
                record.hostDisplays.push_back (display);
            }
            return display;
        }

        void closeHostDisplay (Display* display)
        {
            // The sync comes before unregistering, so errors from requests still in flight arrive
            // while the connection still counts as the host's.
            XSync (display, False);
            {
                auto& record = errorRecord();
                const std::lock_guard<std::mutex> guard (record.lock);
                auto& displays = record.hostDisplays;
                displays.erase (std::remove (displays.begin(), displays.end(), display), displays.end());
            }
            XCloseDisplay (display);
        }
    } // namespace

    // Syncing each host connection makes the server answer everything already sent, so its errors
    // are recorded before the copy is taken; nothing here clears the list, so it holds every error
    // since start.
    std::vector<WindowSystemError> EditorWindow::errors()
    {
        auto& record = errorRecord();
        std::vector<Display*> displays;
        {
            const std::lock_guard<std::mutex> guard (record.lock);
            // The lock is not held during XSync, because the handler locks the same non-recursive
            // mutex from inside it and would deadlock.
            displays = record.hostDisplays;
        }
        // Outside the lock: the handler runs inside XSync.
        for (auto* display : displays)
            XSync (display, False);

        const std::lock_guard<std::mutex> guard (record.lock);
        return record.errors;
    }

    // Native holds this EditorWindow's own X connection and window; the connection outlives each
    // window and is closed only by the destructor.
    struct EditorWindow::Native
    {
        Display* display = nullptr;
        Window window = 0;
        // Set when the connection is opened; without XTest every input method returns without
        // doing anything.
        bool hasXTest = false;

        Window root() const { return DefaultRootWindow (display); }

        // Drains our connection's events: the window needs none of them.
        void pump()
        {
            while (display != nullptr && XPending (display) > 0)
            {
                XEvent event;
                XNextEvent (display, &event);
            }
        }

        // Scales one masked colour field to 0..255; for a 565 red mask 0xf800 the shift is 11 and
        // top 31, so a field of 31 gives 255 and a field of 16 gives 16 * 255 / 31 = 131.
        static int channel (unsigned long pixel, unsigned long mask)
        {
            if (mask == 0)
                return 0;
            int shift = 0;
            while (((mask >> shift) & 1) == 0)
                ++shift;
            const unsigned long top = mask >> shift;
            return (int) (((pixel & mask) >> shift) * 255 / top);
        }

        Image grab (Drawable drawable, int x, int y, int w, int h)
        {
            Image out;
            if (w <= 0 || h <= 0)
                return out;
            // A null image covers failures such as an area outside the drawable or an unviewable
            // window.
            XImage* image = XGetImage (display, drawable, x, y, (unsigned) w, (unsigned) h, AllPlanes, ZPixmap);
            if (image == nullptr)
                return out;

            out.width = w;
            out.height = h;
            out.pixels.resize ((size_t) w * (size_t) h);
            for (int py = 0; py < h; ++py)
                for (int px = 0; px < w; ++px)
                {
                    // XGetPixel decodes the image's own depth and byte order, so channel only has
                    // to apply the masks.
                    const unsigned long p = XGetPixel (image, px, py);
                    out.pixels[(size_t) py * (size_t) w + (size_t) px] = 0xff000000u
                                                                         | (std::uint32_t) channel (p, image->red_mask) << 16
                                                                         | (std::uint32_t) channel (p, image->green_mask) << 8
                                                                         | (std::uint32_t) channel (p, image->blue_mask);
                }
            XDestroyImage (image);
            return out;
        }

        bool viewable (Window w, XWindowAttributes& attributes) const
        {
            // IsViewable requires the window and all of its ancestors to be mapped.
            return XGetWindowAttributes (display, w, &attributes) != 0 && attributes.map_state == IsViewable;
        }

        // Input reaches the plug-in's connection once the server has made it.
        void sent()
        {
            // XSync waits until the server has processed the fake events, so they are delivered
            // before idle dispatches effEditIdle.
            XSync (display, False);
        }
    };

    EditorWindow::EditorWindow (Plugin& p)
        : plugin (p), native (std::make_unique<Native>())
    {
        // Before any editor opens, whatever the host gives it.
        static std::once_flag installed;
        // The handler is process-wide and installed once for all EditorWindows, before any plug-in
        // editor gets a window.
        std::call_once (installed, [] { XSetErrorHandler (recordXError); });
    }

    EditorWindow::~EditorWindow()
    {
        close();
        // The connection is closed only after close(), so releaseWindow can still use it.
        if (native->display != nullptr)
            closeHostDisplay (native->display);
    }

    std::uintptr_t EditorWindow::nativeHandle() const
    {
        return (std::uintptr_t) native->window;
    }

    bool EditorWindow::openWindow (std::string& error, Given given)
    {
        auto& n = *native;
        // The connection is opened on the first openWindow only; later openings reuse it and its
        // XTest result.
        if (n.display == nullptr)
        {
            n.display = openHostDisplay();
            if (n.display == nullptr)
            {
                error = "cannot open the X display (is DISPLAY set?)";
                return false;
            }
            int eventBase = 0, errorBase = 0, major = 0, minor = 0;
            n.hasXTest = XTestQueryExtension (n.display, &eventBase, &errorBase, &major, &minor) != 0;
        }

        if (! askSize (error))
            return false;

        if (given == Given::noWindow)
            return handOver (nullptr, error);

        if (given == Given::destroyedWindow)
        {
            // The sync makes sure the server has destroyed the window before its ID goes to the
            // plug-in as a stale handle.
            const Window gone = XCreateSimpleWindow (n.display, n.root(), 0, 0, 1, 1, 0, 0, 0);
            XDestroyWindow (n.display, gone);
            XSync (n.display, False);
            return handOver ((void*) (std::uintptr_t) gone, error);
        }

        const int screen = DefaultScreen (n.display);
        XColor magenta {};
        // XColor channels are 16-bit, so 0xffff is full intensity; XAllocColor stores the closest
        // pixel value in magenta.pixel.
        magenta.red = 0xffff;
        magenta.green = 0;
        magenta.blue = 0xffff;
        magenta.flags = DoRed | DoGreen | DoBlue;
        XAllocColor (n.display, DefaultColormap (n.display, screen), &magenta);

        XSetWindowAttributes attributes {};
        attributes.background_pixel = magenta.pixel;
        // StructureNotifyMask makes the server report MapNotify for this window, which the loop
        // below waits for.
        attributes.event_mask = StructureNotifyMask;
        n.window = XCreateWindow (n.display, n.root(), 64, 64, (unsigned) width, (unsigned) height, 0,
                                  CopyFromParent, InputOutput, CopyFromParent, CWBackPixel | CWEventMask, &attributes);

        XSizeHints hints {};
        // Equal minimum and maximum sizes ask the window manager not to resize, so the window
        // stays exactly the editor's size.
        hints.flags = PPosition | PMinSize | PMaxSize;
        hints.x = hints.y = 64;
        hints.min_width = hints.max_width = width;
        hints.min_height = hints.max_height = height;
        XSetWMNormalHints (n.display, n.window, &hints);
        XStoreName (n.display, n.window, (plugin.getString (effGetEffectName) + " (vorlek-host)").c_str());
        XMapRaised (n.display, n.window);

        // Mapped before the plug-in sees it (a window manager may take a moment).
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds (5);
        // Polls every millisecond for up to 5 s; on timeout the window is handed over anyway.
        for (XEvent event; ! XCheckTypedWindowEvent (n.display, n.window, MapNotify, &event);)
        {
            if (std::chrono::steady_clock::now() > giveUp)
                break;
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
        XSync (n.display, False);

        return handOver ((void*) (std::uintptr_t) n.window, error);
    }

    void EditorWindow::releaseWindow()
    {
        auto& n = *native;
        // Destroying the window also destroys the plug-in's subwindows; the sync and pump then
        // clear the resulting events from this connection.
        if (n.window != 0)
        {
            XDestroyWindow (n.display, n.window);
            n.window = 0;
            XSync (n.display, False);
            n.pump();
        }
    }

    void EditorWindow::idle()
    {
        // As on Windows, effEditIdle goes only to an open editor, while events are drained in
        // every case.
        if (opened)
            plugin.dispatch (effEditIdle);
        native->pump();
    }

    Image EditorWindow::screenshot()
    {
        auto& n = *native;
        XWindowAttributes attributes;
        if (n.window == 0 || ! n.viewable (n.window, attributes))
            return {};
        // Coordinates are relative to the window itself, so its whole area starts at 0, 0.
        return n.grab (n.window, 0, 0, attributes.width, attributes.height);
    }

    Image EditorWindow::screenshotOfScreen (const Rect& area)
    {
        auto& n = *native;
        XWindowAttributes rootAttributes;
        if (n.display == nullptr || XGetWindowAttributes (n.display, n.root(), &rootAttributes) == 0)
            return {};
        // The area is clipped to the root's size, because XGetImage fails on a rectangle reaching
        // outside the drawable.
        const Rect r = area.clippedTo (rootAttributes.width, rootAttributes.height);
        return n.grab (n.root(), r.x, r.y, r.width, r.height);
    }

    Rect EditorWindow::getScreenBounds()
    {
        auto& n = *native;
        XWindowAttributes attributes;
        if (n.window == 0 || XGetWindowAttributes (n.display, n.window, &attributes) == 0)
            return {};
        int x = 0, y = 0;
        Window child = 0;
        // Translating the window's origin into root coordinates gives its position on screen; the
        // child result is not needed.
        XTranslateCoordinates (n.display, n.window, n.root(), 0, 0, &x, &y, &child);
        return { x, y, attributes.width, attributes.height };
    }

    std::vector<Rect> EditorWindow::popups()
    {
        auto& n = *native;
        std::vector<Rect> found;
        if (n.display == nullptr)
            return found;

        Window rootReturn = 0, parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        if (XQueryTree (n.display, n.root(), &rootReturn, &parent, &children, &count) == 0)
            return found;

        // Bottom to top, as the server stacks them.
        for (unsigned i = 0; i < count; ++i)
        {
            XWindowAttributes attributes;
            // Root children report x and y relative to the root, which gives screen positions; the
            // editor's own window is skipped.
            if (children[i] != n.window && n.viewable (children[i], attributes))
                found.push_back ({ attributes.x, attributes.y, attributes.width, attributes.height });
        }
        if (children != nullptr)
            XFree (children);
        return found;
    }

    std::vector<std::uintptr_t> EditorWindow::children()
    {
        auto& n = *native;
        std::vector<std::uintptr_t> found;
        Window rootReturn = 0, parent = 0;
        Window* list = nullptr;
        unsigned count = 0;
        // XQueryTree lists only direct children, in bottom-to-top stacking order.
        if (n.display == nullptr || n.window == 0 || XQueryTree (n.display, n.window, &rootReturn, &parent, &list, &count) == 0)
            return found;

        for (unsigned i = 0; i < count; ++i)
            found.push_back ((std::uintptr_t) list[i]);
        if (list != nullptr)
            XFree (list);
        return found;
    }

    void EditorWindow::mouseMoveOnScreen (int x, int y)
    {
        auto& n = *native;
        if (! n.hasXTest)
            return;
        // Moves the pointer to absolute screen coordinates on the default screen.
        XTestFakeMotionEvent (n.display, DefaultScreen (n.display), x, y, CurrentTime);
        n.sent();
        idle();
    }

    void EditorWindow::mouseDown()
    {
        auto& n = *native;
        if (! n.hasXTest)
            return;
        // Presses button 1 wherever the pointer is, so callers move the pointer first.
        XTestFakeButtonEvent (n.display, Button1, True, CurrentTime);
        n.sent();
        idle();
    }

    void EditorWindow::mouseUp()
    {
        auto& n = *native;
        if (! n.hasXTest)
            return;
        XTestFakeButtonEvent (n.display, Button1, False, CurrentTime);
        n.sent();
        idle();
    }

    void EditorWindow::pressKey (Key key)
    {
        auto& n = *native;
        if (! n.hasXTest)
            return;
        // Keysyms are turned into this server's keycodes; every Key other than escape and down
        // becomes Return.
        const KeyCode code = XKeysymToKeycode (n.display, key == Key::escape ? XK_Escape : key == Key::down ? XK_Down
                                                                                                            : XK_Return);
        // Press and release go out back to back and are flushed by a single sync.
        XTestFakeKeyEvent (n.display, code, True, CurrentTime);
        XTestFakeKeyEvent (n.display, code, False, CurrentTime);
        n.sent();
        idle();
    }
} // namespace vsthost
