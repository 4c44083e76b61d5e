/*
 * Loads a VST 2 plug-in library, creates its effect through VSTPluginMain and drives it through
 * the dispatcher and processReplacing, while answering the plug-in's calls back into the host.
 * Plugin::load passes hostCallback to the plug-in. During creation that callback finds the owning
 * Plugin through a thread-local pointer, and afterwards through the effect's resvd1 field, then
 * forwards to onHostCallback. The transport and the received events are shared between the
 * caller's thread and the callback under hostLock. Session sits on top: it cuts a run into blocks
 * of blockSize, hands each block its events, and advances the sample position and, while playing,
 * ppq.
 */
#include "VstHost.h"

#include <aeffectx.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>

#if defined(_WIN32)
    #include <windows.h>
#else
    #include <dlfcn.h>
#endif

namespace vsthost
{
    namespace
    {
        using MainProc = AEffect* (*) (AEffectDispatcherProc);

        // The plug-in may call back before VSTPluginMain has returned the
        // effect, so the instance being created is found through this.
        thread_local Plugin* pluginBeingCreated = nullptr;

        // resvd1 is only set once load has accepted the effect, so a zero there means creation is
        // still under way on this thread and the thread-local pointer is used instead.
        Plugin* pluginFor (AEffect* effect)
        {
            if (effect != nullptr && effect->resvd1 != 0)
                return reinterpret_cast<Plugin*> (effect->resvd1);
            return pluginBeingCreated;
        }

        VstIntPtr hostCallback (AEffect* effect, int opcode, int index, VstIntPtr value, void* const ptr, float opt)
        {
            // Answered before any Plugin lookup, so it also works for calls that arrive with no
            // effect and outside creation.
            if (opcode == audioMasterVersion)
                return 2400;

            // With no owning Plugin found, every other opcode gets 0.
            if (auto* p = pluginFor (effect))
                return p->onHostCallback (opcode, index, value, ptr, opt);

            return 0;
        }

        void* openLibrary (const std::string& path, std::string& error)
        {
#if defined(_WIN32)
            auto* h = (void*) LoadLibraryA (path.c_str());
            if (h == nullptr)
                error = "LoadLibrary failed for " + path + " (error " + std::to_string (GetLastError()) + ")";
            return h;
#else
            // RTLD_NOW resolves every symbol at load, so a missing dependency fails here rather
            // than mid-processing; RTLD_LOCAL keeps the plug-in's symbols out of the global
            // namespace.
            auto* h = dlopen (path.c_str(), RTLD_NOW | RTLD_LOCAL);
            if (h == nullptr)
                error = std::string ("dlopen failed: ") + dlerror();
            return h;
#endif
        }

        void* findSymbol (void* library, const char* name)
        {
#if defined(_WIN32)
            return (void*) GetProcAddress ((HMODULE) library, name);
#else
            return dlsym (library, name);
#endif
        }

        void closeLibrary (void* library)
        {
#if defined(_WIN32)
            FreeLibrary ((HMODULE) library);
#else
            dlclose (library);
#endif
        }
    } // namespace

    // error is written only on failure. Returning null destroys the half-built Plugin, whose
    // destructor closes the library.
    std::unique_ptr<Plugin> Plugin::load (const std::string& path, std::string& error)
    {
        std::unique_ptr<Plugin> plugin (new Plugin());
        plugin->library = openLibrary (path, error);
        if (plugin->library == nullptr)
            return nullptr;

        auto main = (MainProc) findSymbol (plugin->library, "VSTPluginMain");
        if (main == nullptr)
        {
            error = "no VSTPluginMain in " + path;
            return nullptr;
        }

        // Set around the call only, so a callback made from inside VSTPluginMain on this thread
        // still reaches this Plugin.
        pluginBeingCreated = plugin.get();
        plugin->fx = main (hostCallback);
        pluginBeingCreated = nullptr;

        if (plugin->fx == nullptr || plugin->fx->magic != kEffectMagic)
        {
            error = "VSTPluginMain returned no effect";
            // Cleared so the destructor does not send effClose to a rejected or missing effect; it
            // then only closes the library.
            plugin->fx = nullptr;
            return nullptr;
        }

        // From here on hostCallback finds this Plugin through the effect itself, from any thread.
        plugin->fx->resvd1 = reinterpret_cast<VstIntPtr> (plugin.get());
        return plugin;
    }

    Plugin::~Plugin()
    {
        // The order matters: suspend if resumed, then effClose, and only then unload the library,
        // because the effect's code lives in it.
        if (fx != nullptr)
        {
            if (isOpen)
                suspend();
            dispatch (effClose);
            fx = nullptr;
        }

        if (library != nullptr)
            closeLibrary (library);
    }

    std::intptr_t Plugin::dispatch (int opcode, int index, std::intptr_t value, void* ptr, float opt)
    {
        return (std::intptr_t) fx->dispatcher (fx, opcode, index, (VstIntPtr) value, ptr, opt);
    }

    std::string Plugin::getString (int opcode)
    {
        // Zero-filled, so a plug-in that writes nothing yields an empty string, and the result
        // stops at the first NUL.
        char text[256] = {};
        dispatch (opcode, 0, 0, text, 0.0f);
        return std::string (text);
    }

    std::intptr_t Plugin::canDo (const std::string& what)
    {
        // The pointer stays valid only for the duration of the dispatch.
        return dispatch (effCanDo, 0, 0, (void*) what.c_str(), 0.0f);
    }

    void Plugin::open()
    {
        dispatch (effOpen);
    }

    void Plugin::close()
    {
        suspend();
    }

    void Plugin::setSampleRate (double rate)
    {
        sampleRate = rate;
        dispatch (effSetSampleRate, 0, 0, nullptr, (float) rate);
    }

    void Plugin::setBlockSize (int size)
    {
        blockSize = size;
        dispatch (effSetBlockSize, 0, size);
    }

    // isOpen tracks resume/suspend, not effOpen; the destructor and suspend rely on it.
    void Plugin::resume()
    {
        dispatch (effMainsChanged, 0, 1);
        isOpen = true;
    }

    void Plugin::suspend()
    {
        // Dispatches the off state only after a resume, so repeated suspends, close and the
        // destructor send it at most once.
        if (isOpen)
            dispatch (effMainsChanged, 0, 0);
        isOpen = false;
    }

    void Plugin::sendEvents (const std::vector<MidiEvent>& events)
    {
        std::vector<std::vector<std::uint8_t>> messages;
        std::vector<int> times;
        for (const auto& e : events)
        {
            // Sizes are clamped to 0..3. A size of 0 gives an empty message, which sendRawEvents
            // sends as a short MIDI event with all data bytes zero.
            messages.emplace_back (e.bytes, e.bytes + std::clamp (e.size, 0, 3));
            times.push_back (e.time);
        }
        sendRawEvents (messages, times);
    }

    // times must hold at least as many entries as messages, since times[i] is read for each
    // message.
    void Plugin::sendRawEvents (const std::vector<std::vector<std::uint8_t>>& messages, const std::vector<int>& times)
    {
        const size_t count = messages.size();
        std::vector<VstMidiEvent> midiEvents (count);
        std::vector<VstMidiSysexEvent> sysexEvents (count);
        std::vector<std::vector<char>> sysexData (count);

        // Room for the header plus count+1 pointers, so events[i] can be written for every i past
        // the struct's fixed-size array. The buffer is zero-filled.
        eventStorage.assign (sizeof (VstEvents) + (count + 1) * sizeof (VstEvent*), 0);
        auto* list = reinterpret_cast<VstEvents*> (eventStorage.data());
        list->numEvents = (int) count;

        for (size_t i = 0; i < count; ++i)
        {
            const auto& m = messages[i];
            // A message whose first byte is 0xF0 goes out as sysex with its full length. Any other
            // message goes out as a short MIDI event with at most its first three bytes; unused
            // bytes stay zero.
            if (! m.empty() && m[0] == 0xF0)
            {
                auto& s = sysexEvents[i];
                sysexData[i].assign (m.begin(), m.end());
                s.type = kVstSysExType;
                s.byteSize = (int) sizeof (VstMidiSysexEvent);
                s.deltaFrames = times[i];
                s.dumpBytes = (VstIntPtr) m.size();
                s.sysexDump = sysexData[i].data();
                list->events[i] = reinterpret_cast<VstEvent*> (&s);
            }
            else
            {
                auto& e = midiEvents[i];
                e.type = kVstMidiType;
                e.byteSize = (int) sizeof (VstMidiEvent);
                e.deltaFrames = times[i];
                for (size_t b = 0; b < std::min<size_t> (m.size(), 3); ++b)
                    e.midiData[b] = m[b];
                list->events[i] = reinterpret_cast<VstEvent*> (&e);
            }
        }

        dispatch (effProcessEvents, 0, 0, list, 0.0f);
    }

    void Plugin::process (int numSamples, std::vector<float>& left, std::vector<float>& right)
    {
        // Both outputs are resized and zeroed each call; a negative count is treated as 0.
        left.assign ((size_t) std::max (numSamples, 0), 0.0f);
        right.assign ((size_t) std::max (numSamples, 0), 0.0f);

        // At least two output pointers exist so that left and right are always passed. Further
        // channels the plug-in reports go into scratch buffers that are discarded.
        const int outputs = std::max (fx->numOutputs, 2);
        std::vector<std::vector<float>> extra ((size_t) outputs);
        std::vector<float*> outs ((size_t) outputs);
        outs[0] = left.data();
        outs[1] = right.data();
        for (int c = 2; c < outputs; ++c)
        {
            extra[(size_t) c].assign ((size_t) std::max (numSamples, 0), 0.0f);
            outs[(size_t) c] = extra[(size_t) c].data();
        }

        // At least one input pointer is passed, and every input points to the same silent buffer.
        // It has at least one element, so its data pointer is never taken from an empty vector.
        std::vector<float> silence ((size_t) std::max (numSamples, 1), 0.0f);
        std::vector<float*> ins ((size_t) std::max (fx->numInputs, 1), silence.data());

        fx->processReplacing (fx, ins.data(), outs.data(), numSamples);
    }

    std::vector<std::uint8_t> Plugin::getChunk()
    {
        void* data = nullptr;
        // The plug-in keeps ownership of the data it points to; the bytes are copied out at once.
        const auto size = dispatch (effGetChunk, 0, 0, &data, 0.0f);
        if (data == nullptr || size <= 0)
            return {};
        const auto* bytes = static_cast<const std::uint8_t*> (data);
        return std::vector<std::uint8_t> (bytes, bytes + size);
    }

    void Plugin::setChunk (const std::vector<std::uint8_t>& chunk)
    {
        // The plug-in receives a private copy that lives only during the dispatch; an empty chunk
        // is sent as a null pointer with size 0.
        std::vector<std::uint8_t> copy (chunk);
        setChunkRaw (copy.empty() ? nullptr : copy.data(), (std::intptr_t) copy.size());
    }

    void Plugin::setChunkRaw (const void* data, std::intptr_t size)
    {
        dispatch (effSetChunk, 0, size, const_cast<void*> (data), 0.0f);
    }

    std::vector<MidiEvent> Plugin::takeReceived()
    {
        std::vector<MidiEvent> out;
        const std::lock_guard<std::mutex> lock (hostLock);
        // The swap under hostLock hands over everything collected so far and leaves received
        // empty. Callbacks on another thread then append to the fresh vector.
        out.swap (received);
        return out;
    }

    std::intptr_t Plugin::onHostCallback (int opcode, int index, std::intptr_t value, void* ptr, float opt)
    {
        (void) index;
        (void) value;
        (void) opt;

        switch (opcode)
        {
            case audioMasterGetTime:
            {
                // Counted even when no time is reported, so a test can see that the plug-in asked.
                ++getTimeRequests;
                // A copy taken under hostLock, so the fields below stay consistent while another
                // thread changes the transport.
                const Transport t = getTransport();
                if (! t.reportsTime)
                    return 0;

                // The answer stays valid until this thread asks again, as
                // the interface requires; each thread has its own. Zeroed
                // slack after it, for a plug-in that reads past the header's
                // structure.
                thread_local struct
                {
                    VstTimeInfo info;
                    unsigned char slack[64];
                } timeInfo;
                // Cleared on each request, so nothing from the previous answer on this thread
                // survives. barStartPos is always reported as 0.
                std::memset (&timeInfo, 0, sizeof (timeInfo));
                auto* ti = &timeInfo.info;
                ti->samplePos = t.samplePosition;
                ti->sampleRate = sampleRate;
                ti->ppqPos = t.ppq;
                ti->tempo = t.tempo;
                ti->timeSigNumerator = t.numerator;
                ti->timeSigDenominator = t.denominator;
                ti->barStartPos = 0.0;
                int flags = 0;
                if (t.playing)
                    flags |= kVstTransportPlaying;
                if (t.ppqValid)
                    flags |= kVstPpqPosValid;
                if (t.tempoValid)
                    flags |= kVstTempoValid;
                if (t.timeSigValid)
                    flags |= kVstTimeSigValid;
                ti->flags = flags;
                // A pointer into this thread's storage; the next request from the same thread
                // overwrites it.
                return (std::intptr_t) ti;
            }

            case audioMasterProcessEvents:
            {
                const auto* list = static_cast<const VstEvents*> (ptr);
                if (list == nullptr)
                    return 0;
                const std::lock_guard<std::mutex> lock (hostLock);
                for (int i = 0; i < list->numEvents; ++i)
                {
                    const auto* e = list->events[i];
                    // Only short MIDI events are collected; sysex and other event types are
                    // skipped, and each collected event keeps the default size of 3.
                    if (e == nullptr || e->type != kVstMidiType)
                        continue;
                    const auto* m = reinterpret_cast<const VstMidiEvent*> (e);
                    MidiEvent out;
                    out.time = m->deltaFrames;
                    out.bytes[0] = m->midiData[0];
                    out.bytes[1] = m->midiData[1];
                    out.bytes[2] = m->midiData[2];
                    received.push_back (out);
                }
                return 1;
            }

            case audioMasterGetSampleRate:
                // Truncated to an integer, e.g. 44100.0 gives 44100.
                return (std::intptr_t) sampleRate;
            case audioMasterGetBlockSize:
                return blockSize;
            case audioMasterGetCurrentProcessLevel:
                return kVstProcessLevelRealtime;
            case audioMasterGetVendorString:
                if (ptr != nullptr)
                    std::strcpy (static_cast<char*> (ptr), "Vorlek test host");
                return 1;
            case audioMasterGetProductString:
                if (ptr != nullptr)
                    std::strcpy (static_cast<char*> (ptr), "vorlek-host");
                return 1;
            case audioMasterGetVendorVersion:
                return 1;
            case audioMasterCanDo:
            {
                const std::string what = ptr != nullptr ? static_cast<const char*> (ptr) : "";
                // Exactly these five capabilities are claimed; any other query, or a null pointer,
                // gets 0.
                return (what == "sendVstEvents" || what == "sendVstMidiEvent" || what == "sendVstTimeInfo"
                        || what == "receiveVstEvents" || what == "receiveVstMidiEvent")
                           ? 1
                           : 0;
            }
            default:
                return 0;
        }
    }

    //==============================================================================
    void Session::block (int n, const std::vector<MidiEvent>& input, std::vector<float>& left, std::vector<float>& right, std::vector<MidiEvent>& output)
    {
        // The plug-in sees the block's start position before processing. ppq is advanced only
        // afterwards, so the next block reports the moved beat.
        plugin.updateTransport ([this] (Transport& t) { t.samplePosition = (double) position; });
        if (! input.empty())
            plugin.sendEvents (input);
        plugin.process (n, left, right);
        output = plugin.takeReceived();
        position += n;

        if (advanceTransport)
            plugin.updateTransport ([this, n] (Transport& t) {
                if (t.playing)
                    t.ppq += (double) n / plugin.sampleRate * t.tempo / 60.0;
            });
    }

    Rendered Session::run (long long numSamples, const std::vector<MidiEvent>& input)
    {
        Rendered r;
        r.left.reserve ((size_t) numSamples);
        r.right.reserve ((size_t) numSamples);

        std::vector<MidiEvent> sorted (input);
        // A stable sort keeps events that share a time in their given order.
        std::stable_sort (sorted.begin(), sorted.end(), [] (const MidiEvent& a, const MidiEvent& b) { return a.time < b.time; });

        const long long start = position;
        size_t next = 0;
        std::vector<float> l, rr;
        std::vector<MidiEvent> out;

        for (long long done = 0; done < numSamples;)
        {
            // For example, with blockSize 512 and 1200 samples the blocks are 512, 512 and 176
            // long, starting at 0, 512 and 1024.
            const int n = (int) std::min<long long> (plugin.blockSize, numSamples - done);
            const long long blockStart = start + done;

            std::vector<MidiEvent> blockInput;
            // Takes every remaining event before this block's end. An event at 600 lands in the
            // second block at time 88. Events before 0 fall into the first block at time 0, and
            // events at or after numSamples are never sent.
            while (next < sorted.size() && sorted[next].time < blockStart - start + n)
            {
                MidiEvent e = sorted[next++];
                e.time = (int) std::max<long long> (0, e.time - (blockStart - start));
                blockInput.push_back (e);
            }

            r.blockStarts.push_back ((int) (blockStart - start));
            block (n, blockInput, l, rr, out);
            r.left.insert (r.left.end(), l.begin(), l.end());
            r.right.insert (r.right.end(), rr.begin(), rr.end());
            for (auto e : out)
            {
                // Output times are shifted by the block's offset into this run, so they count from
                // the run's start rather than from the session's position.
                e.time += (int) (blockStart - start);
                r.midi.push_back (e);
            }
            done += n;
        }

        return r;
    }
} // namespace vsthost
