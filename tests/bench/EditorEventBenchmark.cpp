// What the audio thread spends on the editor's events: per block, the time
// inside the engine's editor hooks (each of which sends one event to the
// published editor), with the editor open and with none. Dense playing at
// 120 BPM, sixteenth notes, low sensitivities (many timing lights, fills,
// flashes). Each benchmark iteration is 10,000 blocks of 512 samples at
// 44,100 Hz; the counters give the median (of all blocks, and of the blocks
// that send events), the 99th percentile and the worst block.

#include "../../src/editor/VorlekEditor.h"
#include "../../src/processor/VorlekAudioProcessor.h"
#include "../common/NoDisplay.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <vector>

namespace juce
{
    bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
    constexpr double sampleRate = 44100.0;
    constexpr int blockSize = 512;
    constexpr int blocksPerRun = 10000;

    using Clock = std::chrono::steady_clock;

    // Times every editor hook of the engine.
    struct TimedProcessor : VorlekAudioProcessor
    {
        Clock::duration inEvents {};
        long events = 0;

        template <typename Call>
        void timed (Call&& call)
        {
            const auto start = Clock::now();
            call();
            inEvents += Clock::now() - start;
            ++events;
        }

        void onResolutionChanged() override
        {
            timed ([this] { VorlekAudioProcessor::onResolutionChanged(); });
        }
        void onGridPosition (int p, int r) override
        {
            timed ([&] { VorlekAudioProcessor::onGridPosition (p, r); });
        }
        void onFillCountdown (int s) override
        {
            timed ([&] { VorlekAudioProcessor::onFillCountdown (s); });
        }
        void onTimingLight (int c) override
        {
            timed ([&] { VorlekAudioProcessor::onTimingLight (c); });
        }
        void onFlashAll() override
        {
            timed ([this] { VorlekAudioProcessor::onFlashAll(); });
        }
        void onSensitivityFlash (int w) override
        {
            timed ([&] { VorlekAudioProcessor::onSensitivityFlash (w); });
        }
    };

    void runMessages()
    {
        while (juce::dispatchNextMessageOnSystemQueue (true))
        {
        }
    }

    // Three-note chords on every thirty-second note at 120 BPM (2756.25
    // samples apart), velocities that swing widely, timing a little loose.
    void fillBlock (juce::MidiBuffer& midi, long long blockStart, std::mt19937& random)
    {
        midi.clear();
        std::uniform_int_distribution<int> velocity (20, 127), jitter (-900, 900);
        const double spacing = sampleRate * 60.0 / 120.0 / 8.0;
        const auto first = (long long) std::ceil ((double) blockStart / spacing);
        for (auto k = first; (double) k * spacing < (double) (blockStart + blockSize); ++k)
        {
            const int at = std::clamp ((int) ((double) k * spacing - (double) blockStart) + jitter (random) / 10, 0, blockSize - 1);
            for (int n = 0; n < 3; ++n)
                midi.addEvent (juce::MidiMessage::noteOn (1, 60 + 4 * n + (int) (k % 5), (juce::uint8) velocity (random)), at);
        }
    }

    void eventSendingPerBlock (benchmark::State& state)
    {
        const bool editorOpen = state.range (0) != 0;
        juce::ScopedJuceInitialiser_GUI gui;

        TimedProcessor p;
        p.setRateAndBufferSizeDetails (sampleRate, blockSize);
        p.prepareToPlay (sampleRate, blockSize);
        p.resolution = 4;
        p.velocitySensitivity = 0.1;
        p.dynamicSensitivity = 0.1;
        p.autoKick = true;
        p.autoSnare = true;
        p.resetEngine();
        p.running = true;

        juce::AudioProcessorEditor* editor = editorOpen ? p.createEditorIfNeeded() : nullptr;
        runMessages();

        juce::AudioBuffer<float> audio (2, blockSize);
        juce::MidiBuffer midi;
        midi.ensureSize (4096);
        std::mt19937 random (3);
        std::vector<double> perBlock ((size_t) blocksPerRun), perBlockWithEvents;
        perBlockWithEvents.reserve ((size_t) blocksPerRun);
        long long position = 0;
        double median = 0, medianWithEvents = 0, p99 = 0, worst = 0, eventsPerBlock = 0;

        for (auto _ : state)
        {
            p.events = 0;
            for (int b = 0; b < blocksPerRun; ++b)
            {
                fillBlock (midi, position, random);
                p.inEvents = {};
                const long eventsBefore = p.events;
                p.processBlock (audio, midi);
                perBlock[(size_t) b] = std::chrono::duration<double, std::micro> (p.inEvents).count();
                if (p.events != eventsBefore)
                    perBlockWithEvents.push_back (perBlock[(size_t) b]);
                position += blockSize;

                // The message thread keeps up with the updates meanwhile.
                if (b % 4 == 0)
                    runMessages();
            }

            std::sort (perBlock.begin(), perBlock.end());
            median = perBlock[perBlock.size() / 2];
            std::sort (perBlockWithEvents.begin(), perBlockWithEvents.end());
            medianWithEvents = perBlockWithEvents.empty() ? 0.0 : perBlockWithEvents[perBlockWithEvents.size() / 2];
            p99 = perBlock[perBlock.size() * 99 / 100];
            worst = perBlock.back();
            eventsPerBlock = (double) p.events / blocksPerRun;
        }

        state.counters["median_us"] = median;
        state.counters["median_us_of_blocks_with_events"] = medianWithEvents;
        state.counters["p99_us"] = p99;
        state.counters["worst_us"] = worst;
        state.counters["events_per_block"] = eventsPerBlock;

        if (editor != nullptr)
        {
            p.editorBeingDeleted (editor);
            delete editor;
        }
        runMessages();
    }
} // namespace

BENCHMARK (eventSendingPerBlock)->Arg (1)->Arg (0)->Iterations (1)->Unit (benchmark::kMillisecond);

// The editor is built in-process, without a display.
int main (int argc, char** argv)
{
    testsupport::hideDisplay();
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
