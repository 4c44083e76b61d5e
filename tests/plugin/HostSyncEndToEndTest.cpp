// Following a real VstTimeInfo transport through the binary interface: the
// automatic pattern lands on the host's beats and steps, sample-exact.

#include "PluginHarness.h"

#include "VorlekTypes.h"

#include <cmath>
#include <map>

using harness::control;

namespace
{
    constexpr int kick = 36, snare = 38, closedHat = 42, openHat = 46;

    struct Hit
    {
        long long time;
        int note, velocity;
    };

    // A host that plays its transport block by block, and records where each
    // block started in samples and in quarter notes.
    struct PlayingHost
    {
        std::unique_ptr<vsthost::Plugin> plugin;
        std::vector<Hit> hits;
        std::map<long long, std::pair<double, double>> blocks; // start -> (ppq, tempo)
        long long position = 0;
        double rate;
        int blockSize;

        PlayingHost (double sampleRate, int block) : rate (sampleRate), blockSize (block)
        {
            plugin = harness::loadControlled (sampleRate, block);
            if (plugin == nullptr)
                return;
            control (*plugin, TestControl::setKitMode, -1.0f);
            control (*plugin, TestControl::setAutoKick, 1.0f);
            control (*plugin, TestControl::setAutoSnare, 1.0f);
            plugin->transport.playing = true;
            plugin->transport.tempo = 120.0;
            plugin->transport.ppq = 0.0;
        }

        // Plays `samples` from the current transport, changing its tempo
        // before each block when `tempoAt` is given.
        template <typename TempoAt>
        void play (long long samples, TempoAt tempoAt)
        {
            std::vector<float> l, r;
            std::vector<vsthost::MidiEvent> out;
            for (long long done = 0; done < samples;)
            {
                const int n = (int) std::min<long long> (blockSize, samples - done);
                plugin->transport.tempo = tempoAt (plugin->transport.ppq);
                blocks[position] = { plugin->transport.ppq, plugin->transport.tempo };
                plugin->transport.samplePosition = (double) position;
                plugin->process (n, l, r);
                for (const auto& e : plugin->takeReceived())
                {
                    EXPECT_GE (e.time, 0);
                    EXPECT_LT (e.time, n);
                    hits.push_back ({ position + e.time, e.bytes[1], e.bytes[2] });
                }
                plugin->transport.ppq += n / rate * plugin->transport.tempo / 60.0;
                position += n;
                done += n;
            }
        }

        void play (long long samples)
        {
            play (samples, [this] (double) { return plugin->transport.tempo; });
        }

        // The host's position in quarter notes at an absolute sample time.
        double ppqAt (long long time) const
        {
            auto it = blocks.upper_bound (time);
            --it;
            const auto [ppq, tempo] = it->second;
            return ppq + (double) (time - it->first) / rate * tempo / 60.0;
        }

        std::vector<Hit> hitsOf (int note) const
        {
            std::vector<Hit> r;
            for (const auto& h : hits)
                if (h.note == note)
                    r.push_back (h);
            return r;
        }
    };

    // The automatic pattern at resolution 2 with no player notes, from a
    // take-over on a downbeat: hi-hat on every eighth (104 on the beat, 65
    // between), kick on beats 1 and 3, snare on 2 and 4, the open hi-hat on
    // the last eighth of bars 1, 3, 5 and 7 (at the base velocity).
    std::vector<Hit> expectedPattern (int bars, double samplesPerEighth, long long offset = 0)
    {
        std::vector<Hit> hits;
        for (int bar = 0; bar < bars; ++bar)
        {
            for (int eighth = 0; eighth < 8; ++eighth)
            {
                const long long t = offset + (long long) std::floor ((bar * 8 + eighth) * samplesPerEighth);
                if (eighth == 0 || eighth == 4)
                    hits.push_back ({ t, kick, 104 });
                if (eighth == 2 || eighth == 6)
                    hits.push_back ({ t, snare, 104 });
                const bool open = eighth == 7 && bar % 2 == 1;
                hits.push_back ({ t, open ? openHat : closedHat, (eighth % 2 == 0 || open) ? 104 : 65 });
            }
        }
        return hits;
    }

    std::string describe (const std::vector<Hit>& hits)
    {
        std::string s;
        for (const auto& h : hits)
            s += std::to_string (h.time) + ":" + std::to_string (h.note) + "/" + std::to_string (h.velocity) + " ";
        return s;
    }

    void expectHits (const std::vector<Hit>& actual, const std::vector<Hit>& expected, const std::string& what)
    {
        ASSERT_EQ (actual.size(), expected.size()) << what << "\nactual:   " << describe (actual) << "\nexpected: " << describe (expected);
        for (size_t i = 0; i < expected.size(); ++i)
        {
            EXPECT_EQ (actual[i].note, expected[i].note) << what << " hit " << i;
            EXPECT_EQ (actual[i].velocity, expected[i].velocity) << what << " hit " << i;
            EXPECT_LE (std::llabs (actual[i].time - expected[i].time), 1) << what << " hit " << i << " at " << actual[i].time;
        }
    }

    // Hits sorted by time, and by note at equal times, for comparison.
    std::vector<Hit> sorted (std::vector<Hit> hits)
    {
        std::stable_sort (hits.begin(), hits.end(), [] (const Hit& a, const Hit& b) { return a.time != b.time ? a.time < b.time : a.note < b.note; });
        return hits;
    }
} // namespace

TEST (HostSyncEndToEnd, eightBarsFromTheStartFollowTheHostsBeats)
{
    struct Case
    {
        double rate;
        int block;
    };
    const Case cases[] = { { 44100.0, 512 }, { 48000.0, 512 }, { 96000.0, 512 }, { 44100.0, 64 }, { 44100.0, 1024 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string ((int) c.rate) + " Hz, block " + std::to_string (c.block));
        PlayingHost host (c.rate, c.block);
        ASSERT_NE (host.plugin, nullptr);
        const double eighth = c.rate * 60.0 / 120.0 / 2.0;
        // Eight bars, stopping half an eighth before the ninth downbeat (whose
        // hits may fall a truncated sample early).
        host.play ((long long) ((8 * 8 - 0.5) * eighth));
        expectHits (sorted (host.hits), sorted (expectedPattern (8, eighth)), std::to_string ((int) c.rate) + " Hz, block " + std::to_string (c.block));
        EXPECT_EQ (control (*host.plugin, TestControl::isHostSynced), 1);
    }
}

TEST (HostSyncEndToEnd, startingMidBarPlacesTheGridOnTheHostsPosition)
{
    PlayingHost host (44100.0, 512);
    ASSERT_NE (host.plugin, nullptr);
    host.plugin->transport.ppq = 5.3;
    host.play (44100 * 4);

    const auto hats = host.hitsOf (closedHat);
    ASSERT_FALSE (hats.empty());
    // The first grid point after ppq 5.3 is the eighth at 5.5, 4410 samples in.
    EXPECT_EQ (hats.front().time, 4410);
    EXPECT_EQ (hats.front().velocity, 65);

    for (const auto& h : host.hits)
    {
        const double ppq = host.ppqAt (h.time);
        const double eighths = ppq * 2.0;
        EXPECT_NEAR (eighths, std::round (eighths), 2.0 / 11025.0) << "note " << h.note << " at " << h.time;
        const int beatInBar = (int) (std::llround (eighths) / 2) % 4;
        if (h.note == kick)
        {
            EXPECT_TRUE (beatInBar == 0 || beatInBar == 2) << ppq;
        }
        if (h.note == snare)
        {
            EXPECT_TRUE (beatInBar == 1 || beatInBar == 3) << ppq;
        }
    }
}

TEST (HostSyncEndToEnd, aTempoRampKeepsEveryHiHatOnTheHostsSteps)
{
    PlayingHost host (44100.0, 512);
    ASSERT_NE (host.plugin, nullptr);
    host.play (44100 * 12, [] (double ppq) { return 100.0 + std::min (ppq, 32.0) * 1.25; });

    const auto hats = host.hitsOf (closedHat);
    ASSERT_GT (hats.size(), 40u);
    for (const auto& h : hats)
    {
        // Each tempo change rescales the time left to the next grid point,
        // truncated: at most a sample per block since the point was placed.
        const double ppq = host.ppqAt (h.time);
        const double eighths = ppq * 2.0;
        const double samplesPerEighth = 44100.0 * 60.0 / (100.0 + std::min (ppq, 32.0) * 1.25) / 2.0;
        const double errorInSamples = std::abs (eighths - std::round (eighths)) * samplesPerEighth;
        EXPECT_LE (errorInSamples, samplesPerEighth / 512.0 + 2.0) << h.time;
    }

    // Every eighth of the song has its hi-hat (closed or open).
    const auto open = host.hitsOf (openHat);
    const double lastEighth = std::floor (host.ppqAt (host.position - 1) * 2.0);
    EXPECT_EQ ((double) (hats.size() + open.size()), lastEighth + 1.0);
}

TEST (HostSyncEndToEnd, aLoopBackPlacesTheGridAgain)
{
    PlayingHost host (44100.0, 512);
    ASSERT_NE (host.plugin, nullptr);
    const double eighth = 11025.0;
    host.play ((long long) (4 * 8 * eighth) + 300); // a little into bar 4

    const long long loopStart = host.position;
    host.hits.clear();
    host.plugin->transport.ppq = 0.0;
    host.play ((long long) ((2 * 8 - 0.5) * eighth));

    // The pattern starts again from the downbeat at the loop's first sample.
    expectHits (sorted (host.hits), sorted (expectedPattern (2, eighth, loopStart)), "after the loop");
}

TEST (HostSyncEndToEnd, stoppingTheTransportSilencesTheDrumsAtOnce)
{
    PlayingHost host (44100.0, 512);
    ASSERT_NE (host.plugin, nullptr);
    host.play (44100 * 2);
    ASSERT_FALSE (host.hits.empty());

    host.hits.clear();
    host.plugin->transport.playing = false;
    host.play (44100);
    EXPECT_TRUE (host.hits.empty());
    EXPECT_EQ (control (*host.plugin, TestControl::isHostSynced), 0);
    EXPECT_EQ (control (*host.plugin, TestControl::isRunning), 0);
}
