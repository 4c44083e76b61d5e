// The internal kit through the built plug-in: the audio is the kit's samples
// at the scheduler's times and velocities, scaled by the volume, and kept
// when the kit folder is chosen with no folder to load.
//
// The same performance runs twice: in MIDI-output mode, whose note-ons tell
// the time, piece and velocity of every hit, and with the internal kit. The
// audio must then be the sum of the kit's samples placed at those hits.

#include "../common/NoDisplay.h"
#include "PluginHarness.h"

#include "VorlekTypes.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

using harness::control;

namespace
{
    constexpr int drumMapNotes[DrumPiece::count] = { 38, 36, 42, 46, 51, 49, 50, 45, 43, 41 };
    const char* const kitFiles[DrumPiece::count] = { "Snare", "Kick", "CHH", "OHH", "ride", "crash", "crash2", "hTom", "mTom", "lTom" };

    struct Sample
    {
        std::vector<float> left, right;
    };

    // The kit's files as the plug-in reads them: 16-bit stereo, value / 32768.
    Sample readKitSample (int piece)
    {
        std::ifstream file (std::string (VORLEK_KIT_DIR) + "/" + kitFiles[piece] + ".wav", std::ios::binary);
        const std::vector<unsigned char> bytes ((std::istreambuf_iterator<char> (file)), std::istreambuf_iterator<char>());
        Sample s;
        for (size_t i = 44; i + 3 < bytes.size(); i += 4)
        {
            s.left.push_back ((float) (std::int16_t) (bytes[i] | (bytes[i + 1] << 8)) / 32768.0f);
            s.right.push_back ((float) (std::int16_t) (bytes[i + 2] | (bytes[i + 3] << 8)) / 32768.0f);
        }
        return s;
    }

    struct Hit
    {
        long long time;
        int piece, velocity;
    };

    // A chunk of the volume record alone; the other settings keep their values.
    std::vector<std::uint8_t> volumeChunk (float volume)
    {
        std::uint32_t bits;
        std::memcpy (&bits, &volume, 4);
        return { 'V', 'O', 'L', 'U', (std::uint8_t) bits, (std::uint8_t) (bits >> 8), (std::uint8_t) (bits >> 16), (std::uint8_t) (bits >> 24) };
    }

    std::unique_ptr<vsthost::Plugin> start (int kitMode, int resolution, double tempo, bool autoDrums, float volume = 1.0f)
    {
        auto plugin = harness::loadControlled (44100.0, 512);
        if (plugin == nullptr)
            return nullptr;
        if (volume != 1.0f)
            plugin->setChunk (volumeChunk (volume));
        control (*plugin, TestControl::setKitMode, (float) kitMode);
        control (*plugin, TestControl::setTempo, (float) tempo);
        control (*plugin, TestControl::setResolution, (float) resolution);
        control (*plugin, TestControl::setAutoKick, autoDrums ? 1.0f : 0.0f);
        control (*plugin, TestControl::setAutoSnare, autoDrums ? 1.0f : 0.0f);
        control (*plugin, TestControl::start);
        return plugin;
    }

    // The hits of a performance, read from the MIDI-output mode's note-ons.
    std::vector<Hit> hitsOf (int resolution, double tempo, bool autoDrums, long long length, const std::vector<vsthost::MidiEvent>& input)
    {
        auto plugin = start (KitMode::midiOutput, resolution, tempo, autoDrums);
        std::vector<Hit> hits;
        if (plugin == nullptr)
            return hits;
        vsthost::Session session (*plugin);
        for (const auto& e : session.run (length, input).midi)
        {
            const auto* note = std::find (std::begin (drumMapNotes), std::end (drumMapNotes), (int) e.bytes[1]);
            EXPECT_NE (note, std::end (drumMapNotes));
            if (note != std::end (drumMapNotes))
                hits.push_back ({ e.time, (int) (note - drumMapNotes), (int) e.bytes[2] });
        }
        return hits;
    }

    // What the sampler mix makes of those hits: one voice per piece, playing
    // samples 1 .. length - 1 from the hit's time on, at gain velocity / 127.
    // The mix runs once per block after every hit of the block, so a new hit
    // of a piece silences its previous one from the start of that block.
    Sample expectedAudio (const std::vector<Hit>& hits, long long length, int blockSize = 512)
    {
        Sample kit[DrumPiece::count];
        for (int p = 0; p < DrumPiece::count; ++p)
            kit[p] = readKitSample (p);

        Sample out { std::vector<float> ((size_t) length), std::vector<float> ((size_t) length) };
        for (size_t h = 0; h < hits.size(); ++h)
        {
            const auto& hit = hits[h];
            long long until = length;
            for (size_t later = h + 1; later < hits.size(); ++later)
                if (hits[later].piece == hit.piece && hits[later].time > hit.time)
                {
                    until = hits[later].time / blockSize * blockSize;
                    break;
                }

            const auto& s = kit[hit.piece];
            const double gain = (double) ((float) hit.velocity / 127.0f);
            for (long long k = 1; k < (long long) s.left.size() && hit.time + k < std::min (until, length); ++k)
            {
                out.left[(size_t) (hit.time + k)] += (float) (s.left[(size_t) k] * gain);
                out.right[(size_t) (hit.time + k)] += (float) (s.right[(size_t) k] * gain);
            }
        }
        return out;
    }
} // namespace

// Two bars of the automatic part (hi-hats, kick, snare, an open hi-hat) and a
// few answered notes, in blocks of 512.
TEST (KitEndToEnd, internalKitPlaysEveryHitAtItsSampleTime)
{
    const long long length = 44100 * 4 + 3000;
    const std::vector<vsthost::MidiEvent> input = {
        vsthost::MidiEvent::make (30000, 0x90, 60, 100),
        vsthost::MidiEvent::make (71000, 0x90, 62, 80),
        vsthost::MidiEvent::make (120000, 0x90, 64, 127),
    };

    const auto hits = hitsOf (2, 120.0, true, length, input);
    ASSERT_GE (hits.size(), 20u);
    const auto expected = expectedAudio (hits, length);

    auto plugin = start (KitMode::internalKit, 2, 120.0, true);
    ASSERT_NE (plugin, nullptr);
    vsthost::Session session (*plugin);
    const auto r = session.run (length, input);
    ASSERT_EQ ((long long) r.left.size(), length);
    EXPECT_TRUE (r.midi.empty());

    for (long long i = 0; i < length; ++i)
    {
        ASSERT_TRUE (std::isfinite (r.left[(size_t) i]) && std::isfinite (r.right[(size_t) i])) << i;
        ASSERT_NEAR (r.left[(size_t) i], expected.left[(size_t) i], 1.0e-5f) << "sample " << i;
        ASSERT_NEAR (r.right[(size_t) i], expected.right[(size_t) i], 1.0e-5f) << "sample " << i;
    }

    // Each hit is heard from the sample after its time: silence up to the first one.
    const long long first = hits.front().time;
    for (long long i = 0; i <= first; ++i)
        ASSERT_EQ (r.left[(size_t) i], 0.0f) << i;
}

// One hi-hat alone (a step of two seconds, no automatic kick or snare): it
// starts one sample after the hit, and stays finite and below full scale.
TEST (KitEndToEnd, singleHitIsCleanAndBelowFullScale)
{
    const long long length = 44100;
    const auto hits = hitsOf (1, 30.0, false, length, {});
    ASSERT_EQ (hits.size(), 1u);
    EXPECT_EQ (hits[0].piece, DrumPiece::closedHiHat);

    auto plugin = start (KitMode::internalKit, 1, 30.0, false);
    ASSERT_NE (plugin, nullptr);
    vsthost::Session session (*plugin);
    const auto r = session.run (length);

    const auto expected = expectedAudio (hits, length);
    float peak = 0.0f;
    long long firstSound = -1;
    for (long long i = 0; i < length; ++i)
    {
        ASSERT_TRUE (std::isfinite (r.left[(size_t) i]) && std::isfinite (r.right[(size_t) i]));
        ASSERT_NEAR (r.left[(size_t) i], expected.left[(size_t) i], 1.0e-6f) << i;
        peak = std::max ({ peak, std::abs (r.left[(size_t) i]), std::abs (r.right[(size_t) i]) });
        if (firstSound < 0 && (r.left[(size_t) i] != 0.0f || r.right[(size_t) i] != 0.0f))
            firstSound = i;
    }
    EXPECT_EQ (firstSound, hits[0].time + 1);
    EXPECT_GT (peak, 0.13f);
    EXPECT_LT (peak, 1.0f);
}

// The volume restored from a chunk scales every hit of the kit.
TEST (KitEndToEnd, restoredVolumeScalesTheKit)
{
    const long long length = 44100 * 2;
    const std::vector<vsthost::MidiEvent> input = { vsthost::MidiEvent::make (30000, 0x90, 60, 127) };
    const auto hits = hitsOf (2, 120.0, true, length, input);
    ASSERT_GE (hits.size(), 10u);
    const auto full = expectedAudio (hits, length);

    for (const float volume : { 0.5f, 0.25f })
    {
        auto plugin = start (KitMode::internalKit, 2, 120.0, true, volume);
        ASSERT_NE (plugin, nullptr);
        vsthost::Session session (*plugin);
        const auto r = session.run (length, input);
        ASSERT_EQ ((long long) r.left.size(), length);

        float peak = 0.0f;
        for (long long i = 0; i < length; ++i)
        {
            ASSERT_NEAR (r.left[(size_t) i], full.left[(size_t) i] * volume, 1.0e-5f) << "volume " << volume << " sample " << i;
            ASSERT_NEAR (r.right[(size_t) i], full.right[(size_t) i] * volume, 1.0e-5f) << "volume " << volume << " sample " << i;
            peak = std::max (peak, std::abs (r.left[(size_t) i]));
        }
        EXPECT_GT (peak, 0.05f) << volume;
    }
}

// Kit-folder mode with no folder chosen and no display: preparing asks for a
// folder on the message thread, nobody can answer, which is a cancel, and
// the kit that was loaded plays on once the grid runs. The message thread is
// held while the plug-in prepares, so that the request is seen pending, and
// then run until it has answered.
TEST (KitEndToEnd, kitFolderModeWithoutAFolderOrADisplayKeepsTheKit)
{
#if defined(_WIN32)
    GTEST_SKIP() << "the native folder dialog would open";
#else
    // The program's main hides any display; started otherwise, the folder
    // dialog could open.
    if (! testsupport::isDisplayHidden())
        GTEST_SKIP() << "a display may be available: the folder dialog would open";

    const long long length = 44100 * 2;
    const auto hits = hitsOf (2, 120.0, true, length, {});
    ASSERT_GE (hits.size(), 10u);
    const auto expected = expectedAudio (hits, length);

    auto plugin = harness::loadControlled (44100.0, 512); // prepared with the internal kit
    ASSERT_NE (plugin, nullptr);
    control (*plugin, TestControl::useNativeKitFolderDialog);
    control (*plugin, TestControl::setKitMode, (float) KitMode::kitFolder);
    vsthost::Session session (*plugin);

    // After a cancel the next preparation asks again.
    for (int round = 0; round < 2; ++round)
    {
        ASSERT_EQ (control (*plugin, TestControl::holdMessageThread), 1);
        plugin->suspend();
        plugin->resume();
        const bool asked = control (*plugin, TestControl::isKitFolderDialogOpen) == 1;
        const auto whileAsking = session.run (512 * 20); // the plug-in goes on meanwhile
        control (*plugin, TestControl::releaseMessageThread);

        EXPECT_TRUE (asked) << "round " << round;
        EXPECT_TRUE (harness::allSilent (whileAsking)) << "round " << round;
        ASSERT_EQ (control (*plugin, TestControl::syncMessageThread), 1) << "round " << round;
        EXPECT_EQ (control (*plugin, TestControl::isKitFolderDialogOpen), 0) << "answered, round " << round;
    }

    control (*plugin, TestControl::setTempo, 120.0f);
    control (*plugin, TestControl::setResolution, 2.0f);
    control (*plugin, TestControl::setAutoKick, 1.0f);
    control (*plugin, TestControl::setAutoSnare, 1.0f);
    control (*plugin, TestControl::start);
    const auto r = session.run (length);
    ASSERT_EQ ((long long) r.left.size(), length);
    EXPECT_TRUE (r.midi.empty());
    for (long long i = 0; i < length; ++i)
    {
        ASSERT_NEAR (r.left[(size_t) i], expected.left[(size_t) i], 1.0e-5f) << "sample " << i;
        ASSERT_NEAR (r.right[(size_t) i], expected.right[(size_t) i], 1.0e-5f) << "sample " << i;
    }
#endif
}
