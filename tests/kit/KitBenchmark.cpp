// Load times of the kits: the internal kit at its own rate and converted, and
// a kit folder of 160 one-second stereo files at 48 kHz, beside the time that
// reading those files' bytes alone takes.

#include "../../src/processor/VorlekAudioProcessor.h"
#include "KitTestFiles.h"

#include <benchmark/benchmark.h>

#include <cmath>

using namespace kittest;

namespace
{
    // 160 files of one second of stereo at 48 kHz (noise-like content), made once.
    const juce::File& benchmarkFolder()
    {
        static TemporaryFolder temp;
        static const bool written = [] {
            for (int p = 0; p < 10; ++p)
            {
                for (int b = 0; b < 16; ++b)
                {
                    juce::Random random (p * 16 + b);
                    writeFile (kitFile (temp.folder, p, b),
                               wavBytes (2, 48000, 48000, [&] (int, int i) { return (int) (random.nextFloat() * 20000.0f - 10000.0f) * std::max (0, 48000 - i) / 48000; }));
                }
            }
            return true;
        }();
        juce::ignoreUnused (written);
        return temp.folder;
    }

    void loadInternalKit (benchmark::State& state)
    {
        const double rate = (double) state.range (0);
        VorlekAudioProcessor p;
        p.setRateAndBufferSizeDetails (rate, 512);
        for (auto _ : state)
            p.loadKit (rate);
    }

    void loadKitFolder (benchmark::State& state)
    {
        const double rate = (double) state.range (0);
        VorlekAudioProcessor p;
        p.kitMode = KitMode::kitFolder;
        p.kitFolderPath = benchmarkFolder();
        p.setRateAndBufferSizeDetails (rate, 512);
        for (auto _ : state)
            p.loadKit (rate);
    }

    void readKitFolderBytes (benchmark::State& state)
    {
        const auto& folder = benchmarkFolder();
        for (auto _ : state)
        {
            size_t total = 0;
            for (int p = 0; p < 10; ++p)
            {
                for (int b = 0; b < 16; ++b)
                {
                    juce::MemoryBlock bytes;
                    kitFile (folder, p, b).loadFileAsData (bytes);
                    total += bytes.getSize();
                    benchmark::DoNotOptimize (bytes.getData());
                }
            }
            state.counters["MB"] = (double) total / 1.0e6;
        }
    }
} // namespace

BENCHMARK (loadInternalKit)->Arg (44100)->Arg (48000)->Unit (benchmark::kMillisecond);
BENCHMARK (loadKitFolder)->Arg (44100)->Arg (48000)->Unit (benchmark::kMillisecond);
BENCHMARK (readKitFolderBytes)->Unit (benchmark::kMillisecond);

BENCHMARK_MAIN();
