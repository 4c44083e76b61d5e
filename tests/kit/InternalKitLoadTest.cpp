// Loading the internal kit: velocity tables, rate conversion, the modes that
// load nothing.

#include "../../src/processor/Kit.h"
#include "../../src/processor/VorlekAudioProcessor.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    void prepare (VorlekAudioProcessor& p, double rate)
    {
        p.setRateAndBufferSizeDetails (rate, 512);
        p.prepareToPlay (rate, 512);
    }

    float peakOf (const juce::AudioBuffer<float>& b)
    {
        return b.getMagnitude (0, b.getNumSamples());
    }

    // The snare as stored, in float: 16-bit value / 32768.
    float storedSnareSample (int channel, int frame)
    {
        int size = 0;
        const auto* bytes = reinterpret_cast<const unsigned char*> (findKitResource ("Snare_wav", size));
        const int i = 44 + frame * 4 + channel * 2;
        return (float) (std::int16_t) (bytes[i] | (bytes[i + 1] << 8)) / 32768.0f;
    }

    constexpr int internalKitFrames[DrumPiece::count] = { 9776, 3995, 4648, 16651, 23311, 73013, 53522, 22209, 25784, 27904 };
} // namespace

TEST (InternalKitLoad, VelocityTablesUseLayerZeroWithLinearGain)
{
    VorlekAudioProcessor p;
    prepare (p, 44100.0);

    EXPECT_EQ (p.numVelocityLayers, 1);
    for (int v = 0; v < 128; ++v)
        ASSERT_EQ (p.layerForVelocity[v], 0) << v;
    EXPECT_EQ (p.velocityGain[0], 0.0f);
    EXPECT_EQ (p.velocityGain[64], 64.0f / 127.0f);
    EXPECT_EQ (p.velocityGain[127], 1.0f);

    for (int piece = 0; piece < DrumPiece::count; ++piece)
    {
        EXPECT_NE (p.kitResourceData[piece], nullptr);
        EXPECT_EQ (p.kitResourceSize[piece], 44 + internalKitFrames[piece] * 4);
    }
}

// At the kit's own rate the samples are the stored ones; elsewhere every layer
// is converted to trunc(frames * rate / 44100 + 1) frames, and each reload
// starts again from the embedded files.
TEST (InternalKitLoad, LayersAreAtTheHostRate)
{
    VorlekAudioProcessor p;

    struct Case
    {
        double rate;
        int snareFrames;
    };

    VorlekAudioProcessor atKitRate;
    prepare (atKitRate, 44100.0);

    for (const auto c : { Case { 48000.0, 10641 }, Case { 22050.0, 4889 }, Case { 44100.0, 9776 }, Case { 96000.0, 21282 }, Case { 44100.0, 9776 } })
    {
        SCOPED_TRACE (c.rate);
        prepare (p, c.rate);

        EXPECT_EQ (p.sampleLayers[DrumPiece::snare][0].getNumSamples(), c.snareFrames);
        for (int piece = 0; piece < DrumPiece::count; ++piece)
        {
            const auto& layer = p.sampleLayers[piece][0];
            const int expected = c.rate == 44100.0 ? internalKitFrames[piece]
                                                   : (int) (internalKitFrames[piece] * c.rate / 44100.0 + 1.0);
            EXPECT_EQ (layer.getNumChannels(), 2) << piece;
            EXPECT_EQ (layer.getNumSamples(), expected) << piece;
            // The sound came across (hi-hats lose much of their top at 22,050 Hz)
            // and stays below full scale.
            EXPECT_GT (peakOf (layer), 0.35f * peakOf (atKitRate.sampleLayers[piece][0])) << piece;
            EXPECT_LT (peakOf (layer), 1.0f) << piece;
        }

        if (c.rate == 44100.0)
        {
            const auto& snare = p.sampleLayers[DrumPiece::snare][0];
            for (int i = 0; i < snare.getNumSamples(); i += 97)
                for (int ch = 0; ch < 2; ++ch)
                    ASSERT_EQ (snare.getSample (ch, i), storedSnareSample (ch, i)) << i;
        }
    }
}

TEST (InternalKitLoad, MidiOutputModesAndUnusableRatesLoadNothing)
{
    for (const int mode : { (int) KitMode::midiOutput, (int) KitMode::midiOutputAlternate, 7 })
    {
        VorlekAudioProcessor p;
        p.kitMode = mode;
        prepare (p, 48000.0);
        for (int piece = 0; piece < DrumPiece::count; ++piece)
            for (int b = 0; b < VorlekAudioProcessor::numLayers; ++b)
                ASSERT_EQ (p.sampleLayers[piece][b].getNumChannels(), 0) << mode;
        EXPECT_EQ (p.layerForVelocity[100], 0);
        EXPECT_EQ (p.velocityGain[100], 100.0f / 127.0f);
    }

    // A loaded kit stays as it was in a MIDI mode and at a rate of 0, NaN or below 0.
    VorlekAudioProcessor p;
    prepare (p, 44100.0);
    p.kitMode = KitMode::midiOutput;
    prepare (p, 48000.0);
    EXPECT_EQ (p.sampleLayers[DrumPiece::snare][0].getNumSamples(), 9776);

    p.kitMode = KitMode::internalKit;
    for (const double rate : { 0.0, -44100.0, std::nan ("") })
    {
        p.loadKit (rate);
        EXPECT_EQ (p.sampleLayers[DrumPiece::snare][0].getNumSamples(), 9776);
    }
}

TEST (Resampling, ConstantSignalKeepsItsLevelAndLength)
{
    juce::AudioBuffer<float> source (3, 1000), destination;
    for (int c = 0; c < 3; ++c)
        juce::FloatVectorOperations::fill (source.getWritePointer (c), 0.25f * (float) (c + 1), 1000);

    resampleBuffer (source, 48000.0, destination, 44100.0);
    ASSERT_EQ (destination.getNumChannels(), 3);
    ASSERT_EQ (destination.getNumSamples(), 919); // 918.75 + 1, truncated
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR (destination.getSample (c, 500), 0.25f * (float) (c + 1), 0.01f);

    // Nothing to convert to or from: empty, not undefined.
    for (const double bad : { 0.0, -1.0, std::nan (""), HUGE_VAL })
    {
        resampleBuffer (source, bad, destination, 44100.0);
        EXPECT_EQ (destination.getNumSamples(), 0);
        resampleBuffer (source, 44100.0, destination, bad);
        EXPECT_EQ (destination.getNumSamples(), 0);
    }
}
