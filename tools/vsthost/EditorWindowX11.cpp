// The editor window on Linux: a plain X11 top-level window of our own
// connection; the plug-in makes its editor a child of it. Input through the
// X test extension, which the server treats like a real mouse and keyboard.

#include "EditorWindow.h"

#include <aeffectx.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <thread>

namespace vsthost
{
    namespace
    {
        // Xlib's default error handler ends the process. A plug-in's toolkit
        // leaves error handling to the host (JUCE installs its handler only
        // in stand-alone programs), and without a window manager it makes
        // requests that fail harmlessly (atoms such as WM_STATE that no one
        // has created): ignore them, as desktop hosts' toolkits do.
        int ignoreXError (Display*, XErrorEvent*)
        {
            return 0;
        }
    } // namespace

    struct EditorWindow::Native
    {
        Display* display = nullptr;
        Window window = 0;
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
            XImage* image = XGetImage (display, drawable, x, y, (unsigned) w, (unsigned) h, AllPlanes, ZPixmap);
            if (image == nullptr)
                return out;

            out.width = w;
            out.height = h;
            out.pixels.resize ((size_t) w * (size_t) h);
            for (int py = 0; py < h; ++py)
                for (int px = 0; px < w; ++px)
                {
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
            return XGetWindowAttributes (display, w, &attributes) != 0 && attributes.map_state == IsViewable;
        }

        // Input reaches the plug-in's connection once the server has made it.
        void sent()
        {
            XSync (display, False);
        }
    };

    EditorWindow::EditorWindow (Plugin& p)
        : plugin (p), native (std::make_unique<Native>())
    {
    }

    EditorWindow::~EditorWindow()
    {
        close();
        if (native->display != nullptr)
            XCloseDisplay (native->display);
    }

    bool EditorWindow::openWindow (std::string& error)
    {
        auto& n = *native;
        if (n.display == nullptr)
        {
            XSetErrorHandler (ignoreXError);
            n.display = XOpenDisplay (nullptr);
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

        const int screen = DefaultScreen (n.display);
        XColor magenta {};
        magenta.red = 0xffff;
        magenta.green = 0;
        magenta.blue = 0xffff;
        magenta.flags = DoRed | DoGreen | DoBlue;
        XAllocColor (n.display, DefaultColormap (n.display, screen), &magenta);

        XSetWindowAttributes attributes {};
        attributes.background_pixel = magenta.pixel;
        attributes.event_mask = StructureNotifyMask;
        n.window = XCreateWindow (n.display, n.root(), 64, 64, (unsigned) width, (unsigned) height, 0,
                                  CopyFromParent, InputOutput, CopyFromParent, CWBackPixel | CWEventMask, &attributes);

        XSizeHints hints {};
        hints.flags = PPosition | PMinSize | PMaxSize;
        hints.x = hints.y = 64;
        hints.min_width = hints.max_width = width;
        hints.min_height = hints.max_height = height;
        XSetWMNormalHints (n.display, n.window, &hints);
        XStoreName (n.display, n.window, (plugin.getString (effGetEffectName) + " (vorlek-host)").c_str());
        XMapRaised (n.display, n.window);

        // Mapped before the plug-in sees it (a window manager may take a moment).
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds (5);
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
        return n.grab (n.window, 0, 0, attributes.width, attributes.height);
    }

    Image EditorWindow::screenshotOfScreen (const Rect& area)
    {
        auto& n = *native;
        XWindowAttributes rootAttributes;
        if (n.display == nullptr || XGetWindowAttributes (n.display, n.root(), &rootAttributes) == 0)
            return {};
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
        XTestFakeMotionEvent (n.display, DefaultScreen (n.display), x, y, CurrentTime);
        n.sent();
        idle();
    }

    void EditorWindow::mouseDown()
    {
        auto& n = *native;
        if (! n.hasXTest)
            return;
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
        const KeyCode code = XKeysymToKeycode (n.display, key == Key::escape ? XK_Escape : key == Key::down ? XK_Down
                                                                                                            : XK_Return);
        XTestFakeKeyEvent (n.display, code, True, CurrentTime);
        XTestFakeKeyEvent (n.display, code, False, CurrentTime);
        n.sent();
        idle();
    }
} // namespace vsthost
