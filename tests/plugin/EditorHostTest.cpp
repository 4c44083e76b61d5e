// The editor in a real window, opened through the host the way hosts do
// (effEditGetRect, a window of that size, effEditOpen with its handle), with
// blocks running on an audio thread all the while: its size, its painted
// window, closing, and many openings and closings in a row.
//
// Needs a display: on Linux CTest runs the program under
// scripts/with-display.sh; under Wine the Windows test script provides one.

#include "EditorTestSupport.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

using editortest::EditorHost;

namespace
{
    constexpr int editorWidth = 480, editorHeight = 295;
    constexpr int paintTimeoutMs = 10000;
#if defined(_WIN32)
    // Under Wine a cycle takes about twice as long as on Linux.
    constexpr int openCloseCycles = 100;
#else
    constexpr int openCloseCycles = 200;
#endif

    // A note for the next block: the editor then also gets the processor's
    // events (and its lights flash) while it opens and closes.
    std::vector<vsthost::MidiEvent> aNote (int cycle)
    {
        const int note = 48 + cycle % 24;
        return { vsthost::MidiEvent::make (0, 0x90, note, 40 + cycle % 80), vsthost::MidiEvent::make (200, 0x80, note, 0) };
    }

    bool allFinite (const vsthost::Rendered& r)
    {
        return std::all_of (r.left.begin(), r.left.end(), [] (float s) { return std::isfinite (s); })
               && std::all_of (r.right.begin(), r.right.end(), [] (float s) { return std::isfinite (s); });
    }
} // namespace

// First in this program, so that its first opening is the first in the
// process. Prints the figures; no timing is asserted.
TEST (EditorHost, OpeningTimes)
{
    EditorHost host (harness::pluginPath());
    ASSERT_TRUE (host.ready());

    std::vector<double> times;
    for (int i = 0; i < 6; ++i)
    {
        ASSERT_TRUE (host.open());
        const double ms = host.window->idleUntilPainted (paintTimeoutMs);
        EXPECT_GE (ms, 0.0) << "opening " << i << " was not completely painted";
        times.push_back (ms);
        host.window->close();
    }

    std::vector<double> reopenings (times.begin() + 1, times.end());
    std::sort (reopenings.begin(), reopenings.end());
    std::printf ("effEditOpen to first complete paint: first opening %.1f ms; reopening median %.1f ms (%.1f to %.1f ms, %d times); idle every %d ms\n",
                 times[0], reopenings[reopenings.size() / 2], reopenings.front(), reopenings.back(), (int) reopenings.size(), host.window->idleInterval);
    ::testing::Test::RecordProperty ("firstOpeningMs", (int) std::lround (times[0]));
    ::testing::Test::RecordProperty ("reopeningMedianMs", (int) std::lround (reopenings[reopenings.size() / 2]));
}

TEST (EditorHost, OpensInItsWindowWhileBlocksRunPaintsAndCloses)
{
    EditorHost host (harness::pluginPath());
    ASSERT_TRUE (host.ready());
    auto& window = *host.window;
    EXPECT_NE (host.plugin->effect().flags & effFlagsHasEditor, 0);

    ASSERT_TRUE (host.open());
    EXPECT_TRUE (window.isOpen());
    EXPECT_EQ (window.getWidth(), editorWidth);
    EXPECT_EQ (window.getHeight(), editorHeight);

    const auto unpainted = window.screenshot();
    ASSERT_EQ (unpainted.width, editorWidth);
    ASSERT_EQ (unpainted.height, editorHeight);
#if ! defined(_WIN32)
    // On Linux the plug-in draws only inside effEditIdle: before the first
    // idle the host's ground shows, so the screenshot is of the real window.
    // (On Windows the plug-in paints within effEditOpen.)
    EXPECT_EQ (unpainted.count (vsthost::EditorWindow::groundColour), editorWidth * editorHeight);
#endif

    ASSERT_GE (window.idleUntilPainted (paintTimeoutMs), 0.0) << "the editor never covered the whole window";
    const auto shot = window.screenshot();
    ASSERT_EQ (shot.width, editorWidth);
    ASSERT_EQ (shot.height, editorHeight);
    EXPECT_EQ (shot.count (vsthost::EditorWindow::groundColour), 0);
    const auto bounds = window.getScreenBounds();
    EXPECT_EQ (bounds.width, editorWidth);
    EXPECT_EQ (bounds.height, editorHeight);
    if (HasFailure())
        editortest::keepScreenshot (shot, "editor-open");

    // The blocks go on while the editor is open: a tenth of a second passes
    // in the audio within a few seconds of waiting (generous for slow builds).
    EXPECT_TRUE (host.audio->waitForMore (4410, 5000));
    window.idle();

    window.close();
    EXPECT_FALSE (window.isOpen());
    EXPECT_TRUE (window.screenshot().empty()) << "the window should be gone";

    // ...and after it has closed.
    EXPECT_TRUE (host.audio->waitForMore (4410, 5000));
    const auto output = host.audio->take();
    EXPECT_FALSE (output.left.empty());
    EXPECT_TRUE (allFinite (output));
}

// The UI thread idles the editor while the audio thread plays, and the host
// transport changes from the UI thread reach the blocks: drums while it
// plays, silence once it has stopped.
TEST (EditorHost, BlocksFollowTheTransportWhileTheEditorIsOpen)
{
    EditorHost host (harness::pluginPath());
    ASSERT_TRUE (host.ready());
    ASSERT_TRUE (host.open());
    auto& audio = *host.audio;
    const auto play = [&] (long long samples) {
        const long long target = audio.getPosition() + samples;
        return host.window->idleUntil ([&] { return audio.getPosition() >= target; }, 20000);
    };

    ASSERT_TRUE (play (2 * 44100));
    const auto playing = audio.take();
    EXPECT_FALSE (harness::allSilent (playing)) << "no drums with the transport playing";
    EXPECT_TRUE (allFinite (playing));

    host.plugin->updateTransport ([] (vsthost::Transport& t) { t.playing = false; });
    ASSERT_TRUE (play (2 * 512)); // the block under way when it stopped
    audio.take();
    ASSERT_TRUE (play (44100 / 2));
    EXPECT_TRUE (harness::allSilent (audio.take())) << "drums after the transport stopped";
}

// Openings and closings in a row, while blocks run: closed at once, after
// one idle, once painted, and after a few idles, in turn; now and then with
// a note just played, so that lights are flashing as the editor goes (an
// editor waits for its lights' flashes to end when it goes, up to half a
// second, hence not in every cycle). Under the sanitizers this also shows
// that nothing leaks or is used after it has gone.
TEST (EditorHost, OpensAndClosesManyTimesWhileBlocksRun)
{
    EditorHost host (harness::pluginPath());
    ASSERT_TRUE (host.ready());
    auto& window = *host.window;
    const long long positionBefore = host.audio->getPosition();
    const auto began = std::chrono::steady_clock::now();
    int painted = 0;

    for (int cycle = 0; cycle < openCloseCycles; ++cycle)
    {
        if (cycle % 25 == 0)
            host.audio->send (aNote (cycle));
        ASSERT_TRUE (host.open()) << "cycle " << cycle;
        ASSERT_EQ (window.getWidth(), editorWidth) << "cycle " << cycle;
        ASSERT_EQ (window.getHeight(), editorHeight) << "cycle " << cycle;

        switch (cycle % 4)
        {
            case 0: break;
            case 1: window.idle(); break;
            case 2:
                ASSERT_GE (window.idleUntilPainted (paintTimeoutMs), 0.0) << "cycle " << cycle;
                ++painted;
                break;
            default:
                for (int i = 0; i < 3; ++i)
                    window.idle();
                break;
        }

        window.close();
        if (cycle % 16 == 0)
            host.audio->take(); // keeps the collected output small
    }

    // Still a working editor after all that.
    ASSERT_TRUE (host.open());
    EXPECT_GE (window.idleUntilPainted (paintTimeoutMs), 0.0);
    window.close();

    const double seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - began).count();
    std::printf ("%d openings and closings (%d waited for the paint) in %.1f s, %.1f s of audio processed meanwhile\n",
                 openCloseCycles, painted, seconds, (double) (host.audio->getPosition() - positionBefore) / 44100.0);
    EXPECT_GT (host.audio->getPosition(), positionBefore);
    EXPECT_TRUE (allFinite (host.audio->take()));
}

// What the host's window holds: while the editor is open, one window of the
// plug-in's; after effEditClose, before the host destroys its window,
// nothing. On Linux that window is the same at every opening, so a host that
// remembers the plug-in's window from the first opening (as Ardour does)
// never acts on a destroyed one.
TEST (EditorHost, TheHostsWindowHoldsOneWindowOfThePluginsWhileOpen)
{
    EditorHost host (harness::pluginPath());
    ASSERT_TRUE (host.ready());
    auto& window = *host.window;
    std::uintptr_t first = 0;

    for (int opening = 0; opening < 3; ++opening)
    {
        ASSERT_TRUE (host.open()) << "opening " << opening;
        ASSERT_GE (window.idleUntilPainted (paintTimeoutMs), 0.0) << "opening " << opening;

        const auto inside = window.children();
        ASSERT_EQ (inside.size(), 1u) << "opening " << opening;
#if ! defined(_WIN32)
        if (opening == 0)
            first = inside[0];
        EXPECT_EQ (inside[0], first) << "opening " << opening;
#endif

        host.plugin->dispatch (effEditClose);
        EXPECT_TRUE (window.children().empty()) << "opening " << opening;
        window.close(); // effEditClose once more, then the host's window goes
    }
    (void) first;
}
