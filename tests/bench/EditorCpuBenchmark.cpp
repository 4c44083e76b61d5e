// CPU time of the threads around the audio thread while the plug-in plays
// dense input at 120 BPM (a host transport, blocks of 512 at 44.1 kHz paced
// in real time): with the editor open in a real window (the message loop then
// runs in the host's thread, inside effEditIdle every 20 ms), and with the
// editor closed (JUCE then runs its own message thread in the plug-in).
// Counters are milliseconds of CPU per second of playback.
//
// Linux only (threads are read from /proc); needs an X display
// (scripts/with-display.sh). VORLEK_CPU_SECONDS sets each phase's length
// (default 10 s).

#include "AudioThread.h"
#include "EditorWindow.h"

#include <benchmark/benchmark.h>

#include <dirent.h>
#include <time.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <string>

namespace
{
    // CPU nanoseconds of every thread of this process, by thread id. (Thread
    // names are no help: Linux keeps at most 15 characters of a name and
    // refuses longer ones.)
    std::map<std::string, double> threadCpu()
    {
        std::map<std::string, double> result;
        if (DIR* dir = opendir ("/proc/self/task"))
        {
            while (const dirent* entry = readdir (dir))
            {
                const std::string task = entry->d_name;
                if (task == "." || task == "..")
                    continue;
                double ns = 0.0;
                std::ifstream (("/proc/self/task/" + task + "/schedstat").c_str()) >> ns;
                result[task] = ns;
            }
            closedir (dir);
        }
        return result;
    }

    // The CPU the threads of `group` used between two readings.
    double usedBy (const std::map<std::string, double>& group, const std::map<std::string, double>& before,
                   const std::map<std::string, double>& after)
    {
        double ns = 0.0;
        for (const auto& [task, unused] : group)
        {
            (void) unused;
            const auto b = before.find (task), a = after.find (task);
            if (a != after.end())
                ns += a->second - (b != before.end() ? b->second : 0.0);
        }
        return ns;
    }

    // The threads in `now` that are not in `earlier`.
    std::map<std::string, double> newThreads (const std::map<std::string, double>& earlier, const std::map<std::string, double>& now)
    {
        std::map<std::string, double> result;
        for (const auto& entry : now)
            if (earlier.count (entry.first) == 0)
                result.insert (entry);
        return result;
    }

    double threadCpuNs()
    {
        timespec t {};
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
        return (double) t.tv_sec * 1.0e9 + (double) t.tv_nsec;
    }

    // Sends a few notes with swinging velocities (about 150 a second).
    void play (vsthost::AudioThread& audio, std::mt19937& random)
    {
        std::uniform_int_distribution<int> velocity (20, 127), note (40, 80), at (0, 511);
        std::vector<vsthost::MidiEvent> events;
        for (int i = 0; i < 3; ++i)
            events.push_back (vsthost::MidiEvent::make (at (random), 0x90, note (random), velocity (random)));
        audio.send (events);
    }

    double seconds()
    {
        const char* value = std::getenv ("VORLEK_CPU_SECONDS");
        const double s = value != nullptr ? std::atof (value) : 10.0;
        return s > 0.0 ? s : 10.0;
    }

    void cpuAroundTheAudioThread (benchmark::State& state)
    {
        std::string error;
        const auto beforeLoading = threadCpu();
        auto plugin = vsthost::Plugin::load (VORLEK_PLUGIN_PATH, error);
        if (plugin == nullptr)
        {
            state.SkipWithError (error.c_str());
            return;
        }
        plugin->open();
        plugin->setSampleRate (44100.0);
        plugin->setBlockSize (512);
        plugin->resume();
        plugin->updateTransport ([] (vsthost::Transport& t) {
            t.playing = true;
            t.tempo = 120.0;
        });

        // The plug-in's own threads (JUCE's message thread among them).
        const auto pluginThreads = newThreads (beforeLoading, threadCpu());

        vsthost::AudioThread audio (*plugin);
        audio.start();
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
        const auto beforeEditor = threadCpu();
        std::mt19937 random (9);
        const double phase = seconds();

        double openUi = 0.0, openWidgets = 0.0, openPluginThreads = 0.0, closedMessageThread = 0.0;
        for (auto _ : state)
        {
            // The editor open.
            vsthost::EditorWindow window (*plugin);
            if (! window.open (error) || window.idleUntilPainted (10000) < 0.0)
            {
                state.SkipWithError (("no editor: " + error).c_str());
                return;
            }
            window.idleFor (200);
            const auto editorThreads = newThreads (beforeEditor, threadCpu());
            auto before = threadCpu();
            const double uiBefore = threadCpuNs();
            for (int tick = 0; tick < (int) (phase * 50.0); ++tick)
            {
                play (audio, random);
                window.idleFor (20);
            }
            const double uiNs = threadCpuNs() - uiBefore;
            auto after = threadCpu();
            openUi = uiNs / 1.0e6 / phase;
            // Threads that came with the editor: the countdowns and the relay.
            openWidgets = usedBy (editorThreads, before, after) / 1.0e6 / phase;
            openPluginThreads = usedBy (pluginThreads, before, after) / 1.0e6 / phase;

            // The editor closed: JUCE's own message thread serves the plug-in.
            window.close();
            before = threadCpu();
            for (int tick = 0; tick < (int) (phase * 50.0); ++tick)
            {
                play (audio, random);
                std::this_thread::sleep_for (std::chrono::milliseconds (20));
            }
            after = threadCpu();
            closedMessageThread = usedBy (pluginThreads, before, after) / 1.0e6 / phase;
        }
        audio.stop();

        state.counters["open_message_thread_ms_per_s"] = openUi;
        state.counters["open_editor_threads_ms_per_s"] = openWidgets;
        state.counters["open_plugin_threads_ms_per_s"] = openPluginThreads;
        state.counters["closed_plugin_threads_ms_per_s"] = closedMessageThread;
        state.counters["plugin_threads"] = (double) pluginThreads.size();
    }
} // namespace

BENCHMARK (cpuAroundTheAudioThread)->Iterations (1)->Unit (benchmark::kSecond);

BENCHMARK_MAIN();
