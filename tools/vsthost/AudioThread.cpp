/*
 * Renders plug-in blocks on a background thread. Each block run() takes the events passed to send
 * and the scheduled events that fall due, processes them through the Session, and appends the
 * audio, block starts and MIDI to collected. Every piece of state shared with callers is guarded
 * by one mutex. A single condition variable wakes waitForMore when position moves on, and wakes
 * the real-time pacing wait when stop is requested. Callers drain the output with take().
 */
#include "AudioThread.h"

#include <algorithm>
#include <chrono>

namespace vsthost
{
    AudioThread::AudioThread (Plugin& p, double s)
        : plugin (p), session (p), speed (s)
    {
    }

    AudioThread::~AudioThread()
    {
        stop();
    }

    void AudioThread::start()
    {
        // Calling start while the thread runs does nothing. After stop() joins, the thread is no
        // longer joinable, so start can run it again.
        if (thread.joinable())
            return;

        {
            const std::lock_guard<std::mutex> l (lock);
            stopRequested = false;
            // The first take after a start then reports left[0] at the position where rendering
            // resumes.
            collected.start = position;
        }
        thread = std::thread ([this] { run(); });
    }

    void AudioThread::stop()
    {
        if (! thread.joinable())
            return;

        {
            const std::lock_guard<std::mutex> l (lock);
            // The flag is set under the lock before notifying, so a pacing wait cannot miss it.
            // run() checks it again at the top of each block.
            stopRequested = true;
        }
        changed.notify_all();
        thread.join();
    }

    void AudioThread::send (const std::vector<MidiEvent>& events)
    {
        const std::lock_guard<std::mutex> l (lock);
        pending.insert (pending.end(), events.begin(), events.end());
    }

    void AudioThread::sendAt (const std::vector<MidiEvent>& eventsAtPositions)
    {
        const std::lock_guard<std::mutex> l (lock);
        for (const auto& e : eventsAtPositions)
            scheduled.emplace_back ((long long) e.time, e);
    }

    Rendered AudioThread::take()
    {
        const std::lock_guard<std::mutex> l (lock);
        Rendered r;
        // The swap leaves collected empty. Its start is then set to the current position, so the
        // next batch's left[0] lines up with what was just returned.
        std::swap (r, collected);
        collected.start = position;
        return r;
    }

    long long AudioThread::getPosition() const
    {
        const std::lock_guard<std::mutex> l (lock);
        return position;
    }

    bool AudioThread::waitForMore (long long samples, int timeoutMs)
    {
        std::unique_lock<std::mutex> l (lock);
        const long long target = position + samples;
        // The target is fixed from the position at the call. When samples is 0 or less, the
        // predicate already holds and the call returns true at once.
        return changed.wait_for (l, std::chrono::milliseconds (timeoutMs), [&] { return position >= target; });
    }

    void AudioThread::run()
    {
        using Clock = std::chrono::steady_clock;
        const auto began = Clock::now();
        const long long firstSample = session.position;
        std::vector<MidiEvent> input, output;
        std::vector<float> left, right;

        for (;;)
        {
            // n is at least 1, so the clamp range [0, n - 1] is never empty and every block
            // advances the position.
            const int n = std::max (1, plugin.blockSize);
            {
                const std::lock_guard<std::mutex> l (lock);
                if (stopRequested)
                    return;
                input.swap (pending);
                pending.clear();

                // The scheduled events whose time falls before this block's end.
                const long long blockEnd = session.position + n;
                // The stable partition keeps due events in their sent order. With position 1024
                // and n 512, for example, blockEnd is 1536. An event at 1500 gets time 476, and
                // one at 900 that has already passed gets max(0, -124) = 0.
                auto due = std::stable_partition (scheduled.begin(), scheduled.end(),
                                                  [blockEnd] (const auto& s) { return s.first < blockEnd; });
                for (auto it = scheduled.begin(); it != due; ++it)
                {
                    auto e = it->second;
                    e.time = (int) std::max (0LL, it->first - session.position);
                    input.push_back (e);
                }
                scheduled.erase (scheduled.begin(), due);
            }

            // Times from send() that fall outside the block are clamped into it; with n 512, time
            // 700 becomes 511. The stable sort keeps the order of events that share a time.
            for (auto& e : input)
                e.time = std::clamp (e.time, 0, n - 1);
            std::stable_sort (input.begin(), input.end(), [] (const MidiEvent& a, const MidiEvent& b) { return a.time < b.time; });

            // The start is read before block() advances session.position.
            const long long blockStart = session.position;
            session.block (n, input, left, right, output);
            input.clear();

            {
                const std::lock_guard<std::mutex> l (lock);
                collected.left.insert (collected.left.end(), left.begin(), left.end());
                collected.right.insert (collected.right.end(), right.begin(), right.end());
                collected.blockStarts.push_back ((int) blockStart);
                for (auto e : output)
                {
                    // Output MIDI times are shifted from block-relative to absolute sample
                    // positions.
                    e.time += (int) blockStart;
                    collected.midi.push_back (e);
                }
                position = session.position;
            }
            changed.notify_all();

            if (speed > 0.0)
            {
                // Real-time pacing: the next block waits until the audio
                // processed so far would have played (woken early by stop).
                const double seconds = (double) (session.position - firstSample) / plugin.sampleRate / speed;
                // The deadline is measured from the first block, not the previous one, so timing
                // errors do not accumulate. At speed 2 and 48000 Hz, for example, 48000 samples
                // are due 0.5 s after began.
                const auto due = began + std::chrono::duration_cast<Clock::duration> (std::chrono::duration<double> (seconds));
                std::unique_lock<std::mutex> l (lock);
                changed.wait_until (l, due, [this] { return stopRequested; });
            }
        }
    }
} // namespace vsthost
