// processBlock at 44,100 Hz and 512-sample blocks with all ten voices
// sounding on one-second layers, beside a reference loop that does only the
// mix's arithmetic (ten layers, two channels, one multiply-add per sample in
// double) over the same data.

#include "../../src/processor/VorlekAudioProcessor.h"

#include <benchmark/benchmark.h>

#include <random>

namespace
{
    constexpr double sampleRate = 44100.0;
    constexpr int blockSize = 512;
    // One second of audio at 44,100 Hz.
    constexpr int layerLength = 44100;

    // Fills the first layer of every piece with stereo noise in [-0.5, 0.5). Seed 1 gives both
    // benchmarks the same data.
    void fillLayers (VorlekAudioProcessor& p)
    {
        std::mt19937 random (1);
        std::uniform_real_distribution<float> noise (-0.5f, 0.5f);
        for (int piece = 0; piece < DrumPiece::count; ++piece)
        {
            auto& layer = p.sampleLayers[piece][0];
            layer.setSize (2, layerLength);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < layerLength; ++i)
                    layer.setSample (c, i, noise (random));
        }
    }

    void keepEveryVoiceSounding (VorlekAudioProcessor& p)
    {
        for (int piece = 0; piece < DrumPiece::count; ++piece)
        {
            // A voice is hit again when it is silent or within two blocks of its layer's end. With
            // 44100 samples, that means any position past 43076.
            if (p.voiceVelocity[piece] == 0 || p.voicePosition[piece] > layerLength - 2 * blockSize)
            {
                // Offset 0 places the hit at the start of the coming block.
                p.currentEventOffset = 0;
                p.playHit (piece, 100);
            }
        }
    }

    void processBlockWithTenVoices (benchmark::State& state)
    {
        VorlekAudioProcessor p;
        p.setRateAndBufferSizeDetails (sampleRate, blockSize);
        p.prepareToPlay (sampleRate, blockSize);
        fillLayers (p);
        p.autoKick = true;
        p.autoSnare = true;
        p.resetEngine();
        p.running = true;

        juce::AudioBuffer<float> audio (2, blockSize);
        juce::MidiBuffer midi;
        midi.ensureSize (1024);

        for (auto _ : state)
        {
            keepEveryVoiceSounding (p);
            // Every block runs with no input events, so the timing is the voices' mixing.
            midi.clear();
            p.processBlock (audio, midi);
            benchmark::DoNotOptimize (audio.getReadPointer (0));
        }
        // Items are samples, so the two benchmarks' throughputs compare directly.
        state.SetItemsProcessed (state.iterations() * blockSize);
    }

    void referenceMixLoop (benchmark::State& state)
    {
        VorlekAudioProcessor p;
        fillLayers (p);
        juce::AudioBuffer<float> audio (2, blockSize);
        const double volume = 1.0;
        // Velocity 100 of 127, the velocity the other benchmark uses for its hits.
        const double gain = 100.0 / 127.0;
        // Reads run from position to position+511. Wrapping to 1 once position passes 43588
        // (layerLength - blockSize) keeps the last read, at most 43588+511 = 44099, inside the
        // layer.
        int position = 1;

        for (auto _ : state)
        {
            audio.clear();
            for (int piece = 0; piece < DrumPiece::count; ++piece)
            {
                const auto& layer = p.sampleLayers[piece][0];
                for (int c = 0; c < 2; ++c)
                {
                    float* out = audio.getWritePointer (c);
                    const float* in = layer.getReadPointer (c) + position;
                    for (int k = 0; k < blockSize; ++k)
                        out[k] = (float) ((double) out[k] + (double) in[k] * volume * gain);
                }
            }
            position += blockSize;
            if (position > layerLength - blockSize)
                position = 1;
            benchmark::DoNotOptimize (audio.getReadPointer (0));
        }
        state.SetItemsProcessed (state.iterations() * blockSize);
    }
} // namespace

BENCHMARK (processBlockWithTenVoices);
BENCHMARK (referenceMixLoop);

BENCHMARK_MAIN();
