#pragma once

// Shared helpers of the tests that open the plug-in's editor in a real
// window through the project's host: a plug-in with blocks running on an
// audio thread and its editor window, and ways to look at screenshots
// (colours, areas, differences, the shading of raised and sunken widgets).

#include "AudioThread.h"
#include "EditorWindow.h"
#include "PluginHarness.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace editortest
{
    using vsthost::Image;
    using vsthost::Rect;

    inline int red (std::uint32_t p) { return (int) ((p >> 16) & 0xFF); }
    inline int green (std::uint32_t p) { return (int) ((p >> 8) & 0xFF); }
    inline int blue (std::uint32_t p) { return (int) (p & 0xFF); }
    inline double luminance (std::uint32_t p) { return 0.299 * red (p) + 0.587 * green (p) + 0.114 * blue (p); }

    inline std::string describe (std::uint32_t p)
    {
        char text[16];
        std::snprintf (text, sizeof (text), "#%06x", (unsigned) (p & 0xffffff));
        return text;
    }

    inline Rect wholeOf (const Image& image) { return { 0, 0, image.width, image.height }; }

    // The mean colour of an area (clipped to the image), as 0xffRRGGBB.
    inline std::uint32_t averageColour (const Image& image, const Rect& area)
    {
        const Image part = image.crop (area);
        if (part.empty())
            return 0;
        double r = 0, g = 0, b = 0;
        for (auto p : part.pixels)
        {
            r += red (p);
            g += green (p);
            b += blue (p);
        }
        const double n = (double) part.pixels.size();
        return 0xff000000u | (std::uint32_t) (r / n + 0.5) << 16 | (std::uint32_t) (g / n + 0.5) << 8 | (std::uint32_t) (b / n + 0.5);
    }

    // Pixels of the area in which two images of the same size differ by more
    // than `tolerance` in any channel.
    inline int differingPixels (const Image& a, const Image& b, const Rect& area, int tolerance = 0)
    {
        if (a.width != b.width || a.height != b.height)
            return area.width * area.height;
        const int x0 = std::max (area.x, 0), y0 = std::max (area.y, 0);
        const int x1 = std::min (area.x + area.width, a.width), y1 = std::min (area.y + area.height, a.height);
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
            {
                const auto p = a.at (x, y), q = b.at (x, y);
                n += (std::abs (red (p) - red (q)) > tolerance || std::abs (green (p) - green (q)) > tolerance
                      || std::abs (blue (p) - blue (q)) > tolerance)
                         ? 1
                         : 0;
            }
        return n;
    }

    // How a widget's edges are shaded, for a widget drawn raised or sunken by
    // `depth` pixels in the area. Raised, its face (lit texture) lies up and
    // to the left and its shaded sides fill the outer bands along the bottom
    // and right edges. Sunken, its top and left margins are flush with the
    // surface and the shadow bands lie just inside them, while the bottom
    // and right edges are flush. So the bands `depth` inside the top and left
    // edges are compared with the outer bands along the bottom and right: the
    // darker side tells which way the widget was drawn.
    struct EdgeShade
    {
        double topLeft = 0.0, bottomRight = 0.0; // mean brightness, 0..255
    };

    inline EdgeShade edgeShade (const Image& image, const Rect& area, int depth = 3)
    {
        const auto mean = [&image] (std::initializer_list<Rect> parts) {
            double sum = 0.0;
            size_t n = 0;
            for (const auto& r : parts)
                for (auto p : image.crop (r).pixels)
                {
                    sum += luminance (p);
                    ++n;
                }
            return n == 0 ? 0.0 : sum / (double) n;
        };
        const int x = area.x, y = area.y, w = area.width, h = area.height, d = depth;
        return { mean ({ { x + d, y + d, w - 2 * d, d }, { x + d, y + d, d, h - 2 * d } }),
                 mean ({ { x, y + h - d, w, d }, { x + w - d, y, d, h } }) };
    }

    inline bool looksRaised (const Image& image, const Rect& area, int depth = 3)
    {
        const auto s = edgeShade (image, area, depth);
        return s.bottomRight < s.topLeft;
    }

    inline bool looksSunken (const Image& image, const Rect& area, int depth = 3)
    {
        const auto s = edgeShade (image, area, depth);
        return s.topLeft < s.bottomRight;
    }

    // The largest of the other windows on the screen (EditorWindow::popups):
    // an open combo box menu, rather than the thin windows of its shadow
    // (Windows). An empty rectangle when there is none.
    inline Rect largestPopup (vsthost::EditorWindow& window)
    {
        Rect best;
        for (const auto& r : window.popups())
            if ((long long) r.width * r.height > (long long) best.width * best.height)
                best = r;
        return best;
    }

    // Keeps a screenshot for a look after a failure: NAME.png in
    // VORLEK_SCREENSHOT_DIR, or in the working folder.
    inline void keepScreenshot (const Image& image, const std::string& name)
    {
        const char* dir = std::getenv ("VORLEK_SCREENSHOT_DIR");
        const std::string path = (dir != nullptr && *dir != 0 ? std::string (dir) + "/" : std::string()) + name + ".png";
        std::string error;
        if (vsthost::writePng (image, path, error))
            std::printf ("screenshot kept in %s\n", path.c_str());
        else
            std::printf ("screenshot not kept: %s\n", error.c_str());
    }

    // An X error that a test expects from the plug-in's connection, with
    // why. `request` or `resource` anyRequest / anyResource match any.
    struct ExpectedError
    {
        static constexpr int anyRequest = -1;
        static constexpr std::uint64_t anyResource = ~std::uint64_t { 0 };

        int code = 0, request = 0;
        std::uint64_t resource = 0;
        std::string reason;

        bool matches (const vsthost::WindowSystemError& e) const
        {
            return ! e.onHostConnection && e.code == code && (request == anyRequest || e.request == request)
                   && (resource == anyResource || e.resource == resource);
        }
    };

    namespace xerror
    {
        // The core protocol's codes of the errors and requests named here.
        constexpr int badWindow = 3, badAtom = 5, badDrawable = 9;
        constexpr int changeProperty = 18, getProperty = 20;
    } // namespace xerror

    // The one kind of X error the plug-in's toolkit causes on its own where
    // no window manager runs (a bare X server, as here): JUCE looks the
    // window manager's atoms up (WM_STATE, _NET_WM_STATE, ...) only if they
    // exist, gets atom 0 (None) for each, and then reads and sets window
    // properties named by that atom.
    inline std::vector<ExpectedError> errorsWithoutAWindowManager()
    {
        const std::string reason = "JUCE names a window manager's atom that does not exist (0) without a window manager";
        return { { xerror::badAtom, xerror::getProperty, 0, reason }, { xerror::badAtom, xerror::changeProperty, 0, reason } };
    }

    // The errors recorded in the process since `from` (an index into
    // EditorWindow::errors()) that none of `expected` explains, described
    // with how many of each there were; empty when there are none.
    inline std::string unexpectedErrors (size_t from, const std::vector<ExpectedError>& expected)
    {
        const auto all = vsthost::EditorWindow::errors();
        std::vector<vsthost::WindowSystemError> unexpected;
        for (size_t i = from; i < all.size(); ++i)
            if (std::none_of (expected.begin(), expected.end(), [&] (const ExpectedError& x) { return x.matches (all[i]); }))
                unexpected.push_back (all[i]);
        return vsthost::countByKind (unexpected);
    }

    // A plug-in loaded, opened and resumed at 44.1 kHz in blocks of 512,
    // blocks running on an audio thread in real time with the host
    // transport as given, and an editor window (not yet open). Teardown
    // closes the editor, then stops the blocks, then unloads, and then
    // fails the test for any X error in the process since it was made,
    // other than those without a window manager and those the test expects
    // (expectedErrors): none may come from the plug-in's window paths, nor
    // from the host's.
    struct EditorHost
    {
        // `prepare` runs on the loaded plug-in before the first block (to
        // restore settings, say).
        explicit EditorHost (const std::string& path, bool playing = true, double tempo = 120.0,
                             const std::function<void (vsthost::Plugin&)>& prepare = {})
            : errorsBefore (vsthost::EditorWindow::errors().size())
        {
            plugin = harness::load (path);
            if (plugin == nullptr)
                return;
            if (prepare)
                prepare (*plugin);
            plugin->updateTransport ([&] (vsthost::Transport& t) {
                t.playing = playing;
                t.tempo = tempo;
                t.ppq = 0.0;
            });
            audio = std::make_unique<vsthost::AudioThread> (*plugin);
            audio->start();
            window = std::make_unique<vsthost::EditorWindow> (*plugin);
        }

        ~EditorHost()
        {
            window.reset();
            audio.reset();
            plugin.reset(); // the plug-in's connection reports its last errors as it closes
            const auto unexpected = unexpectedErrors (errorsBefore, expectedErrors);
            EXPECT_TRUE (unexpected.empty()) << "X errors:" << unexpected;
        }

        EditorHost (const EditorHost&) = delete;
        EditorHost& operator= (const EditorHost&) = delete;

        bool ready() const { return window != nullptr; }

        // Opens the editor; a failed opening fails the test.
        bool open()
        {
            std::string error;
            const bool ok = window->open (error);
            EXPECT_TRUE (ok) << error;
            return ok;
        }

        const size_t errorsBefore;
        std::vector<ExpectedError> expectedErrors = errorsWithoutAWindowManager();
        std::unique_ptr<vsthost::Plugin> plugin;
        std::unique_ptr<vsthost::AudioThread> audio;
        std::unique_ptr<vsthost::EditorWindow> window;
    };
} // namespace editortest
