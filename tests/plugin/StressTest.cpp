// A randomised run through the VST 2 binary interface, the way careless and
// hostile hosts behave: thousands of blocks of random sizes; sample-rate
// changes with suspend and resume (8 kHz to 384 kHz, now and then 0 Hz or
// 1 MHz); garbage, running-status and system exclusive MIDI, note-ons with
// velocity 0; a transport that starts, stops, jumps back, changes metre and
// reports impossible tempos and positions; the editor's controls; and random
// chunks in between. Every block must return, with finite samples and only
// drum note-ons inside the block.
//
// Seeded and reproducible: a failure names its seed and block.
//   VORLEK_STRESS_SEED=N     run only seed N
//   VORLEK_STRESS_BLOCKS=N   blocks per seed (default 4000, 800 under the sanitizers)

#include "../../tools/common/SplitMix64.h"
#include "PluginHarness.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
#include <mutex>
#include <sstream>
#include <thread>

using harness::control;

#if defined(__SANITIZE_ADDRESS__)
    // One compiler defines __SANITIZE_ADDRESS__ and another reports the sanitizer through
    // __has_feature, so both are checked. The macro only lowers the default block count.
    #define VORLEK_STRESS_SANITIZED 1
#elif defined(__has_feature)
    #if __has_feature(address_sanitizer)
        #define VORLEK_STRESS_SANITIZED 1
    #endif
#endif

namespace
{
    // The largest block ever processed. It is also the block size announced at load and at every
    // rate change, so no block exceeds what the plug-in was told.
    constexpr int maxBlockSize = 8192;

    // Blocks per seed: fewer in the sanitizer build, which runs unoptimised
    // and checks every access.
#if defined(VORLEK_STRESS_SANITIZED)
    constexpr long defaultBlocks = 800;
#else
    constexpr long defaultBlocks = 4000;
#endif
    // Non-finite host values, picked into the transport's tempo and position by changeTransport.
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();

    // Reads the variable with strtoull in base 0, so decimal, 0x hex and leading-zero octal are
    // all accepted. An unset or empty variable gives the fallback, and text that is not a number
    // reads as 0.
    std::uint64_t environmentNumber (const char* name, std::uint64_t fallback)
    {
        if (const char* value = std::getenv (name))
            if (*value != 0)
                return std::strtoull (value, nullptr, 0);
        return fallback;
    }

    // The same sequence on every platform and standard library.
    class Random : public SplitMix64
    {
    public:
        using SplitMix64::SplitMix64;

        // Both bounds are included. The span is computed in long long, so ranges like
        // between(-100000, 0) cannot overflow int. For example, between(-2, 12) has 15 outcomes.
        int between (int low, int high) // inclusive
        {
            return low + (int) (next() % (std::uint64_t) ((long long) high - low + 1));
        }

        // Scales the generator's unit value into the range. chance(p) is true when such a value
        // from 0 to 1 falls below p.
        double real (double low, double high) { return low + (high - low) * unit(); }
        bool chance (double p) { return real (0.0, 1.0) < p; }
        // The low eight bits of the next draw.
        std::uint8_t byte() { return (std::uint8_t) next(); }

        // Picks an element by the next draw modulo the array size. The size comes from the array's
        // type, so the index always stays inside it.
        template <typename T, size_t N>
        T pick (const T (&values)[N])
        {
            return values[next() % N];
        }
    };

    // Aborts the run, naming where it stood, when one step (a block, a
    // resume, a chunk) does not come back: a hang would otherwise only show
    // as the test runner's timeout.
    class Watchdog
    {
    public:
        // The thread is the last member, so the limit, mutex, flags and first lastStep it reads
        // are all constructed before it starts.
        explicit Watchdog (std::chrono::seconds limitPerStep) : limit (limitPerStep), thread ([this] { watch(); }) {}

        // stopping is set under the lock before the notify, so watch() either sees it at its next
        // check or is woken from its wait. join then waits for the thread to end.
        ~Watchdog()
        {
            {
                const std::lock_guard<std::mutex> lock (mutex);
                stopping = true;
            }
            wake.notify_all();
            thread.join();
        }

        // Called before each call into the plug-in that might not return. It restarts the clock,
        // so the limit applies to each step alone, and records what to name if that step hangs.
        void step (std::uint64_t seed, long block, const char* what)
        {
            const std::lock_guard<std::mutex> lock (mutex);
            currentSeed = seed;
            currentBlock = block;
            currentWhat = what;
            lastStep = std::chrono::steady_clock::now();
        }

    private:
        // Wakes at least every 200 ms and compares the time since the last step with the limit. It
        // holds the lock, so seed, block and description are read as one set. abort ends the whole
        // process, so the message is flushed first.
        void watch()
        {
            std::unique_lock<std::mutex> lock (mutex);
            while (! stopping)
            {
                wake.wait_for (lock, std::chrono::milliseconds (200));
                if (! stopping && std::chrono::steady_clock::now() - lastStep > limit)
                {
                    std::fprintf (stderr, "stress: no return for %lld s: seed %llu, block %ld, %s (reproduce with VORLEK_STRESS_SEED=%llu)\n",
                                  (long long) limit.count(), (unsigned long long) currentSeed, currentBlock, currentWhat,
                                  (unsigned long long) currentSeed);
                    std::fflush (stderr);
                    std::abort();
                }
            }
        }

        std::chrono::seconds limit;
        std::mutex mutex;
        std::condition_variable wake;
        bool stopping = false;
        // What the last step() recorded. currentWhat always points at a string literal, so it
        // stays valid however long the step lasts.
        std::uint64_t currentSeed = 0;
        long currentBlock = -1;
        const char* currentWhat = "loading";
        // Set at construction, so loading the first plug-in is timed too.
        std::chrono::steady_clock::time_point lastStep = std::chrono::steady_clock::now();
        std::thread thread;
    };

    class StressRun
    {
    public:
        // The run's own generator is seeded with the run seed, so the same seed replays the same
        // host actions in the same order.
        StressRun (vsthost::Plugin& p, std::uint64_t runSeed, Watchdog& dog)
            : plugin (p), seed (runSeed), random (runSeed), watchdog (dog)
        {
        }

        // Returns false at the first broken block (after reporting it).
        bool run (long blocks)
        {
            // Before each block, a rate change, a chunk, a transport change and a control may each
            // happen, in this fixed order. On average they come every 67, 25, 12.5 and 17 blocks
            // respectively.
            for (block = 0; block < blocks; ++block)
            {
                if (random.chance (0.015))
                    changeSampleRate();
                if (random.chance (0.04))
                    changeChunk();
                if (random.chance (0.08))
                    changeTransport();
                if (random.chance (0.06))
                    useAControl();

                if (! processBlock())
                    return false;
            }
            return true;
        }

        // What the run went through, so that a run that never played is seen.
        long blocksWithSound = 0, blocksWithMidi = 0, blocksRunning = 0, blocksFollowing = 0, rateChanges = 0, chunks = 0;
        long long samples = 0;

    private:
        // lastChange names the most recent random change, which may lie several blocks back. The
        // seed and block are what replay the run up to the failure.
        std::string where() const
        {
            std::ostringstream s;
            s << "seed " << seed << ", block " << block << " (" << lastChange
              << "; reproduce with VORLEK_STRESS_SEED=" << seed << ")";
            return s.str();
        }

        void changeSampleRate()
        {
            static const double usual[] = { 8000.0, 11025.0, 22050.0, 44100.0, 48000.0, 96000.0, 192000.0, 384000.0 };
            static const double odd[] = { 0.0, 1.0, 100.0, 1.0e6 }; // rates no host should report
            // 45% of changes pick a common rate, 50% a whole number drawn evenly between 8000 and
            // 384000, and 5% one of the odd rates.
            const double choice = random.real (0.0, 1.0);
            const double rate = choice < 0.45   ? random.pick (usual)
                                : choice < 0.95 ? std::floor (random.real (8000.0, 384000.0))
                                                : random.pick (odd);

            // Suspend, set rate and block size, then resume, in a host's order. The step is
            // recorded first, so a hang in any of the four calls is named.
            watchdog.step (seed, block, "suspend, new rate, resume");
            plugin.suspend();
            plugin.setSampleRate (rate);
            plugin.setBlockSize (maxBlockSize);
            plugin.resume();
            lastChange = "sample rate " + std::to_string (rate);
            ++rateChanges;
        }

        void changeChunk()
        {
            std::vector<std::uint8_t> chunk;
            // Five kinds with equal chance. Only kind 0 ignores the current chunk.
            const int kind = random.between (0, 4);

            if (kind == 0) // random bytes
            {
                chunk.resize ((size_t) random.between (0, 300));
                for (auto& b : chunk)
                    b = random.byte();
            }
            else
            {
                chunk = plugin.getChunk();
                // A size other than 232 is reported, then padded or cut to 232, so the record
                // indices used below stay in range.
                if (chunk.size() != 232)
                {
                    ADD_FAILURE() << "the chunk is " << chunk.size() << " bytes at " << where();
                    chunk.resize (232);
                }

                if (kind == 1) // the settings' records with random or extreme values
                {
                    // As floats: NaN, infinities, the largest floats, 0, -0,
                    // the smallest denormal, 1, -1, 120, 1e9; as ints: 0, 1,
                    // -1, the extremes, 3, 4.
                    static const std::uint32_t extremes[] = { 0x7FC00000u, 0x7F800000u, 0xFF800000u, 0x7F7FFFFFu, 0xFF7FFFFFu,
                                                              0x00000000u, 0x80000000u, 0x00000001u, 0x3F800000u, 0xBF800000u,
                                                              0x42F00000u, 0x4E6E6B28u, 0xFFFFFFFFu, 0x7FFFFFFFu, 0x00000003u,
                                                              0x00000004u };
                    // Each of the 29 records changes with chance 0.3: half the time its value
                    // comes from the extremes, otherwise from four random bytes. Only bytes 4 to 7
                    // change, so the tag stays.
                    for (size_t r = 0; r < chunk.size() / 8; ++r)
                    {
                        if (! random.chance (0.3))
                            continue;
                        if (random.chance (0.5))
                        {
                            putValue (chunk, r, random.pick (extremes));
                        }
                        else
                        {
                            for (size_t k = 4; k < 8; ++k)
                                chunk[r * 8 + k] = random.byte();
                        }
                    }
                }
                else if (kind == 2) // a few flipped bytes anywhere
                {
                    // Runs 1 to 6 times. Each pass flips one bit of any byte, tags included, so a
                    // record can lose its tag.
                    for (int i = random.between (1, 6); --i >= 0;)
                    {
                        const int at = random.between (0, (int) chunk.size() - 1);
                        const int bit = random.between (0, 7);
                        chunk[(size_t) at] ^= (std::uint8_t) (1u << bit);
                    }
                }
                else if (kind == 3) // cut anywhere
                {
                    // Keeps 0 to 232 bytes, so both the empty chunk and the untouched one can
                    // occur.
                    chunk.resize ((size_t) random.between (0, (int) chunk.size()));
                }
                else // a valid chunk with usable but different settings
                {
                    const int resolutions[] = { 1, 2, 4 };
                    const float tempo = (float) random.real (30.0, 240.0);
                    std::uint32_t tempoBits;
                    std::memcpy (&tempoBits, &tempo, 4);
                    // Records 1, 2 and 5 are chosen by position: tempo as a float from 30 to 240,
                    // resolution 1, 2 or 4, and a kit mode from -3 to -1 stored as its
                    // two's-complement bits.
                    putValue (chunk, 1, tempoBits);
                    putValue (chunk, 2, (std::uint32_t) random.pick (resolutions));
                    putValue (chunk, 5, (std::uint32_t) random.between (-3, -1)); // kit mode
                }
            }

            watchdog.step (seed, block, "restoring a chunk");
            plugin.setChunk (chunk);
            lastChange = "chunk of " + std::to_string (chunk.size()) + " bytes, kind " + std::to_string (kind);
            ++chunks;
        }

        // The value of record `index`, little-endian.
        static void putValue (std::vector<std::uint8_t>& chunk, size_t index, std::uint32_t value)
        {
            for (size_t k = 0; k < 4; ++k)
                chunk[index * 8 + 4 + k] = (std::uint8_t) (value >> (8 * k));
        }

        void changeTransport()
        {
            auto& t = plugin.transport;
            static const double oddTempos[] = { 0.0, -120.0, nan, inf, 1.0e-6, 1.0e6, 3.0e9 };
            static const double oddPositions[] = { nan, -1.0, -1.0e9, -inf, inf, 1.0e12, 3.0e9 };
            // 4 is listed three times so the common metre comes up most often, while 0 and -4 are
            // impossible numerators.
            static const int numerators[] = { 4, 4, 4, 3, 6, 0, -4, 7 };

            // Ten cases with equal chance; a draw of 9 resets the whole transport.
            switch (random.between (0, 9))
            {
                case 0:
                    t.playing = ! t.playing;
                    lastChange = "transport playing toggled";
                    break;
                case 1:
                    // Moves back by up to 16 quarter notes without going below 0. A non-finite
                    // position is reset to 0, since subtracting from it would leave it non-finite.
                    t.ppq = std::isfinite (t.ppq) ? std::max (0.0, t.ppq - random.real (0.0, 16.0)) : 0.0;
                    lastChange = "transport jumps back";
                    break;
                case 2:
                    t.numerator = random.pick (numerators);
                    lastChange = "time signature " + std::to_string (t.numerator);
                    break;
                case 3:
                    t.tempo = random.real (20.0, 300.0);
                    lastChange = "host tempo";
                    break;
                case 4:
                    t.tempo = random.pick (oddTempos);
                    lastChange = "odd host tempo";
                    break;
                case 5:
                    t.ppq = random.pick (oddPositions);
                    lastChange = "odd host position";
                    break;
                case 6:
                    t.ppq = random.real (0.0, 1000.0);
                    lastChange = "transport jumps";
                    break;
                case 7:
                    t.reportsTime = ! t.reportsTime;
                    lastChange = "host reports time toggled";
                    break;
                case 8:
                    // Each validity flag is set with chance 0.7 and cleared otherwise, so the
                    // plug-in also sees tempo, position or metre marked invalid.
                    t.tempoValid = random.chance (0.7);
                    t.ppqValid = random.chance (0.7);
                    t.timeSigValid = random.chance (0.7);
                    lastChange = "transport validity flags";
                    break;
                default:
                    // Starting from a default Transport clears any odd tempo, position, metre or
                    // flag before playing at a sane tempo and position.
                    t = vsthost::Transport {};
                    t.playing = true;
                    t.tempo = random.real (40.0, 250.0);
                    t.ppq = random.real (0.0, 64.0);
                    lastChange = "transport plays from a fresh position";
                    break;
            }
        }

        void useAControl()
        {
            static const int kitModes[] = { -1, -2, -3, -3, -4, 0, 5 };
            static const int resolutions[] = { 1, 2, 4 };

            watchdog.step (seed, block, "a control");
            // START three times as often as STOP, so that the grid mostly runs.
            // Each random draw is its own statement: the order in which a
            // call's arguments are evaluated differs between compilers.
            const int which = random.between (-2, 12);
            // All five draws are made whichever case follows, so every control consumes the same
            // number of draws and later draws do not depend on the choice.
            const bool either = random.chance (0.5);
            const double value = random.real (0.0, 1.0);
            const int level = random.between (0, 127);
            const int piece = random.between (0, 9);

            switch (which)
            {
                case -2:
                case -1:
                case 0:
                    control (plugin, TestControl::start);
                    lastChange = "START";
                    break;
                case 1:
                    control (plugin, TestControl::stop);
                    lastChange = "STOP";
                    break;
                case 2:
                    // piece runs 0 to 9 over seven modes, so piece % 7 picks indices 0 to 2 twice
                    // as often. For example, piece 8 gives index 1, mode -2.
                    control (plugin, TestControl::setKitMode, (float) kitModes[piece % std::size (kitModes)]);
                    lastChange = "kit mode";
                    break;
                case 3:
                    control (plugin, TestControl::setResolution, (float) resolutions[piece % 3]);
                    lastChange = "resolution";
                    break;
                case 4:
                    control (plugin, TestControl::setPendingResolution, (float) resolutions[piece % 3]);
                    lastChange = "pending resolution";
                    break;
                case 5:
                    // value from 0 to 1 maps to a tempo from 30 to 240.
                    control (plugin, TestControl::setTempo, (float) (30.0 + 210.0 * value));
                    lastChange = "tempo";
                    break;
                case 6:
                    control (plugin, TestControl::setVolume, (float) value);
                    lastChange = "volume";
                    break;
                case 7:
                    control (plugin, TestControl::setAutoKick, either ? 1.0f : 0.0f);
                    lastChange = "auto kick";
                    break;
                case 8:
                    control (plugin, TestControl::setAutoSnare, either ? 1.0f : 0.0f);
                    lastChange = "auto snare";
                    break;
                case 9:
                    control (plugin, either ? TestControl::setVelocitySensitivity : TestControl::setDynamicSensitivity, (float) value);
                    lastChange = "sensitivity";
                    break;
                case 10:
                    // either chooses the click or the enable control; both get 0 or 1, split at
                    // value 0.5.
                    control (plugin, either ? TestControl::bassSwitchClick : TestControl::setBassEnabled, value < 0.5 ? 0.0f : 1.0f);
                    lastChange = "bass switch";
                    break;
                default:
                    // Draws 11 and 12 land here. level is the velocity and piece goes in the
                    // pointer argument.
                    control (plugin, TestControl::audition, (float) level, piece);
                    lastChange = "audition";
                    break;
            }
        }

        void addMidi (int n, std::vector<std::vector<std::uint8_t>>& messages, std::vector<int>& times)
        {
            // About one call in twenty gets a burst of 50 to 400 messages; the rest get 0 to 6.
            const int count = random.chance (0.05) ? random.between (50, 400) : random.between (0, 6);
            for (int i = 0; i < count; ++i)
            {
                int time = random.between (0, n - 1);
                // With chance 0.01 the time moves outside the block: up to 100000 samples before
                // it, or up to 100000 past its end.
                if (random.chance (0.01)) // a host that stamps events outside the block
                    time = random.chance (0.5) ? -random.between (1, 100000) : n + random.between (0, 100000);

                std::vector<std::uint8_t> m;
                const int channel = random.between (0, 15);
                // Eight kinds with equal chance. Cases 0 and 1 share the note-on with velocity 1
                // or more, so those make up a quarter of the messages.
                switch (random.between (0, 7))
                {
                    case 0:
                    case 1: m = { (std::uint8_t) (0x90 | channel), (std::uint8_t) random.between (0, 127), (std::uint8_t) random.between (1, 127) }; break;
                    // A note-on with velocity 0.
                    case 2: m = { (std::uint8_t) (0x90 | channel), (std::uint8_t) random.between (0, 127), 0 }; break;
                    case 3: m = { (std::uint8_t) (0x80 | channel), (std::uint8_t) random.between (0, 127), (std::uint8_t) random.between (0, 127) }; break;
                    case 4: // sustain pedal, all notes off, any controller
                    {
                        // 64 appears twice, so the sustain pedal is the most frequent controller.
                        static const int controllers[] = { 64, 64, 123, 120, 7, 1 };
                        m = { (std::uint8_t) (0xB0 | channel), (std::uint8_t) random.pick (controllers), (std::uint8_t) random.between (0, 127) };
                        break;
                    }
                    case 5: // running status: data bytes without a status byte
                        m = { (std::uint8_t) random.between (0, 127), (std::uint8_t) random.between (0, 127), (std::uint8_t) random.between (0, 127) };
                        break;
                    case 6: // any three bytes
                        m = { random.byte(), random.byte(), random.byte() };
                        break;
                    default: // system exclusive, ended or not
                    {
                        m.push_back (0xF0);
                        for (int k = random.between (0, 40); --k >= 0;)
                            m.push_back (random.chance (0.1) ? random.byte() : (std::uint8_t) random.between (0, 127));
                        if (random.chance (0.7))
                            m.push_back (0xF7);
                        break;
                    }
                }
                messages.push_back (std::move (m));
                times.push_back (time);
            }
        }

        bool processBlock()
        {
            // Mostly short blocks, now and then up to the largest.
            const int n = std::clamp ((int) std::exp (random.real (0.0, std::log ((double) maxBlockSize + 1.0))), 1, maxBlockSize);

            std::vector<std::vector<std::uint8_t>> messages;
            std::vector<int> times;
            addMidi (n, messages, times);

            watchdog.step (seed, block, "processing a block");
            // The host sample position is the sum of all block sizes so far, unaffected by rate
            // changes and transport jumps.
            plugin.transport.samplePosition = (double) position;
            // Events are queued before process so they belong to this block, with their drawn
            // times even when those lie outside it.
            if (! messages.empty())
                plugin.sendRawEvents (messages, times);
            plugin.process (n, left, right);
            // The MIDI the plug-in sent during this block.
            const auto sent = plugin.takeReceived();

            for (int i = 0; i < n; ++i)
            {
                // A NaN or infinite sample in either channel ends the run at once, naming the seed
                // and block that replay it.
                if (! std::isfinite (left[(size_t) i]) || ! std::isfinite (right[(size_t) i]))
                {
                    ADD_FAILURE() << "sample " << i << " of " << n << " is " << left[(size_t) i] << ", " << right[(size_t) i]
                                  << " at " << where();
                    return false;
                }
            }

            for (const auto& e : sent)
            {
                // Every outgoing event must be status 0x99 with both data bytes below 128 and a
                // time from 0 to n - 1.
                if (e.time < 0 || e.time >= n || e.bytes[0] != 0x99 || e.bytes[1] > 127 || e.bytes[2] > 127)
                {
                    ADD_FAILURE() << "outgoing event " << std::hex << (int) e.bytes[0] << ' ' << (int) e.bytes[1] << ' ' << (int) e.bytes[2]
                                  << std::dec << " at " << e.time << " in a block of " << n << " at " << where();
                    return false;
                }
            }

            bool sounding = false;
            for (int i = 0; i < n && ! sounding; ++i)
                sounding = left[(size_t) i] != 0.0f || right[(size_t) i] != 0.0f;
            blocksWithSound += sounding ? 1 : 0;
            // Counts a block when isRunning or isHostSynced answers non-zero; blocksFollowing
            // counts only the second.
            blocksRunning += (control (plugin, TestControl::isRunning) != 0 || control (plugin, TestControl::isHostSynced) != 0) ? 1 : 0;
            blocksFollowing += control (plugin, TestControl::isHostSynced) != 0 ? 1 : 0;
            blocksWithMidi += sent.empty() ? 0 : 1;
            samples += n;

            position += n;
            auto& t = plugin.transport;
            // Advances the position like a playing transport, by n / rate * tempo / 60 quarter
            // notes. For example, 512 samples at 44100 Hz and 120 BPM is about 0.0232. A
            // non-finite position or tempo is left as it is.
            if (t.playing && std::isfinite (t.ppq) && std::isfinite (t.tempo))
                t.ppq += n / plugin.sampleRate * t.tempo / 60.0;
            return true;
        }

        vsthost::Plugin& plugin;
        std::uint64_t seed;
        Random random;
        Watchdog& watchdog;
        // The loop counter of run(), kept as a member so where() and the watchdog name the current
        // block.
        long block = 0;
        // Samples processed so far in this run, sent as the host's sample position.
        long long position = 0;
        std::string lastChange = "start";
        std::vector<float> left, right;
    };
} // namespace

TEST (PluginStress, randomHostBehaviourNeverBreaksABlock)
{
    // A seed of 0, which an unset variable also gives, runs the fixed seeds 1, 2 and 3.
    const std::uint64_t chosenSeed = environmentNumber ("VORLEK_STRESS_SEED", 0);
    const long blocks = (long) environmentNumber ("VORLEK_STRESS_BLOCKS", (std::uint64_t) defaultBlocks);
    const std::vector<std::uint64_t> seeds = chosenSeed != 0 ? std::vector<std::uint64_t> { chosenSeed }
                                                             : std::vector<std::uint64_t> { 1, 2, 3 };

    // One watchdog for all seeds; 60 s without a new step aborts the process.
    Watchdog watchdog (std::chrono::seconds (60));

    for (const auto seed : seeds)
    {
        // A separate generator derived from the seed picks the starting rate, so the run's own
        // sequence is not shifted by that draw.
        Random setup (seed ^ 0xA5A5A5A5ull);
        auto plugin = harness::loadControlled (setup.chance (0.5) ? 44100.0 : 48000.0, maxBlockSize);
        ASSERT_NE (plugin, nullptr);

        StressRun run (*plugin, seed, watchdog);
        // The broken block has already been reported, and the remaining seeds are skipped.
        if (! run.run (blocks))
            return;

        std::printf ("seed %llu: %ld blocks, %lld samples; grid running after %ld, following the host after %ld; %ld with sound, %ld with drum MIDI; %ld rate changes, %ld chunks\n",
                     (unsigned long long) seed, blocks, run.samples, run.blocksRunning, run.blocksFollowing, run.blocksWithSound, run.blocksWithMidi,
                     run.rateChanges, run.chunks);
        // A run that never sounded or sent MIDI would pass the block checks without playing, so
        // both are required.
        EXPECT_GT (run.blocksWithSound, 0) << "seed " << seed << " never sounded";
        EXPECT_GT (run.blocksWithMidi, 0) << "seed " << seed << " never sent MIDI";

        // Recorded before the plug-in is destroyed at the end of the iteration, so a hang while
        // closing, or while loading the next seed, is named.
        watchdog.step (seed, blocks, "closing the plug-in");
    }
}
