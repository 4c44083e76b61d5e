// The editor as a musician uses it: opened by the host in its own window
// while blocks run, looked at in screenshots, and played with real mouse and
// key input. What the clicks do is read from the plug-in's own output.

#include "EditorTestSupport.h"

#include <cmath>
#include <iterator>

using editortest::EditorHost;
using vsthost::Image;
using vsthost::Rect;

namespace
{
    constexpr int paintTimeoutMs = 10000;
    // For anything the test waits for: generous, as a loaded machine (or
    // Wine) can be slow; a wait ends as soon as its condition holds.
    constexpr int waitTimeoutMs = 10000;
    constexpr double sampleRate = 44100.0;

    // Where the editor puts things (its own coordinates).
    const Rect startButton { 16, 4, 127, 24 }, stopButton { 157, 4, 127, 24 };
    const Rect drumKitBox { 130, 47, 166, 24 }, drumMapButton { 129, 75, 146, 24 };
    const Rect tempoSlider { 112, 120, 228, 44 };
    const Rect logoArea { 140, 224, 331, 56 };
    const int cellY = 192, cellHeight = 11;
    const int eightCellX[8] = { 232, 256, 288, 312, 344, 368, 400, 424 };
    const int lightX[26] = { 145, 145, 145, 175, 210, 210, 210, 245, 245, 245, 300, 300, 300,
                             330, 355, 355, 355, 385, 385, 385, 410, 410, 410, 450, 450, 450 };
    const int lightY[26] = { 229, 244, 259, 234, 229, 244, 259, 229, 244, 259, 229, 244, 259,
                             234, 224, 239, 254, 224, 239, 254, 229, 244, 259, 229, 244, 259 };

    Image loadImage (const char* name)
    {
        Image image;
        std::string error;
        EXPECT_TRUE (vsthost::readPng (std::string (VORLEK_IMAGE_DIR) + "/" + name, image, error)) << error;
        return image;
    }

    // The colour of `over` drawn on `under` with its alpha.
    std::uint32_t blend (std::uint32_t under, std::uint32_t over)
    {
        const int a = (int) (over >> 24);
        const auto mix = [a] (int u, int o) { return (std::uint32_t) ((o * a + u * (255 - a) + 127) / 255); };
        return 0xff000000u | mix (editortest::red (under), editortest::red (over)) << 16
               | mix (editortest::green (under), editortest::green (over)) << 8 | mix (editortest::blue (under), editortest::blue (over));
    }

    bool differsAnywhere (std::uint32_t a, std::uint32_t b, int tolerance)
    {
        return std::abs (editortest::red (a) - editortest::red (b)) > tolerance || std::abs (editortest::green (a) - editortest::green (b)) > tolerance
               || std::abs (editortest::blue (a) - editortest::blue (b)) > tolerance;
    }

    bool hasSound (const vsthost::Rendered& r)
    {
        return std::any_of (r.left.begin(), r.left.end(), [] (float s) { return std::abs (s) > 1.0e-4f; });
    }

    int drumNoteOns (const vsthost::Rendered& r)
    {
        return (int) std::count_if (r.midi.begin(), r.midi.end(), harness::isDrumNoteOn);
    }

    // A chunk of the plug-in's own settings with some records changed.
    void restore (vsthost::Plugin& plugin, std::initializer_list<std::pair<const char*, std::uint32_t>> records)
    {
        auto chunk = plugin.getChunk();
        for (const auto& [tag, value] : records)
            harness::putRecord (chunk, tag, value);
        plugin.setChunk (chunk);
    }

    // Idles until the audio thread has played `seconds` more: the blocks run
    // in real time, but a loaded machine can hold them up.
    bool idleForAudio (EditorHost& host, double seconds)
    {
        const long long target = host.audio->getPosition() + (long long) (seconds * sampleRate);
        return host.window->idleUntil ([&] { return host.audio->getPosition() >= target; },
                                       waitTimeoutMs + (int) (seconds * 1000.0));
    }

    // The audio and MIDI of the next `seconds` played, the editor kept alive
    // meanwhile.
    vsthost::Rendered listen (EditorHost& host, double seconds)
    {
        host.audio->take();
        EXPECT_TRUE (idleForAudio (host, seconds)) << "the blocks stalled";
        return host.audio->take();
    }

    void append (vsthost::Rendered& to, const vsthost::Rendered& more)
    {
        to.left.insert (to.left.end(), more.left.begin(), more.left.end());
        to.right.insert (to.right.end(), more.right.begin(), more.right.end());
        to.midi.insert (to.midi.end(), more.midi.begin(), more.midi.end());
    }

    // The output from now until the first drum note-on and `seconds` played
    // after it, or until the wait times out.
    vsthost::Rendered listenUntilDrumNoteOn (EditorHost& host, double seconds = 0.3)
    {
        vsthost::Rendered heard = host.audio->take();
        const auto came = [&] {
            append (heard, host.audio->take());
            return std::any_of (heard.midi.begin(), heard.midi.end(), harness::isDrumNoteOn);
        };
        if (host.window->idleUntil (came, waitTimeoutMs))
        {
            idleForAudio (host, seconds);
            append (heard, host.audio->take());
        }
        return heard;
    }

    // Idles until `seconds` have been played without a drum note-on: the
    // drums have stopped. The output is taken.
    bool idleUntilDrumsStop (EditorHost& host, double seconds)
    {
        long long quietSince = host.audio->getPosition();
        const auto quiet = [&] {
            for (const auto& e : host.audio->take().midi)
                if (harness::isDrumNoteOn (e))
                    quietSince = std::max (quietSince, (long long) e.time);
            return host.audio->getPosition() - quietSince >= (long long) (seconds * sampleRate);
        };
        return host.window->idleUntil (quiet, waitTimeoutMs);
    }

    // Idles until a menu has opened (`windows` other windows are on the
    // screen, the menu among them) and takes input: JUCE's menus ignore a
    // mouse-up in the first 250 ms after they open. That time is counted here
    // from when the menu is first seen, which is after it opened, so a slow
    // machine can only make the wait longer. False when no menu opened.
    bool idleUntilMenuTakesInput (vsthost::EditorWindow& window, size_t windows = 1)
    {
        if (! window.idleUntil ([&] { return window.popups().size() >= windows; }, waitTimeoutMs))
            return false;
        window.idleFor (400);
        return true;
    }

    bool sunkenNow (EditorHost& host, const Rect& r) { return editortest::looksSunken (host.window->screenshot(), r); }

    // The drum map window's content (521 x 424) on the screen: the window's
    // area less its frame and title bar where the system draws them (Windows;
    // an X server without a window manager draws none).
    constexpr int drumMapWidth = 521, drumMapHeight = 424;

    bool findDrumMap (vsthost::EditorWindow& window, Rect& content)
    {
        const Rect w = editortest::largestPopup (window);
        if (w.width < drumMapWidth || w.height < drumMapHeight)
            return false;
        const int frame = (w.width - drumMapWidth) / 2;
        content = { w.x + frame, w.y + w.height - drumMapHeight - frame, drumMapWidth, drumMapHeight };
        return true;
    }

    // In the drum map's note box at screen height y: the menu opens on the
    // note the box shows; the down key and Enter choose the next note. The
    // output of the moments that follow.
    vsthost::Rendered chooseNextNote (EditorHost& host, const Rect& map, int y)
    {
        auto& window = *host.window;
        window.clickOnScreen (map.x + 250, y);
        EXPECT_TRUE (idleUntilMenuTakesInput (window, 2)); // the drum map window and the menu
        host.audio->take();
        window.pressKey (vsthost::EditorWindow::Key::down);
        window.pressKey (vsthost::EditorWindow::Key::enter);
        return listenUntilDrumNoteOn (host);
    }
} // namespace

// The textured editor: the background and the four images where no child
// covers them, exactly as the image files hold them; START raised, STOP
// sunken.
TEST (EditorEndToEnd, theScreenshotShowsTheTexturedEditor)
{
    EditorHost host (harness::pluginPath(), false);
    ASSERT_TRUE (host.ready());
    ASSERT_TRUE (host.open());
    ASSERT_GE (host.window->idleUntilPainted (paintTimeoutMs), 0.0);

    const Image background = loadImage ("background.png");
    ASSERT_EQ (background.width, 480);
    ASSERT_EQ (background.height, 295);

    struct Placed
    {
        const char* file;
        int x, y;
    };
    Image expected = background;
    for (const auto& p : { Placed { "logo.png", 140, 224 }, Placed { "hihat.png", 20, 180 }, Placed { "tempo.png", 12, 139 },
                           Placed { "drumkit.png", 4, 44 } })
    {
        const Image overlay = loadImage (p.file);
        for (int y = 0; y < overlay.height; ++y)
            for (int x = 0; x < overlay.width; ++x)
            {
                auto& pixel = expected.pixels[(size_t) (p.y + y) * 480 + (size_t) (p.x + x)];
                pixel = blend (pixel, overlay.at (x, y));
            }
    }

    // Areas with no child on them (the lights over the logo are hidden).
    const Rect uncovered[] = { { 290, 4, 124, 40 }, { 0, 30, 12, 150 }, logoArea, { 4, 44, 121, 25 }, { 12, 139, 97, 25 }, { 20, 180, 88, 25 }, { 140, 100, 160, 18 } };
    const auto differing = [&] (const Image& shot, const Rect& r) {
        int n = 0;
        for (int y = r.y; y < r.y + r.height; ++y)
            for (int x = r.x; x < r.x + r.width; ++x)
                n += differsAnywhere (shot.at (x, y), expected.at (x, y), 1) ? 1 : 0;
        return n;
    };

    // The first complete paint may come before every part is drawn as it
    // stays: the look is waited for.
    Image shot;
    host.window->idleUntil (
        [&] {
            shot = host.window->screenshot();
            return shot.width == 480 && shot.height == 295
                   && std::all_of (std::begin (uncovered), std::end (uncovered), [&] (const Rect& r) { return differing (shot, r) == 0; })
                   && editortest::looksRaised (shot, startButton) && editortest::looksSunken (shot, stopButton);
        },
        waitTimeoutMs);
    ASSERT_EQ (shot.width, 480);
    ASSERT_EQ (shot.height, 295);
    for (const auto& r : uncovered)
    {
        const int n = differing (shot, r);
        EXPECT_EQ (n, 0) << "area " << r.x << ", " << r.y << ", " << r.width << " x " << r.height;
        if (n != 0)
            editortest::keepScreenshot (shot, "editor-look");
    }

    EXPECT_TRUE (editortest::looksRaised (shot, startButton));
    EXPECT_TRUE (editortest::looksSunken (shot, stopButton));

    // No other window shows (the drum map window is there, hidden).
    EXPECT_EQ (editortest::largestPopup (*host.window).width, 0);
}

// START and STOP, clicked: the drums start and stop in the plug-in's output.
TEST (EditorEndToEnd, clickingStartAndStopStartsAndStopsTheDrums)
{
    EditorHost host (harness::pluginPath(), false);
    ASSERT_TRUE (host.ready());
    ASSERT_TRUE (host.open());
    ASSERT_GE (host.window->idleUntilPainted (paintTimeoutMs), 0.0);

    EXPECT_FALSE (hasSound (listen (host, 0.5)));

    host.window->click (startButton.x + 60, startButton.y + 12);
    EXPECT_TRUE (host.window->idleUntil ([&] { return sunkenNow (host, startButton); }, waitTimeoutMs));
    EXPECT_TRUE (hasSound (listen (host, 1.0)));

    host.window->click (stopButton.x + 60, stopButton.y + 12);
    EXPECT_TRUE (host.window->idleUntil ([&] { return sunkenNow (host, stopButton); }, waitTimeoutMs));
    EXPECT_TRUE (idleForAudio (host, 0.3)); // the last hits ring out
    EXPECT_FALSE (hasSound (listen (host, 0.5)));
}

// "MIDI Output (Ch. 10)" chosen in the kit box: the audio goes silent and
// the drums leave as channel-10 MIDI; the drum map window then edits and
// auditions the map.
TEST (EditorEndToEnd, midiOutputFromTheKitBoxAndTheDrumMapWindow)
{
    // The open hi-hat's factor at 0.5 (restored), so that its audition shows
    // the factor applied twice.
    EditorHost host (harness::pluginPath(), false, 120.0, [] (vsthost::Plugin& p) { restore (p, { { "VLS3", harness::floatBits (0.5f) } }); });
    ASSERT_TRUE (host.ready());
    auto& window = *host.window;
    ASSERT_TRUE (host.open());
    ASSERT_GE (window.idleUntilPainted (paintTimeoutMs), 0.0);

    window.click (startButton.x + 60, startButton.y + 12);
    EXPECT_TRUE (window.idleUntil ([&] { return sunkenNow (host, startButton); }, waitTimeoutMs));
    auto sampled = listen (host, 1.0);
    EXPECT_TRUE (hasSound (sampled));
    EXPECT_EQ (drumNoteOns (sampled), 0);

    // The kit box's menu opens as a window of its own; its last item is
    // "MIDI Output (Ch. 10)".
    window.click (drumKitBox.x + 80, drumKitBox.y + 12);
    ASSERT_TRUE (idleUntilMenuTakesInput (window));
    const Rect menu = editortest::largestPopup (window);
    window.clickOnScreen (menu.x + menu.width / 2, menu.y + menu.height - 12);
    ASSERT_TRUE (window.idleUntil ([&] { return editortest::largestPopup (window).height == 0; }, waitTimeoutMs));

    // Once the drums leave as MIDI, no block plays the samples.
    ASSERT_GT (drumNoteOns (listenUntilDrumNoteOn (host, 0.0)), 0);
    sampled = listen (host, 1.0);
    EXPECT_FALSE (hasSound (sampled));
    EXPECT_GT (drumNoteOns (sampled), 2);

    // The drum map button has appeared; it opens the drum map window.
    window.click (drumMapButton.x + 70, drumMapButton.y + 12);
    Rect map;
    ASSERT_TRUE (window.idleUntil ([&] { return findDrumMap (window, map); }, waitTimeoutMs));

    // Stop the drums, so that only auditions leave.
    window.click (stopButton.x + 60, stopButton.y + 12);
    ASSERT_TRUE (idleUntilDrumsStop (host, 1.0));

    // The open hi-hat's note box (row 3): its menu opens on the note it
    // shows; the down key and Enter choose the next note, 47, which
    // auditions the piece.
    const auto auditioned = chooseNextNote (host, map, map.y + 50 + 30 * 3 + 12);

    std::vector<vsthost::MidiEvent> ons;
    std::copy_if (auditioned.midi.begin(), auditioned.midi.end(), std::back_inserter (ons), harness::isDrumNoteOn);
    ASSERT_EQ (ons.size(), 1u);
    EXPECT_EQ (ons[0].bytes[1], 47);
    EXPECT_EQ (ons[0].bytes[2], 31); // 0.5 x 127 = 63 auditioned, and 63 x 0.5 leaves as 31

    // Escape closes the drum map window.
    window.pressKey (vsthost::EditorWindow::Key::escape);
    EXPECT_TRUE (window.idleUntil ([&] { return ! findDrumMap (window, map); }, waitTimeoutMs));
}

// The drum map's factor sliders report a drag once, at its release: while
// the mouse is held nothing is auditioned (a factor is stored and auditioned
// together); the release auditions the piece once, and the factor it stored
// is the one the next audition uses.
TEST (EditorEndToEnd, aFactorDragAuditionsOnlyOnRelease)
{
    EditorHost host (harness::pluginPath(), false, 120.0, [] (vsthost::Plugin& p) { restore (p, { { "DRMK", (std::uint32_t) -1 } }); });
    ASSERT_TRUE (host.ready());
    auto& window = *host.window;
    ASSERT_TRUE (host.open());
    ASSERT_GE (window.idleUntilPainted (paintTimeoutMs), 0.0);

    window.click (drumMapButton.x + 70, drumMapButton.y + 12);
    Rect map;
    ASSERT_TRUE (window.idleUntil ([&] { return findDrumMap (window, map); }, waitTimeoutMs));
    window.idleFor (200);
    host.audio->take();

    // The open hi-hat's slider (row 3): pressed near its left end, dragged
    // towards the middle, held.
    const int rowY = map.y + 50 + 30 * 3 + 12;
    window.mouseMoveOnScreen (map.x + 360, rowY);
    window.mouseDown();
    window.mouseMoveOnScreen (map.x + 375, rowY);
    window.mouseMoveOnScreen (map.x + 390, rowY);
    EXPECT_TRUE (idleForAudio (host, 0.4)); // time for an audition to leave
    EXPECT_EQ (drumNoteOns (host.audio->take()), 0) << "auditioned during the drag";

    window.mouseUp();
    const auto released = listenUntilDrumNoteOn (host);
    ASSERT_EQ (drumNoteOns (released), 1);
    const auto& audition = *std::find_if (released.midi.begin(), released.midi.end(), harness::isDrumNoteOn);
    EXPECT_EQ (audition.bytes[1], 46);
    EXPECT_GT (audition.bytes[2], 0);
    EXPECT_LT (audition.bytes[2], 127);

    // The next note of the row auditions at the same, stored, factor.
    const auto next = chooseNextNote (host, map, rowY);
    ASSERT_EQ (drumNoteOns (next), 1);
    const auto& second = *std::find_if (next.midi.begin(), next.midi.end(), harness::isDrumNoteOn);
    EXPECT_EQ (second.bytes[1], 47);
    EXPECT_EQ (second.bytes[2], audition.bytes[2]);
}

namespace
{
    // The cells of the row of 8 (resolution 2) in a screenshot.
    Rect eightCell (int i) { return { eightCellX[i] + 3, cellY + 3, 23 - 4, cellHeight - 4 }; }

    int litCell (const Image& shot)
    {
        int found = -1;
        for (int i = 0; i < 8; ++i)
            if (shot.count (0xffffff, eightCell (i), 0) == eightCell (i).width * eightCell (i).height)
                found = found == -1 ? i : -2;
        return found;
    }

    bool cellDiffers (const Image& a, const Image& b, int i) { return editortest::differingPixels (a, b, eightCell (i), 4) > 10; }
} // namespace

// The row of cells follows the grid: between two screenshots at known steps
// (told by their lit cell), exactly the cells whose state the display rule
// changes differ. In a beat the current step's cell is lit and the beat's
// other cells dim; every other cell is off.
TEST (EditorEndToEnd, theCellsMoveWithTheGrid)
{
    EditorHost host (harness::pluginPath(), false, 120.0, [] (vsthost::Plugin& p) { restore (p, { { "TEMP", harness::floatBits (60.0f) } }); });
    ASSERT_TRUE (host.ready());
    auto& window = *host.window;
    ASSERT_TRUE (host.open());
    ASSERT_GE (window.idleUntilPainted (paintTimeoutMs), 0.0);
    window.click (startButton.x + 60, startButton.y + 12);

    const auto state = [] (int current, int cell) { return cell == current ? 2 : (cell / 2 == current / 2 ? 1 : 0); };

    // Pairs of screenshots, each at a steady step, until a beat change and a
    // step within a beat have both been seen.
    bool sawBeatChange = false, sawStepInBeat = false;
    Image previous;
    int previousCell = -1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (12);
    Image candidate;
    while (! (sawBeatChange && sawStepInBeat) && std::chrono::steady_clock::now() < deadline)
    {
        // A step counts once two screenshots 60 ms apart show the same cells.
        window.idleFor (60);
        const Image shot = window.screenshot();
        const int cell = litCell (shot);
        const bool steady = cell >= 0 && ! candidate.empty() && litCell (candidate) == cell
                            && editortest::differingPixels (candidate, shot, { 232, cellY, 215, cellHeight }, 0) == 0;
        candidate = shot;
        if (! steady)
            continue;
        if (previousCell >= 0 && cell != previousCell)
        {
            for (int i = 0; i < 8; ++i)
                EXPECT_EQ (cellDiffers (previous, shot, i), state (previousCell, i) != state (cell, i))
                    << "cell " << i << " from step " << previousCell << " to " << cell;
            (previousCell / 2 == cell / 2 ? sawStepInBeat : sawBeatChange) = true;
        }
        previous = shot;
        previousCell = cell;
    }
    EXPECT_TRUE (sawBeatChange);
    EXPECT_TRUE (sawStepInBeat);
}

// A note played just before a step lights a light of 7 to 9 yellow; three
// such notes in a row light all three.
TEST (EditorEndToEnd, notesPlayedEarlyLightLightsSevenToNineYellow)
{
    // The host plays at 120 BPM from its start: sixteenths (resolution 4) lie
    // every 5512.5 samples, and the listening window is about 18 ms wide.
    EditorHost host (harness::pluginPath(), true, 120.0, [] (vsthost::Plugin& p) { restore (p, { { "HIHA", 4 } }); });
    ASSERT_TRUE (host.ready());
    auto& window = *host.window;
    ASSERT_TRUE (host.open());
    ASSERT_GE (window.idleUntilPainted (paintTimeoutMs), 0.0);

    // The lights' dots that lie on the logo's black ink, and the yellow they
    // show there when lit: red and green alike, blue lower. Dark, a light
    // shows the ink as the logo holds it.
    const Image logo = loadImage ("logo.png");
    const auto inkDots = [&] (int light) {
        std::vector<std::pair<int, int>> dots;
        for (int a = 0; a < 3; ++a)
            for (int b = 0; b < 3; ++b)
            {
                const int x = lightX[light] + 3 + 5 * a, y = lightY[light] + 3 + 5 * b;
                if ((logo.at (x - logoArea.x, y - logoArea.y) >> 24) == 0xff)
                    dots.emplace_back (x, y);
            }
        return dots;
    };
    const auto yellow = [] (std::uint32_t p) {
        return editortest::red (p) > 60 && std::abs (editortest::red (p) - editortest::green (p)) <= 6
               && editortest::blue (p) < editortest::red (p) - 10;
    };
    const auto dark = [&] (const Image& shot, int light) {
        for (auto [x, y] : inkDots (light))
            if (differsAnywhere (shot.at (x, y), logo.at (x - logoArea.x, y - logoArea.y), 8))
                return false;
        return true;
    };

    // Lights 7 to 12 dark before the notes, so that what lights them is the notes.
    ASSERT_TRUE (window.idleUntil (
        [&] {
            const Image shot = window.screenshot();
            for (int light = 7; light <= 12; ++light)
                if (shot.empty() || ! dark (shot, light))
                    return false;
            return true;
        },
        waitTimeoutMs));

    const double sixteenth = sampleRate * 60.0 / 120.0 / 4.0;
    const double early = 0.010 * sampleRate;
    const auto firstStep = (long long) std::ceil ((double) (host.audio->getPosition() + 22050) / sixteenth);
    std::vector<vsthost::MidiEvent> notes;
    for (int k = 0; k < 3; ++k)
        notes.push_back (vsthost::MidiEvent::make ((int) std::llround ((double) (firstStep + k) * sixteenth - early), 0x90, 60 + k, 70));
    const long long lastNote = notes.back().time;
    host.audio->sendAt (notes);

    ASSERT_TRUE (window.idleUntil ([&] { return host.audio->getPosition() > lastNote + 2048; }, waitTimeoutMs));

    // A screenshot with the three lights lit: the first goes dark about
    // 250 ms after the last lights up, so screenshots are taken until one
    // shows them together. The late lights must be dark in it, ink and all:
    // a glow or flash of every idle light (which would light 7 to 9 too)
    // does not count.
    Image shot;
    const auto litTogether = [&] {
        shot = window.screenshot();
        for (int light = 7; light <= 9; ++light)
            for (auto [x, y] : inkDots (light))
                if (! yellow (shot.at (x, y)))
                    return false;
        for (int light = 10; light <= 12; ++light)
            if (! dark (shot, light))
                return false;
        return true;
    };
    EXPECT_TRUE (window.idleUntil (litTogether, waitTimeoutMs));

    // Each of the three lights shows its dots yellow on the ink.
    for (int light = 7; light <= 9; ++light)
    {
        const auto dots = inkDots (light);
        EXPECT_GE (dots.size(), 3u) << "light " << light;
        for (auto [x, y] : dots)
            EXPECT_TRUE (yellow (shot.at (x, y))) << "light " << light << " " << editortest::describe (shot.at (x, y));
    }
    // The late lights stay dark.
    for (int light = 10; light <= 12; ++light)
        EXPECT_EQ (shot.count (0xffffaa, { lightX[light], lightY[light], 18, 18 }, 90), 0) << "light " << light;
}

// The host taking over the transport greys START and STOP and takes the tempo
// slider's thumb away; handing it back restores them.
TEST (EditorEndToEnd, aHostTransportTakingOverDisablesTheTransportControls)
{
    EditorHost host (harness::pluginPath(), false);
    ASSERT_TRUE (host.ready());
    auto& window = *host.window;
    ASSERT_TRUE (host.open());
    ASSERT_GE (window.idleUntilPainted (paintTimeoutMs), 0.0);

    const auto greyCaption = [&] (const Rect& r) { return window.screenshot().count (0x808080, r, 8) > 10; };
    const Rect tempoThumbArea { tempoSlider.x, tempoSlider.y + 18, tempoSlider.width, tempoSlider.height - 18 };
    ASSERT_TRUE (window.idleUntil ([&] { return ! greyCaption (startButton) && ! greyCaption (stopButton); }, waitTimeoutMs))
        << "START and STOP never showed enabled";
    const Image enabled = window.screenshot();

    host.plugin->updateTransport ([] (vsthost::Transport& t) { t.playing = true; });
    EXPECT_TRUE (window.idleUntil ([&] { return greyCaption (startButton) && greyCaption (stopButton); }, waitTimeoutMs));
    const Image disabled = window.screenshot();
    EXPECT_GT (editortest::differingPixels (enabled, disabled, tempoThumbArea, 8), 50); // the thumb is gone

    host.plugin->updateTransport ([] (vsthost::Transport& t) { t.playing = false; });
    EXPECT_TRUE (window.idleUntil ([&] { return ! greyCaption (startButton) && ! greyCaption (stopButton); }, waitTimeoutMs));
    EXPECT_EQ (editortest::differingPixels (enabled, window.screenshot(), tempoThumbArea, 8), 0);
}
