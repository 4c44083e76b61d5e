#pragma once

// Linux: what the X server holds, seen through a connection of the test's
// own: the server's clients (the X-Resource extension) and which of them
// belong to this process, every window on the screen with its owner, and
// the resources a client holds. The tests use it to see what the plug-in
// leaves behind on the server, beyond the host's window.
//
// Its requests are made so that none can fail (the tree is read with the
// server grabbed, so no window goes meanwhile), so that it adds no error to
// those the host records.

#include <X11/Xlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace xserver
{
    struct Client
    {
        unsigned long base = 0, mask = 0; // its resource ids: id & ~mask == base
        long pid = -1;                    // -1 when the server does not know it

        bool owns (unsigned long id) const { return (id & ~mask) == base; }
    };

    struct WindowNode
    {
        unsigned long id = 0, parent = 0;
        int x = 0, y = 0, width = 0, height = 0; // in its parent
        bool viewable = false;                   // mapped, and every ancestor too
    };

    class View
    {
    public:
        View(); // connects to the display in DISPLAY
        ~View();

        View (const View&) = delete;
        View& operator= (const View&) = delete;

        // False, with why, when there is no display or no X-Resource extension.
        bool ready (std::string& why) const;

        // The server's clients, and those of this process (this view's own
        // connection left out).
        std::vector<Client> clients();
        std::vector<Client> clientsOfThisProcess();

        // Every window from the root down, parents before their children.
        std::vector<WindowNode> windows();
        bool exists (unsigned long window) { return find (windows(), window) != nullptr; }
        static const WindowNode* find (const std::vector<WindowNode>& tree, unsigned long window);

        // How many resources of a type ("COLORMAP", "WINDOW", ...) a client holds.
        int resourcesOf (const Client& client, const char* type);

    private:
        Display* display = nullptr;
        bool hasXRes = false;
        unsigned long ownBase = 0;
    };
} // namespace xserver
