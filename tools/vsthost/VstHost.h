#pragma once

// A small VST 2 host for driving a built plug-in through its binary
// interface, the way a real host does: load the library, call
// VSTPluginMain with our callback, then open, set rate and block size,
// resume, send events, process, get and set the chunk, close.
//
// The transport answered on audioMasterGetTime is under the caller's
// control, and every event the plug-in sends through
// audioMasterProcessEvents is collected. Plain C++ on purpose, so that the
// same host builds for Linux and for Windows.
//
// Threads: a test may process blocks on an audio thread (AudioThread.h)
// while its own thread drives the editor (EditorWindow.h). The host callback
// is safe for that: the transport it reports and the events it collects are
// guarded by a mutex of the host. While blocks run on another thread, change
// the transport through updateTransport and read it through getTransport.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct AEffect;

namespace vsthost
{
    struct MidiEvent
    {
        int time = 0; // deltaFrames (in a block) or absolute sample time (in a Session)
        std::uint8_t bytes[3] = {};
        int size = 3;

        static MidiEvent make (int time, int b0, int b1, int b2)
        {
            MidiEvent e;
            e.time = time;
            e.bytes[0] = (std::uint8_t) b0;
            e.bytes[1] = (std::uint8_t) b1;
            e.bytes[2] = (std::uint8_t) b2;
            return e;
        }
    };

    // What the host reports on audioMasterGetTime.
    struct Transport
    {
        bool reportsTime = true; // false: the host answers no time information
        bool playing = false;
        double ppq = 0.0;
        double tempo = 120.0;
        int numerator = 4;
        int denominator = 4;
        double samplePosition = 0.0;
        bool tempoValid = true;
        bool ppqValid = true;
        bool timeSigValid = true;
    };

    class Plugin
    {
    public:
        // Loads the library and creates the effect; null (with a message) on failure.
        static std::unique_ptr<Plugin> load (const std::string& path, std::string& error);
        ~Plugin();

        Plugin (const Plugin&) = delete;
        Plugin& operator= (const Plugin&) = delete;

        AEffect& effect() const { return *fx; }

        std::intptr_t dispatch (int opcode, int index = 0, std::intptr_t value = 0, void* ptr = nullptr, float opt = 0.0f);
        std::string getString (int opcode);
        std::intptr_t canDo (const std::string& what);

        void open();
        void close();
        void setSampleRate (double rate);
        void setBlockSize (int size);
        void resume();
        void suspend();

        void sendEvents (const std::vector<MidiEvent>& events); // effProcessEvents
        void sendRawEvents (const std::vector<std::vector<std::uint8_t>>& messages, const std::vector<int>& times);
        // processReplacing of numSamples into the two outputs (resized by the call).
        void process (int numSamples, std::vector<float>& left, std::vector<float>& right);

        std::vector<std::uint8_t> getChunk();
        void setChunk (const std::vector<std::uint8_t>& chunk);
        void setChunkRaw (const void* data, std::intptr_t size);

        // Direct access is for single-threaded use; see updateTransport.
        Transport transport;
        double sampleRate = 44100.0;
        int blockSize = 512;

        // The transport, changed or read under the host's lock.
        template <typename Function>
        void updateTransport (Function&& change)
        {
            const std::lock_guard<std::mutex> lock (hostLock);
            change (transport);
        }

        Transport getTransport() const
        {
            const std::lock_guard<std::mutex> lock (hostLock);
            return transport;
        }

        // Events sent by the plug-in since the last takeReceived().
        std::vector<MidiEvent> takeReceived();
        std::atomic<int> getTimeRequests { 0 };

        // The host callback; public only so that the C entry can reach it.
        std::intptr_t onHostCallback (int opcode, int index, std::intptr_t value, void* ptr, float opt);

    private:
        Plugin() = default;

        void* library = nullptr;
        AEffect* fx = nullptr;
        bool isOpen = false;
        mutable std::mutex hostLock; // transport and received
        std::vector<MidiEvent> received;
        std::vector<unsigned char> eventStorage;
    };

    // Runs a plug-in over time: blocks of a given size, input events at
    // absolute sample times, a transport that advances with the audio while
    // playing, and the output gathered at absolute sample times.
    struct Rendered
    {
        long long start = 0; // the sample position of left[0] (AudioThread::take; 0 from Session::run)
        std::vector<float> left, right;
        std::vector<MidiEvent> midi; // times absolute
        std::vector<int> blockStarts;
    };

    class Session
    {
    public:
        explicit Session (Plugin& p) : plugin (p) {}

        // Processes `numSamples` in blocks of plugin.blockSize (the last one
        // may be shorter); `input` times are absolute (from the session's start).
        Rendered run (long long numSamples, const std::vector<MidiEvent>& input = {});

        // Processes one block of `n` samples at the current position; input
        // times relative to the block. Output times relative to the block.
        void block (int n, const std::vector<MidiEvent>& input, std::vector<float>& left, std::vector<float>& right, std::vector<MidiEvent>& output);

        long long position = 0; // samples processed so far
        bool advanceTransport = true;

    private:
        Plugin& plugin;
    };
} // namespace vsthost
