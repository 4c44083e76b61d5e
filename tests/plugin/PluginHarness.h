#pragma once

// Shared helpers of the end-to-end tests: they load the built plug-in through
// the project's own VST 2 host, exactly as a host would.

#include "TestControl.h"
#include "VstHost.h"

#include <aeffectx.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace harness
{
    // The shipped plug-in, and the test-control build of it. Paths come from
    // the build (compile definitions), or from the environment when the tests
    // run elsewhere (VORLEK_PLUGIN, VORLEK_TEST_PLUGIN).
    inline std::string pathFromEnvironment (const char* name, const char* fallback)
    {
        if (const char* value = std::getenv (name))
            if (*value != 0)
                return value;
        return fallback;
    }

    inline std::string pluginPath() { return pathFromEnvironment ("VORLEK_PLUGIN", VORLEK_PLUGIN_PATH); }
    inline std::string testPluginPath() { return pathFromEnvironment ("VORLEK_TEST_PLUGIN", VORLEK_TEST_PLUGIN_PATH); }

    // Loads, opens, sets rate and block size and resumes, as a host does
    // before it plays. Fails the test when the plug-in does not load.
    inline std::unique_ptr<vsthost::Plugin> load (const std::string& path, double sampleRate = 44100.0, int blockSize = 512)
    {
        std::string error;
        auto plugin = vsthost::Plugin::load (path, error);
        EXPECT_NE (plugin, nullptr) << error;
        if (plugin == nullptr)
            return nullptr;
        plugin->open();
        plugin->setSampleRate (sampleRate);
        plugin->setBlockSize (blockSize);
        plugin->resume();
        return plugin;
    }

    inline std::unique_ptr<vsthost::Plugin> loadShipped (double sampleRate = 44100.0, int blockSize = 512)
    {
        return load (pluginPath(), sampleRate, blockSize);
    }

    inline std::unique_ptr<vsthost::Plugin> loadControlled (double sampleRate = 44100.0, int blockSize = 512)
    {
        return load (testPluginPath(), sampleRate, blockSize);
    }

    // Sets the value of the record with that tag in a settings chunk.
    inline void putRecord (std::vector<std::uint8_t>& chunk, const char* tag, std::uint32_t value)
    {
        for (size_t p = 0; p + 8 <= chunk.size(); p += 8)
            if (std::equal (tag, tag + 4, chunk.begin() + (long) p))
                for (size_t k = 0; k < 4; ++k)
                    chunk[p + 4 + k] = (std::uint8_t) (value >> (8 * k));
    }

    inline std::uint32_t floatBits (float f)
    {
        std::uint32_t u;
        std::memcpy (&u, &f, 4);
        return u;
    }

    inline std::intptr_t control (vsthost::Plugin& plugin, int command, float value = 0.0f, std::intptr_t pointerArgument = 0)
    {
        return plugin.dispatch (effVendorSpecific, TestControl::index, command, (void*) pointerArgument, value);
    }

    inline bool isDrumNoteOn (const vsthost::MidiEvent& e) { return e.bytes[0] == 0x99; }

    inline std::vector<vsthost::MidiEvent> notesWithNumber (const std::vector<vsthost::MidiEvent>& events, int note)
    {
        std::vector<vsthost::MidiEvent> r;
        for (const auto& e : events)
            if (isDrumNoteOn (e) && e.bytes[1] == note)
                r.push_back (e);
        return r;
    }

    inline bool allSilent (const vsthost::Rendered& r)
    {
        for (size_t i = 0; i < r.left.size(); ++i)
            if (r.left[i] != 0.0f || r.right[i] != 0.0f)
                return false;
        return true;
    }

    // A dense stream of note-ons and note-offs at absolute times.
    inline std::vector<vsthost::MidiEvent> densePlaying (long long numSamples, int every = 97)
    {
        std::vector<vsthost::MidiEvent> events;
        int note = 48;
        for (long long t = 0; t < numSamples; t += every)
        {
            events.push_back (vsthost::MidiEvent::make ((int) t, 0x90, note, 40 + (int) (t % 87)));
            events.push_back (vsthost::MidiEvent::make ((int) t + every / 2, 0x80, note, 0));
            note = 48 + (note - 47) % 24;
        }
        return events;
    }
} // namespace harness
