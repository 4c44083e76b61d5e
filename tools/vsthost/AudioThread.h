#pragma once

// Blocks processed continuously on a thread of their own, as a host's audio
// thread does while the user works in the editor: block after block of
// plugin.blockSize samples, with the plug-in's transport (which advances
// while it plays; change it through Plugin::updateTransport), input events
// sent with the next block, and the output (audio and MIDI) collected until
// the caller takes it.

#include "VstHost.h"

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace vsthost
{
    class AudioThread
    {
    public:
        // speed 1 paces the blocks in real time (each waits until its time
        // has come), 2 twice as fast, 0 as fast as the plug-in goes.
        explicit AudioThread (Plugin& plugin, double speed = 1.0);
        ~AudioThread(); // stops

        AudioThread (const AudioThread&) = delete;
        AudioThread& operator= (const AudioThread&) = delete;

        void start();
        void stop(); // returns once the block in progress has ended
        bool isRunning() const { return thread.joinable(); }

        // Events for the next block, times relative to its start (moved into
        // the block when outside it).
        void send (const std::vector<MidiEvent>& events);
        // Events at sample positions of this object's count (getPosition):
        // each goes with the block that holds its position, or with the next
        // block when that one has passed.
        void sendAt (const std::vector<MidiEvent>& eventsAtPositions);

        // The output since the previous take: `start` is the sample position
        // of left[0]; MIDI times and block starts are sample positions from
        // the first block this object processed.
        Rendered take();

        long long getPosition() const; // samples processed so far
        // Waits until `samples` more samples have been processed; false when
        // that takes longer than timeoutMs.
        bool waitForMore (long long samples, int timeoutMs);

    private:
        void run();

        Plugin& plugin;
        Session session;
        const double speed;
        std::thread thread;

        mutable std::mutex lock;
        std::condition_variable changed;
        bool stopRequested = false;
        long long position = 0;
        std::vector<MidiEvent> pending;
        std::vector<std::pair<long long, MidiEvent>> scheduled;
        Rendered collected;
    };
} // namespace vsthost
