// Linux: the plug-in's own window between the editor and the host's window
// (src/client), through the built plug-in in the project's host. What the
// host's window and the whole screen hold at each step, which X clients the
// plug-in keeps on the server, and, as everywhere in the editor's tests, no
// X error from any of it (EditorHost checks that at its teardown).
//
// The plug-in's windows are those of the X clients of this process other
// than the host's (the owner of the host's window) and the test's own view.

#include "EditorTestSupport.h"
#include "XServerView.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

using editortest::EditorHost;
using editortest::ExpectedError;

namespace
{
    constexpr int editorWidth = 480, editorHeight = 295;
    constexpr int paintTimeoutMs = 10000;
    constexpr int waitTimeoutMs = 10000;

    namespace xerror = editortest::xerror;
    constexpr int reparentWindow = 7;

    std::vector<xserver::Client> pluginClients (xserver::View& view, std::uintptr_t hostWindow)
    {
        auto clients = view.clientsOfThisProcess();
        clients.erase (std::remove_if (clients.begin(), clients.end(), [&] (const xserver::Client& c) { return c.owns (hostWindow); }),
                       clients.end());
        return clients;
    }

    bool ownedByAny (const std::vector<xserver::Client>& clients, unsigned long id)
    {
        return std::any_of (clients.begin(), clients.end(), [&] (const xserver::Client& c) { return c.owns (id); });
    }

    // The windows of these clients that are viewable anywhere on the screen.
    std::vector<xserver::WindowNode> viewableWindowsOf (xserver::View& view, const std::vector<xserver::Client>& clients)
    {
        auto tree = view.windows();
        tree.erase (std::remove_if (tree.begin(), tree.end(), [&] (const xserver::WindowNode& w) { return ! w.viewable || ! ownedByAny (clients, w.id); }),
                    tree.end());
        return tree;
    }

    std::string describe (const std::vector<xserver::WindowNode>& windows)
    {
        std::string text;
        for (const auto& w : windows)
        {
            char line[120];
            std::snprintf (line, sizeof (line), "\n  window 0x%lx in 0x%lx at %d, %d, %d x %d", w.id, w.parent, w.x, w.y, w.width, w.height);
            text += line;
        }
        return text;
    }

    // Every window inside `window`, at any depth.
    std::vector<unsigned long> windowsInside (const std::vector<xserver::WindowNode>& tree, unsigned long window)
    {
        std::vector<unsigned long> inside { window };
        for (const auto& w : tree) // parents come before their children
            if (std::find (inside.begin(), inside.end(), w.parent) != inside.end())
                inside.push_back (w.id);
        inside.erase (inside.begin());
        return inside;
    }

    bool openAndPaint (EditorHost& host)
    {
        return host.open() && host.window->idleUntilPainted (paintTimeoutMs) >= 0.0;
    }
} // namespace

#define ASSERT_VIEW(view)                      \
    {                                          \
        std::string why;                       \
        ASSERT_TRUE (view.ready (why)) << why; \
    }

// The host destroys its window, and with it the plug-in's inside, before it
// closes the editor, or without closing it at all; then it opens the editor
// in a new window. The editor shows there, sized and painted, and the
// plug-in's window (made anew) is the only one in it.
TEST (EditorHostWindow, anOpeningAfterTheHostDestroyedItsWindowShowsInTheNewWindow)
{
    xserver::View view;
    ASSERT_VIEW (view);

    for (const bool closedBetween : { true, false })
    {
        SCOPED_TRACE (closedBetween ? "effEditClose after the window went" : "no effEditClose before the next opening");
        EditorHost host (harness::pluginPath());
        ASSERT_TRUE (host.ready());
        auto& window = *host.window;
        ASSERT_TRUE (openAndPaint (host));
        const auto first = window.children();
        ASSERT_EQ (first.size(), 1u);

        // What the plug-in still asks of the windows that went with the
        // host's fails, as it would for any plug-in: allowed for those only.
        for (const auto gone : windowsInside (view.windows(), window.nativeHandle()))
            for (const int code : { xerror::badWindow, xerror::badDrawable })
                host.expectedErrors.push_back ({ code, ExpectedError::anyRequest, gone, "a window the host destroyed" });

        window.destroyWindow();
        window.idleFor (100); // the editor, still open, is idled meanwhile
        if (closedBetween)
            window.close();

        ASSERT_TRUE (openAndPaint (host)) << "the editor never covered the new window";
        const auto inside = window.children();
        ASSERT_EQ (inside.size(), 1u);
        EXPECT_NE (inside[0], first[0]);
        const auto tree = view.windows();
        const auto* ours = xserver::View::find (tree, inside[0]);
        ASSERT_NE (ours, nullptr);
        EXPECT_TRUE (ours->viewable);
        EXPECT_EQ (ours->width, editorWidth);
        EXPECT_EQ (ours->height, editorHeight);
    }
}

// After effEditClose (before the host destroys its window), no window of
// the plug-in's is left in the host's window, and none is viewable anywhere
// on the screen: the whole tree from the root is walked. A second instance
// keeps the plug-in's connections open meanwhile.
TEST (EditorHostWindow, afterEffEditCloseNoWindowOfThePluginsIsLeftOnTheScreen)
{
    xserver::View view;
    ASSERT_VIEW (view);
    const auto other = harness::load (harness::pluginPath());
    ASSERT_NE (other, nullptr);
    EditorHost host (harness::pluginPath());
    ASSERT_TRUE (host.ready());
    auto& window = *host.window;
    ASSERT_TRUE (openAndPaint (host));

    const auto clients = pluginClients (view, window.nativeHandle());
    EXPECT_FALSE (viewableWindowsOf (view, clients).empty()) << "the editor itself is not seen";

    host.plugin->dispatch (effEditClose);
    EXPECT_TRUE (window.children().empty());
    const auto left = viewableWindowsOf (view, clients);
    EXPECT_TRUE (left.empty()) << "viewable windows of the plug-in's:" << describe (left);
}

// A host may close the plug-in (effClose) with its editor open, without
// effEditClose. Then too no window of the plug-in's is left in the host's
// window or on the screen, and no X error comes. Several times, with the
// lights flashing (repaints pending) and a second instance keeping JUCE's
// message thread alive: closed that way, the editor could be painted by
// that thread while it was being torn down, a crash now and then.
TEST (EditorHostWindow, closingThePluginWithItsEditorOpenLeavesNothing)
{
    xserver::View view;
    ASSERT_VIEW (view);
    const auto other = harness::load (harness::pluginPath());
    ASSERT_NE (other, nullptr);

    for (int cycle = 0; cycle < 8; ++cycle)
    {
        SCOPED_TRACE ("cycle " + std::to_string (cycle));
        EditorHost host (harness::pluginPath());
        ASSERT_TRUE (host.ready());
        auto& window = *host.window;
        ASSERT_TRUE (openAndPaint (host));
        host.audio->send ({ vsthost::MidiEvent::make (0, 0x90, 48 + cycle, 100), vsthost::MidiEvent::make (100, 0x80, 48 + cycle, 0) });
        window.idleFor (60);
        const auto clients = pluginClients (view, window.nativeHandle());

        window.leaveEditorOpen();
        host.audio.reset();
        host.plugin.reset();

        EXPECT_TRUE (window.children().empty());
        const auto left = viewableWindowsOf (view, clients);
        EXPECT_TRUE (left.empty()) << "viewable windows of the plug-in's:" << describe (left);
    }
}

// The instance's window lives as long as the instance, the plug-in's X
// connections as long as any instance: when an instance is closed, the
// window its host saw goes and the others' editors work on; when the last
// one is closed, this process has no X connection left, as before the
// plug-in was loaded (the host's go with its windows). Earlier tests count
// too: a connection that one of them left open is one too many here.
TEST (EditorHostWindow, theLastInstanceClosedLeavesNoWindowAndNoConnection)
{
    xserver::View view;
    ASSERT_VIEW (view);
    unsigned long seen = 0, seenByTheOther = 0;
    {
        EditorHost host (harness::pluginPath());
        ASSERT_TRUE (host.ready());
        ASSERT_TRUE (openAndPaint (host));
        ASSERT_EQ (host.window->children().size(), 1u);
        seen = (unsigned long) host.window->children()[0];
        {
            EditorHost other (harness::pluginPath());
            ASSERT_TRUE (other.ready());
            ASSERT_TRUE (openAndPaint (other));
            ASSERT_EQ (other.window->children().size(), 1u);
            seenByTheOther = (unsigned long) other.window->children()[0];
        }
        EXPECT_FALSE (view.exists (seenByTheOther));
        EXPECT_TRUE (view.exists (seen));

        host.window->close();
        ASSERT_TRUE (openAndPaint (host)) << "the remaining instance's editor";
        ASSERT_EQ (host.window->children().size(), 1u);
        EXPECT_EQ (host.window->children()[0], seen);
    }
    EXPECT_FALSE (view.exists (seen));
    const auto left = view.clientsOfThisProcess();
    EXPECT_TRUE (left.empty()) << left.size() << " X connections of this process left open, the first with ids from 0x" << std::hex
                               << left[0].base;
}

// A host that gives no window: effEditOpen succeeds, and the editor shows in
// a top-level window of its own, mapped, sized and painted; it goes at
// effEditClose.
TEST (EditorHostWindow, aHostThatGivesNoWindowGetsTheEditorInAWindowOfItsOwn)
{
    EditorHost host (harness::pluginPath());
    ASSERT_TRUE (host.ready());
    auto& window = *host.window;
    host.expectedErrors.push_back ({ xerror::badWindow, reparentWindow, 0, "JUCE reparents its window into the one it was given, here none (0)" });

    std::string error;
    ASSERT_TRUE (window.open (error, vsthost::EditorWindow::Given::noWindow)) << error;

    vsthost::Rect shown;
    const auto found = [&] {
        shown = {};
        for (const auto& r : window.popups())
            if (r.width == editorWidth && r.height == editorHeight)
                shown = r;
        return shown.width != 0;
    };
    ASSERT_TRUE (window.idleUntil (found, waitTimeoutMs)) << "no window of the editor's size on the screen";

    // Painted: an area of the background that no child covers shows as the
    // image file holds it.
    vsthost::Image background;
    ASSERT_TRUE (vsthost::readPng (std::string (VORLEK_IMAGE_DIR) + "/background.png", background, error)) << error;
    const vsthost::Rect uncovered { 290, 4, 124, 40 };
    const auto painted = [&] {
        const auto shot = window.screenshotOfScreen (shown);
        return shot.width == editorWidth && shot.height == editorHeight
               && editortest::differingPixels (shot, background, uncovered, 1) == 0;
    };
    EXPECT_TRUE (window.idleUntil (painted, waitTimeoutMs)) << "the editor's window was not painted";

    window.close();
    EXPECT_FALSE (found()) << "the editor's window is still on the screen";
}

// A host that gives a window that no longer exists: effEditOpen fails
// (there is nothing to show the editor in), leaving no window of the
// plug-in's on the screen and no X error, and the next opening in a real
// window works.
TEST (EditorHostWindow, anOpeningIntoAWindowThatIsGoneFailsAndLeavesNothing)
{
    xserver::View view;
    ASSERT_VIEW (view);
    EditorHost host (harness::pluginPath());
    ASSERT_TRUE (host.ready());
    auto& window = *host.window;
    ASSERT_TRUE (openAndPaint (host));
    const auto clients = pluginClients (view, window.nativeHandle());
    window.close();

    std::string error;
    EXPECT_FALSE (window.open (error, vsthost::EditorWindow::Given::destroyedWindow));
    window.idleFor (100);
    const auto left = viewableWindowsOf (view, clients);
    EXPECT_TRUE (left.empty()) << "viewable windows of the plug-in's:" << describe (left);

    EXPECT_TRUE (openAndPaint (host));
}
