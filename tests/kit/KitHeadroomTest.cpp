// Headroom of the internal kit at the default volume. The processor adds the
// voices that sound together, each at velocity / 127 of its sample, so the
// kit's levels must leave room for the hits that land together on accents.

#include "../../src/processor/VorlekAudioProcessor.h"
#include "KitTestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <memory>

namespace
{
    // The peak of the processor's output, at the default volume, once the
    // given pieces are struck together at full velocity.
    float peakOfStack (std::initializer_list<int> pieces)
    {
        constexpr int blockSize = 512;
        VorlekAudioProcessor p;
        p.setRateAndBufferSizeDetails (44100.0, blockSize);
        p.prepareToPlay (44100.0, blockSize);

        // The voices sound only while the grid runs: a step of two seconds,
        // no automatic kick or snare. The first step's closed hi-hat dies
        // away before the stack, and the next step comes after it.
        p.resolution = 1;
        p.tempo = 30.0;
        p.tempoChanged = true;
        p.running = true;

        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        for (int b = 0; b < 20; ++b)
            p.processBlock (buffer, midi);

        // Struck at the start of the next block.
        p.currentEventOffset = 0;
        for (const int piece : pieces)
            p.playHit (piece, 127);

        float peak = 0.0f;
        for (int b = 0; b < 100; ++b)
        {
            midi.clear();
            p.processBlock (buffer, midi);
            peak = std::max (peak, buffer.getMagnitude (0, blockSize));
        }
        return peak;
    }
} // namespace

// A kick, a snare, a crash and the closed hi-hat, struck together at full
// velocity, stay at or under full scale, with either crash. The kit is not
// cut more than that needs: the louder of the two stacks reaches -1 dBFS.
TEST (KitHeadroom, fullVelocityStackOfKickSnareCrashAndClosedHiHatStaysUnderFullScale)
{
    float loudest = 0.0f;
    for (const int crash : { (int) DrumPiece::crash, (int) DrumPiece::crash2 })
    {
        const float peak = peakOfStack ({ DrumPiece::kick, DrumPiece::snare, crash, DrumPiece::closedHiHat });
        EXPECT_LE (peak, 1.0f) << "crash piece " << crash << ": " << juce::Decibels::gainToDecibels (peak) << " dBFS";
        loudest = std::max (loudest, peak);
    }
    EXPECT_GT (loudest, juce::Decibels::decibelsToGain (-1.0f)) << juce::Decibels::gainToDecibels (loudest) << " dBFS";
}

// The demo that scripts/build.sh renders: vorlek-host's built-in performance
// through the shipped plug-in, at the default volume. Its loudest accent
// peaks at -1 dBFS or below, so that a 16-bit copy of it does not clip.
TEST (KitHeadroom, builtInDemoPeaksAtMinusOneDbfsOrBelow)
{
    kittest::TemporaryFolder temporary;
    const auto demo = temporary.folder.getChildFile ("demo.wav");

    juce::ChildProcess host;
    ASSERT_TRUE (host.start (juce::StringArray { VORLEK_HOST_PATH, "render", VORLEK_PLUGIN_PATH,
                                                 "--out", demo.getFullPathName(), "--midi-out", "-" }));
    const auto output = host.readAllProcessOutput();
    ASSERT_TRUE (host.waitForProcessToFinish (60000)) << output;
    ASSERT_EQ (host.getExitCode(), 0u) << output;

    juce::WavAudioFormat format;
    std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (demo.createInputStream().release(), true));
    ASSERT_NE (reader, nullptr) << output;
    ASSERT_EQ (reader->numChannels, 2u);
    ASSERT_GT (reader->lengthInSamples, 44100 * 16) << "the eight bars and the bar after them";

    juce::AudioBuffer<float> audio (2, (int) reader->lengthInSamples);
    ASSERT_TRUE (reader->read (&audio, 0, audio.getNumSamples(), 0, true, true));

    int overFullScale = 0;
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            overFullScale += std::abs (audio.getSample (c, i)) > 1.0f ? 1 : 0;

    const float peak = audio.getMagnitude (0, audio.getNumSamples());
    EXPECT_LE (peak, juce::Decibels::decibelsToGain (-1.0f))
        << juce::Decibels::gainToDecibels (peak) << " dBFS, " << overFullScale << " samples over full scale";
    EXPECT_GT (peak, 0.25f) << "the demo sounds";
}
