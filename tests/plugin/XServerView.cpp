/*
 * Inspects the X server from inside a test process, through Xlib and the X-Resource extension: the
 * connected clients and their processes, the clients this process opened, how many resources of
 * one type a client holds, and the window tree. The constructor opens the display and checks for
 * XRes 1.2; when either step failed, each query returns an empty list, or -1 for resourcesOf, so
 * ready() tells a test whether results mean anything. Tree and resource queries grab the server,
 * so nothing changes mid-walk, and then ungrab and sync.
 */
#include "XServerView.h"

#include <X11/extensions/XRes.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <unistd.h>

namespace xserver
{
    View::View()
    {
        // The X server now and then hangs up on a connection made just after
        // another closed: tried again a few times.
        for (int attempt = 0; attempt < 20 && display == nullptr && std::getenv ("DISPLAY") != nullptr; ++attempt)
            if ((display = XOpenDisplay (nullptr)) == nullptr)
                std::this_thread::sleep_for (std::chrono::milliseconds (10));
        if (display == nullptr)
            return;

        int eventBase = 0, errorBase = 0, major = 0, minor = 0;
        // Client ids need version 1.2: 1.1 is refused, 1.2 and 2.0 are accepted.
        hasXRes = XResQueryExtension (display, &eventBase, &errorBase) != 0
                  && XResQueryVersion (display, &major, &minor) != 0 && (major > 1 || (major == 1 && minor >= 2));

        // An id of this connection's, never used: it tells our own client.
        ownBase = XAllocID (display);
    }

    View::~View()
    {
        if (display != nullptr)
            XCloseDisplay (display);
    }

    bool View::ready (std::string& why) const
    {
        if (display == nullptr)
            why = "cannot open the X display";
        else if (! hasXRes)
            why = "the X server has no X-Resource extension 1.2";
        return display != nullptr && hasXRes;
    }

    std::vector<Client> View::clients()
    {
        std::vector<Client> found;
        if (display == nullptr || ! hasXRes)
            return found;

        int count = 0;
        XResClient* list = nullptr;
        if (XResQueryClients (display, &count, &list) != 0)
        {
            for (int i = 0; i < count; ++i)
                found.push_back ({ list[i].resource_base, list[i].resource_mask, -1 });
            XFree (list);
        }

        // Every client's process, where the server knows it.
        XResClientIdSpec everyClient { 0, XRES_CLIENT_ID_PID_MASK };
        long idCount = 0;
        XResClientIdValue* ids = nullptr;
        if (XResQueryClientIds (display, 1, &everyClient, &idCount, &ids) == Success)
        {
            for (long i = 0; i < idCount; ++i)
                for (auto& c : found)
                    if (c.owns (ids[i].spec.client))
                        c.pid = XResGetClientPid (&ids[i]);
            XResClientIdsDestroy (idCount, ids);
        }
        return found;
    }

    std::vector<Client> View::clientsOfThisProcess()
    {
        auto all = clients();
        const long self = (long) getpid();
        // Keeps this process's clients but drops this View's own connection, recognised by
        // ownBase.
        all.erase (std::remove_if (all.begin(), all.end(), [&] (const Client& c) { return c.pid != self || c.owns (ownBase); }),
                   all.end());
        return all;
    }

    std::vector<WindowNode> View::windows()
    {
        std::vector<WindowNode> tree;
        if (display == nullptr)
            return tree;

        XGrabServer (display);
        const Window root = DefaultRootWindow (display);
        tree.push_back ({ root, 0, 0, 0, DisplayWidth (display, DefaultScreen (display)),
                          DisplayHeight (display, DefaultScreen (display)), true });
        // Breadth-first walk over a vector that grows as it is read; an index is used because
        // push_back can move the elements.
        for (size_t next = 0; next < tree.size(); ++next)
        {
            Window rootReturn = 0, parentReturn = 0;
            Window* children = nullptr;
            unsigned count = 0;
            if (XQueryTree (display, tree[next].id, &rootReturn, &parentReturn, &children, &count) == 0)
                continue;
            for (unsigned i = 0; i < count; ++i)
            {
                XWindowAttributes a {};
                // A child whose attributes cannot be read is left out, and with it its whole
                // subtree.
                if (XGetWindowAttributes (display, children[i], &a) != 0)
                    tree.push_back ({ children[i], tree[next].id, a.x, a.y, a.width, a.height, a.map_state == IsViewable });
            }
            if (children != nullptr)
                XFree (children);
        }
        XUngrabServer (display);
        // Sync sends the ungrab at once rather than leaving it in the output buffer.
        XSync (display, False);
        return tree;
    }

    const WindowNode* View::find (const std::vector<WindowNode>& tree, unsigned long window)
    {
        const auto found = std::find_if (tree.begin(), tree.end(), [&] (const WindowNode& w) { return w.id == window; });
        // Points into tree, so it is valid only while that vector is unchanged.
        return found != tree.end() ? &*found : nullptr;
    }

    int View::resourcesOf (const Client& client, const char* type)
    {
        if (display == nullptr || ! hasXRes)
            return -1;

        // With False the atom is created if the server lacks it, so an unknown type simply counts
        // 0.
        const Atom wanted = XInternAtom (display, type, False);
        int total = 0;

        // Asked about a client that has gone, the server answers with an
        // error: the list is checked first, with the server grabbed.
        XGrabServer (display);
        const auto all = clients();
        if (std::any_of (all.begin(), all.end(), [&] (const Client& c) { return c.base == client.base; }))
        {
            int count = 0;
            XResType* types = nullptr;
            if (XResQueryClientResources (display, client.base, &count, &types) != 0)
            {
                for (int i = 0; i < count; ++i)
                    if (types[i].resource_type == wanted)
                        total += (int) types[i].count;
                XFree (types);
            }
        }
        XUngrabServer (display);
        XSync (display, False);
        // 0 when the client has gone or holds nothing of that type; -1 only when the view is not
        // ready.
        return total;
    }
} // namespace xserver
