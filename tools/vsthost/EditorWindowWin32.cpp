// The editor window on Windows: a top-level Win32 window whose client area
// has the editor's size; the plug-in makes its editor a child of it. Input
// through SendInput, which the system treats like a real mouse and keyboard.

#include "EditorWindow.h"

#include <aeffectx.h>

#include <windows.h>

#include <algorithm>

namespace vsthost
{
    // Native holds the Win32 state behind EditorWindow; after construction only window changes,
    // set by openWindow and cleared by releaseWindow.
    struct EditorWindow::Native
    {
        // The host's top-level window that the plug-in gets as its editor's parent; it stays
        // nullptr for the noWindow and destroyedWindow cases.
        HWND window = nullptr;

        // Under Wine, IDXGIOutput::WaitForVBlank is not implemented, and
        // JUCE 7 plug-ins dispatch their repaints on vertical blanks: after
        // the first paint nothing they change would reach the screen. There
        // the host has the editor's window painted at every idle instead.
        const bool repaintAtIdle = GetProcAddress (GetModuleHandleW (L"ntdll.dll"), "wine_get_version") != nullptr;

        // The caption's close button and Alt+F4 both send WM_CLOSE; returning 0 keeps
        // DefWindowProcW from calling DestroyWindow, so the window lives until releaseWindow.
        static LRESULT CALLBACK windowProc (HWND h, UINT message, WPARAM w, LPARAM l)
        {
            if (message == WM_CLOSE)
                return 0; // only the host closes it
            return DefWindowProcW (h, message, w, l);
        }

        // Registers the class on the first call only: a function-local static is initialised once,
        // even if threads race, and later calls return the same name.
        static const wchar_t* windowClass()
        {
            static const wchar_t* name = [] {
                WNDCLASSEXW c {};
                c.cbSize = sizeof (c);
                c.lpfnWndProc = windowProc;
                c.hInstance = GetModuleHandleW (nullptr);
                c.hCursor = LoadCursor (nullptr, IDC_ARROW);
                // A magenta background makes any part of the client area that the editor leaves
                // unpainted show up as magenta in screenshots.
                c.hbrBackground = CreateSolidBrush (RGB (255, 0, 255));
                c.lpszClassName = L"VorlekTestHostEditorWindow";
                RegisterClassExW (&c);
                return c.lpszClassName;
            }();
            return name;
        }

        // Dispatches every queued message of the calling thread without blocking; a null window
        // filter also takes the messages of the plug-in's child windows on this thread, so they
        // get input and paint.
        static void pump()
        {
            MSG message;
            while (PeekMessageW (&message, nullptr, 0, 0, PM_REMOVE))
            {
                TranslateMessage (&message);
                DispatchMessageW (&message);
            }
        }

        // What the screen shows in the area: the window with its children.
        static Image grabScreen (int x, int y, int w, int h)
        {
            // A zero-sized area and every GDI failure both give this default Image.
            Image out;
            if (w <= 0 || h <= 0)
                return out;

            HDC screen = GetDC (nullptr);
            HDC memory = CreateCompatibleDC (screen);
            BITMAPINFO info {};
            info.bmiHeader.biSize = sizeof (BITMAPINFOHEADER);
            info.bmiHeader.biWidth = w;
            // A negative height makes a top-down DIB, so row 0 of bits is the top screen row and
            // the order matches out.pixels.
            info.bmiHeader.biHeight = -h; // rows from the top
            info.bmiHeader.biPlanes = 1;
            // With 32 bits and BI_RGB each pixel is one 32-bit 0x00RRGGBB word and rows need no
            // padding, so bits can be read as w * h entries.
            info.bmiHeader.biBitCount = 32;
            info.bmiHeader.biCompression = BI_RGB;
            void* bits = nullptr;
            HBITMAP bitmap = CreateDIBSection (memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);

            if (bitmap != nullptr && bits != nullptr)
            {
                auto* previous = SelectObject (memory, bitmap);
                // CAPTUREBLT also copies layered windows, so the result is what the screen shows
                // in the area, including other windows on top.
                if (BitBlt (memory, 0, 0, w, h, screen, x, y, SRCCOPY | CAPTUREBLT))
                {
                    // GDI may batch drawing; the flush makes sure the blit has landed in the DIB
                    // before its memory is read directly.
                    GdiFlush();
                    const auto* source = static_cast<const std::uint32_t*> (bits);
                    out.width = w;
                    out.height = h;
                    out.pixels.resize ((size_t) w * (size_t) h);
                    // BI_RGB leaves the top byte undefined, so alpha is forced to 0xff and only
                    // the colour bytes are kept.
                    for (size_t i = 0; i < out.pixels.size(); ++i)
                        out.pixels[i] = 0xff000000u | (source[i] & 0x00ffffffu);
                }
                // The previous bitmap is put back first because a bitmap still selected into a DC
                // cannot be deleted.
                SelectObject (memory, previous);
            }

            if (bitmap != nullptr)
                DeleteObject (bitmap);
            DeleteDC (memory);
            ReleaseDC (nullptr, screen);
            return out;
        }

        // Without MOUSEEVENTF_MOVE and with dx and dy at zero, the click lands at the current
        // cursor position, so callers place the cursor first with mouseMoveOnScreen.
        static void sendMouseButton (DWORD flags)
        {
            INPUT input {};
            input.type = INPUT_MOUSE;
            input.mi.dwFlags = flags;
            SendInput (1, &input, sizeof (INPUT));
        }
    };

    EditorWindow::EditorWindow (Plugin& p)
        : plugin (p), native (std::make_unique<Native>())
    {
    }

    EditorWindow::~EditorWindow()
    {
        close();
    }

    // On Windows nothing collects window-system errors, so the list is always empty.
    std::vector<WindowSystemError> EditorWindow::errors()
    {
        return {};
    }

    std::uintptr_t EditorWindow::nativeHandle() const
    {
        return (std::uintptr_t) native->window;
    }

    // The editor's size is asked for first, because width and height set the frame below; then the
    // Given case decides what the plug-in receives.
    bool EditorWindow::openWindow (std::string& error, Given given)
    {
        if (! askSize (error))
            return false;

        if (given == Given::noWindow)
            return handOver (nullptr, error);

        if (given == Given::destroyedWindow)
        {
            // A 1x1 window is created and destroyed at once, so the plug-in gets a handle that no
            // longer names a window; the pump processes its destruction messages first.
            HWND gone = CreateWindowExW (0, Native::windowClass(), L"", WS_OVERLAPPED, 0, 0, 1, 1,
                                         nullptr, nullptr, GetModuleHandleW (nullptr), nullptr);
            DestroyWindow (gone);
            Native::pump();
            return handOver ((void*) gone, error);
        }

        const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
        // AdjustWindowRectEx turns the client rectangle into the outer one: left and top go
        // negative and right and bottom grow by the caption and borders, so right - left gives the
        // outer width while the client area stays exactly width by height.
        RECT frame { 0, 0, width, height };
        AdjustWindowRectEx (&frame, style, FALSE, 0);
        const std::string title = plugin.getString (effGetEffectName) + " (vorlek-host)";
        // The title is widened byte by byte with no code-page conversion, so only ASCII names come
        // through unchanged.
        const std::wstring wideTitle (title.begin(), title.end());
        auto& n = *native;
        n.window = CreateWindowExW (0, Native::windowClass(), wideTitle.c_str(), style, 64, 64,
                                    frame.right - frame.left, frame.bottom - frame.top,
                                    nullptr, nullptr, GetModuleHandleW (nullptr), nullptr);
        if (n.window == nullptr)
        {
            // The message carries GetLastError's code, read right after the failed call.
            error = "CreateWindowEx failed (error " + std::to_string (GetLastError()) + ")";
            plugin.dispatch (effEditClose);
            return false;
        }

        // Shown, brought to the front, painted at once and pumped before the handover, so the
        // parent is visible and drawn when the plug-in attaches its editor.
        ShowWindow (n.window, SW_SHOWNORMAL);
        SetForegroundWindow (n.window);
        UpdateWindow (n.window);
        Native::pump();

        return handOver ((void*) n.window, error);
    }

    void EditorWindow::releaseWindow()
    {
        if (native->window != nullptr)
        {
            // Destroying the parent also destroys the child windows the plug-in put in it; the
            // pump then delivers their destruction messages.
            DestroyWindow (native->window);
            native->window = nullptr;
            Native::pump();
        }
    }

    void EditorWindow::idle()
    {
        // effEditIdle goes out only while an editor is open, but messages are pumped in every
        // case.
        if (opened)
        {
            plugin.dispatch (effEditIdle);
            // RDW_ALLCHILDREN also invalidates the plug-in's child windows; their WM_PAINT is
            // handled by the pump below.
            if (native->repaintAtIdle && native->window != nullptr)
                RedrawWindow (native->window, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN);
        }
        Native::pump();
    }

    Image EditorWindow::screenshot()
    {
        // A missing or hidden window gives an empty image rather than whatever happens to be on
        // screen there.
        if (native->window == nullptr || ! IsWindowVisible (native->window))
            return {};
        // The screen area under the client rectangle is copied, so windows overlapping it show up
        // too.
        const Rect r = getScreenBounds();
        return Native::grabScreen (r.x, r.y, r.width, r.height);
    }

    Image EditorWindow::screenshotOfScreen (const Rect& area)
    {
        // The area is clipped to the primary screen's size before grabbing.
        const Rect r = area.clippedTo (GetSystemMetrics (SM_CXSCREEN), GetSystemMetrics (SM_CYSCREEN));
        return Native::grabScreen (r.x, r.y, r.width, r.height);
    }

    Rect EditorWindow::getScreenBounds()
    {
        if (native->window == nullptr)
            return {};
        RECT client {};
        GetClientRect (native->window, &client);
        POINT origin { 0, 0 };
        ClientToScreen (native->window, &origin);
        // A client rectangle always has left and top at 0, so right and bottom are its width and
        // height.
        return { (int) origin.x, (int) origin.y, (int) client.right, (int) client.bottom };
    }

    std::vector<Rect> EditorWindow::popups()
    {
        struct Search
        {
            HWND own;
            std::vector<Rect> found;
        } search { native->window, {} };

        // Top to bottom; the list is returned the other way round.
        EnumWindows ([] (HWND h, LPARAM data) -> BOOL {
            auto& s = *reinterpret_cast<Search*> (data);
            DWORD process = 0;
            GetWindowThreadProcessId (h, &process);
            RECT r {};
            // Keeps the visible top-level windows of this process other than the editor window,
            // such as menus the plug-in opens, with their outer screen rectangles.
            if (h != s.own && process == GetCurrentProcessId() && IsWindowVisible (h) && GetWindowRect (h, &r))
                s.found.push_back ({ (int) r.left, (int) r.top, (int) (r.right - r.left), (int) (r.bottom - r.top) });
            return TRUE;
        },
                     reinterpret_cast<LPARAM> (&search));
        // Reversed into bottom-to-top order, the same order the X11 version gets from XQueryTree.
        std::reverse (search.found.begin(), search.found.end());
        return search.found;
    }

    std::vector<std::uintptr_t> EditorWindow::children()
    {
        struct Search
        {
            HWND own;
            std::vector<std::uintptr_t> found;
        } search { native->window, {} };

        if (search.own == nullptr)
            return {};

        // EnumChildWindows visits every descendant: keep the direct children.
        EnumChildWindows (
            search.own, [] (HWND h, LPARAM data) -> BOOL {
                auto& s = *reinterpret_cast<Search*> (data);
                // EnumChildWindows also reports grandchildren, so this keeps only windows whose
                // parent is the host window.
                if (GetParent (h) == s.own)
                    s.found.push_back ((std::uintptr_t) h);
                return TRUE;
            },
            reinterpret_cast<LPARAM> (&search));
        return search.found;
    }

    void EditorWindow::mouseMoveOnScreen (int x, int y)
    {
        // This moves the real cursor; idle then lets the plug-in handle the resulting mouse-move
        // message.
        SetCursorPos (x, y);
        idle();
    }

    void EditorWindow::mouseDown()
    {
        Native::sendMouseButton (MOUSEEVENTF_LEFTDOWN);
        idle();
    }

    void EditorWindow::mouseUp()
    {
        Native::sendMouseButton (MOUSEEVENTF_LEFTUP);
        idle();
    }

    void EditorWindow::pressKey (Key key)
    {
        // Two events for the same virtual key, a press and then a release, sent as one SendInput
        // batch.
        INPUT inputs[2] {};
        for (auto& input : inputs)
        {
            input.type = INPUT_KEYBOARD;
            // Escape and Down map to their keys; every other Key value becomes Return.
            input.ki.wVk = (WORD) (key == Key::escape ? VK_ESCAPE : key == Key::down ? VK_DOWN
                                                                                     : VK_RETURN);
        }
        inputs[1].ki.dwFlags = KEYEVENTF_KEYUP;
        SendInput (2, inputs, sizeof (INPUT));
        // Idle pumps the key messages to the focused window and gives the plug-in an effEditIdle.
        idle();
    }
} // namespace vsthost
