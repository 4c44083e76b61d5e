#include "EditorHostWindow.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <mutex>

namespace
{
    // One connection for every instance in the process, opened by the first
    // instance that needs it and closed when the last one goes.
    struct SharedConnection
    {
        std::mutex lock;
        xcb_connection_t* connection = nullptr;
        xcb_window_t root = 0;
        int users = 0;
    };

    SharedConnection& shared()
    {
        static SharedConnection instance;
        return instance;
    }

    // The display JUCE's own connection uses, so that both see the same windows.
    const char* displayName()
    {
        const char* name = std::getenv ("DISPLAY");
        return name != nullptr && *name != '\0' ? name : ":0.0";
    }

    // True when the request went through; its error, if any, is consumed here.
    bool succeeded (xcb_connection_t* c, xcb_void_cookie_t cookie)
    {
        if (auto* error = xcb_request_check (c, cookie))
        {
            std::free (error);
            return false;
        }
        return true;
    }

    bool exists (xcb_connection_t* c, xcb_window_t window)
    {
        xcb_generic_error_t* error = nullptr;
        auto* reply = xcb_get_geometry_reply (c, xcb_get_geometry (c, window), &error);
        std::free (reply);
        std::free (error);
        return reply != nullptr;
    }
} // namespace

EditorHostWindow::~EditorHostWindow()
{
    if (! usingConnection)
        return;

    auto& s = shared();
    const std::lock_guard<std::mutex> guard (s.lock);

    if (window != 0)
        succeeded (s.connection, xcb_destroy_window_checked (s.connection, window));

    if (--s.users == 0)
    {
        xcb_disconnect (s.connection);
        s.connection = nullptr;
    }
}

std::uint32_t EditorHostWindow::prepare()
{
    auto& s = shared();
    const std::lock_guard<std::mutex> guard (s.lock);

    if (! usingConnection)
    {
        if (s.connection == nullptr)
        {
            int screenNumber = 0;
            auto* c = xcb_connect (displayName(), &screenNumber);
            if (xcb_connection_has_error (c) != 0)
            {
                xcb_disconnect (c);
                return 0;
            }

            auto screens = xcb_setup_roots_iterator (xcb_get_setup (c));
            for (int i = 0; i < screenNumber && screens.rem > 0; ++i)
                xcb_screen_next (&screens);
            if (screens.rem <= 0)
            {
                xcb_disconnect (c);
                return 0;
            }

            s.connection = c;
            s.root = screens.data->root;
        }

        ++s.users;
        usingConnection = true;
    }

    auto* c = s.connection;

    // Kept from the last opening, unless the host destroyed it with its own
    // window before closing the editor.
    if (window != 0 && exists (c, window))
        return window;

    // No background of its own (the editor covers it), and never managed by
    // the window manager.
    const auto id = xcb_generate_id (c);
    const std::uint32_t values[] = { XCB_BACK_PIXMAP_NONE, 1 };
    const auto created = xcb_create_window_checked (c, XCB_COPY_FROM_PARENT, id, s.root, 0, 0, 1, 1, 0,
                                                    XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                                                    XCB_CW_BACK_PIXMAP | XCB_CW_OVERRIDE_REDIRECT, values);
    window = succeeded (c, created) ? id : 0;
    return window;
}

bool EditorHostWindow::showIn (std::uint32_t hostWindow, int width, int height)
{
    auto& s = shared();
    const std::lock_guard<std::mutex> guard (s.lock);

    if (! usingConnection || window == 0)
        return false;

    auto* c = s.connection;

    if (width > 0 && height > 0)
    {
        const std::uint32_t size[] = { (std::uint32_t) width, (std::uint32_t) height };
        succeeded (c, xcb_configure_window_checked (c, window, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size));
    }

    return succeeded (c, xcb_reparent_window_checked (c, window, hostWindow, 0, 0))
           && succeeded (c, xcb_map_window_checked (c, window));
}

void EditorHostWindow::withdraw()
{
    auto& s = shared();
    const std::lock_guard<std::mutex> guard (s.lock);

    if (! usingConnection || window == 0)
        return;

    auto* c = s.connection;

    // Unmapped first: a window reparented while mapped is mapped again in its
    // new parent, and under the root window that would show it on the screen.
    if (! succeeded (c, xcb_unmap_window_checked (c, window))
        || ! succeeded (c, xcb_reparent_window_checked (c, window, s.root, 0, 0)))
        window = 0; // destroyed with the host's window
}
