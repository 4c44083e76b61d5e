#pragma once

#include <cstdint>

// Linux: the X window through which the editor reaches the host's window,
// one per plug-in instance, kept for the instance's whole life.
//
// Hosts learn the plug-in's window from the events of their own window, and
// some keep the id they learnt: Ardour takes it from the first ReparentNotify
// and goes on moving and mapping that window at every later opening. JUCE
// makes a new window at every opening, inside the host's window, then sizes
// and reparents it, so such a host sees it being created before it sees the
// reparenting, and later works on a window that JUCE has destroyed: an X
// error, fatal in a GTK host whenever it lands while another of its threads
// has swapped the process's error handler.
//
// So the host is shown this window only, ready-made: the editor is built and
// sized in it while it stands unmapped under the root window, then it is
// reparented into the host's window and mapped, so the host's first event
// about it is the ReparentNotify. At closing it is unmapped and taken back to
// the root window before the host destroys its own, and kept for the next
// opening: the id the host remembers stays valid.
//
// Every request goes through an XCB connection of our own, checked: an error
// (the host destroyed its window, and ours with it, before closing the
// editor) comes back to the call that caused it and never reaches the
// process's Xlib error handler, which belongs to the host.
//
// Threads: the host's UI thread (effEditOpen, effEditClose), and whichever
// thread closes the plug-in (the destructor).
class EditorHostWindow
{
public:
    EditorHostWindow() = default;
    ~EditorHostWindow(); // destroys the window

    // The window to build the editor in: unmapped under the root window,
    // made now or kept from the last opening. 0 when there is no X display.
    std::uint32_t prepare();

    // Once the editor is built in it: sized to the editor (when the size is
    // known), reparented into the host's window at (0, 0) and mapped. False
    // when the host's window cannot take it (it no longer exists, say); it
    // is then still under the root window, unmapped.
    bool showIn (std::uint32_t hostWindow, int width, int height);

    // Once the editor is closed: unmapped and back under the root window,
    // kept for the next opening. A window that the host destroyed with its
    // own is forgotten, and the next opening makes a new one.
    void withdraw();

    EditorHostWindow (const EditorHostWindow&) = delete;
    EditorHostWindow& operator= (const EditorHostWindow&) = delete;

private:
    std::uint32_t window = 0;
    bool usingConnection = false;
};
