// Loading a kit folder: 160 files, velocity layers, rate conversion, files
// with more or fewer channels, and broken files.

#include "../../src/processor/VorlekAudioProcessor.h"
#include "KitTestFiles.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace kittest;

namespace
{
    void prepare (VorlekAudioProcessor& p, double rate, int block = 512)
    {
        p.setRateAndBufferSizeDetails (rate, block);
        p.prepareToPlay (rate, block);
    }

    // Starts the grid and strikes a piece at sample 0 of the next block.
    void strike (VorlekAudioProcessor& p, int piece, int velocity)
    {
        p.resetEngine();
        p.running = true;
        p.playHit (piece, velocity);
    }

    struct FolderKit : ::testing::Test
    {
        std::unique_ptr<VorlekAudioProcessor> makeProcessor (const juce::File& folder)
        {
            auto p = std::make_unique<VorlekAudioProcessor>();
            p->kitMode = KitMode::kitFolder;
            p->kitFolderPath = folder;
            p->launchKitFolderDialog = [this] (VorlekAudioProcessor::KitFolderAnswer) { ++dialogs; };
            return p;
        }

        TemporaryFolder temp;
        int dialogs = 0;
    };
} // namespace

// 160 files at 48 kHz into a 44.1 kHz host: every layer holds its own file,
// converted, and both tables are rewritten for sixteen layers.
TEST_F (FolderKit, LoadsEveryLayerAtAnotherRate)
{
    writeKitFolder (temp.folder, 48000, 480);
    auto p = makeProcessor (temp.folder);
    prepare (*p, 44100.0);

    EXPECT_EQ (dialogs, 0);
    EXPECT_FALSE (p->isKitFolderDialogOpen());
    EXPECT_EQ (p->numVelocityLayers, 16);

    for (int piece = 0; piece < 10; ++piece)
    {
        for (int b = 0; b < 16; ++b)
        {
            const auto& layer = p->sampleLayers[piece][b];
            ASSERT_EQ (layer.getNumChannels(), 2);
            ASSERT_EQ (layer.getNumSamples(), 442); // 480 * 44100 / 48000 + 1
            for (int c = 0; c < 2; ++c)
                ASSERT_NEAR (layer.getSample (c, 220) * 32768.0f, (float) fileLevel (piece, b), 0.02f * (float) fileLevel (piece, b));
        }
    }

    for (int v = 0; v < 128; ++v)
    {
        const int b = v / 8;
        ASSERT_EQ (p->layerForVelocity[v], b) << v;
        ASSERT_EQ (p->velocityGain[v], (float) v / (float) (8 * b + 7)) << v;
    }

    struct Row
    {
        int velocity, layer;
        float gain;
    };
    for (const auto r : { Row { 7, 0, 1.0f }, Row { 8, 1, 8.0f / 15.0f }, Row { 120, 15, 120.0f / 127.0f }, Row { 127, 15, 1.0f } })
    {
        EXPECT_EQ (p->layerForVelocity[r.velocity], r.layer) << r.velocity;
        EXPECT_FLOAT_EQ (p->velocityGain[r.velocity], r.gain) << r.velocity;
    }
}

// Channels beyond the second are loaded but only channels 0 and 1 are heard.
TEST_F (FolderKit, FourChannelFileLoadsFourChannelsAndPlaysTwo)
{
    const int levels[4] = { 1000, -2000, 12000, -16000 };
    writeFile (kitFile (temp.folder, DrumPiece::snare, 0),
               wavBytes (4, 44100, 300, [&] (int c, int i) { return levels[c] + i; }));

    auto p = makeProcessor (temp.folder);
    prepare (*p, 44100.0);
    const auto& layer = p->sampleLayers[DrumPiece::snare][0];
    ASSERT_EQ (layer.getNumChannels(), 4);
    ASSERT_EQ (layer.getNumSamples(), 300);
    EXPECT_FLOAT_EQ (layer.getSample (3, 10), (float) (levels[3] + 10) / 32768.0f);

    strike (*p, DrumPiece::snare, 7); // layer 0 at gain 1.0
    juce::AudioBuffer<float> out (2, 512);
    juce::MidiBuffer midi;
    p->processBlock (out, midi);

    for (int k = 0; k < 512; ++k)
    {
        for (int c = 0; c < 2; ++c)
        {
            const float expected = (k >= 1 && k < 300) ? layer.getSample (c, k) : 0.0f;
            ASSERT_EQ (out.getSample (c, k), expected) << "channel " << c << " sample " << k;
        }
    }
}

// Broken files leave their layers empty (silent) or load what they hold; the
// other files load, and every velocity of every piece plays without a fault.
TEST_F (FolderKit, BrokenFilesLoadTheRest)
{
    writeKitFolder (temp.folder, 44100, 200);
    const auto sample = [] (int c, int i) { return 1000 + 10 * i + c; };

    kitFile (temp.folder, 0, 0).deleteFile(); // missing
    auto truncated = wavBytes (2, 44100, 1000, sample);
    truncated.resize (44 + 100 * 4);
    writeFile (kitFile (temp.folder, 1, 0), truncated);
    writeFile (kitFile (temp.folder, 2, 0), wavBytes (1, 44100, 300, sample));                       // mono
    writeFile (kitFile (temp.folder, 3, 0), wavBytes (2, 44100, 0, sample));                         // no frames
    kitFile (temp.folder, 4, 0).replaceWithText ("these are not the samples you are looking for\n"); // not a WAV
    kitFile (temp.folder, 5, 0).deleteFile();
    kitFile (temp.folder, 5, 0).create(); // empty file
    kitFile (temp.folder, 6, 0).deleteFile();
    kitFile (temp.folder, 6, 0).createDirectory();                                        // a folder
    writeFile (kitFile (temp.folder, 7, 0), wavBytes (2, 44100, 50, sample, 0x3FFFFFF0)); // claims 4 GB
    writeFile (kitFile (temp.folder, 8, 0), wavBytes (2, 1, 50, sample));                 // 1 Hz
    auto cutHeader = wavBytes (2, 48000, 300, sample);
    cutHeader.resize (20);
    writeFile (kitFile (temp.folder, 9, 0), cutHeader); // header cut short

    // The internal kit first: its samples must not be left in the folder's layers.
    auto p = makeProcessor (temp.folder);
    p->kitMode = KitMode::internalKit;
    prepare (*p, 44100.0);
    p->kitMode = KitMode::kitFolder;
    prepare (*p, 44100.0);

    const auto& layers = p->sampleLayers;
    for (const int piece : { 0, 3, 4, 5, 6, 9 })
        EXPECT_EQ (layers[piece][0].getNumSamples(), 0) << piece;

    EXPECT_GE (layers[1][0].getNumSamples(), 100);
    EXPECT_LE (layers[1][0].getNumSamples(), 111);
    EXPECT_FLOAT_EQ (layers[1][0].getSample (1, 99), (float) sample (1, 99) / 32768.0f);

    ASSERT_EQ (layers[2][0].getNumChannels(), 2);
    ASSERT_EQ (layers[2][0].getNumSamples(), 300);
    for (int i = 0; i < 300; ++i)
        ASSERT_EQ (layers[2][0].getSample (1, i), layers[2][0].getSample (0, i));

    // What the file holds (its 244 bytes as frames at most), not what it claims.
    EXPECT_GE (layers[7][0].getNumSamples(), 50);
    EXPECT_LE (layers[7][0].getNumSamples(), 61);
    EXPECT_LE (layers[8][0].getNumSamples(), 60 * 44100 + 1); // a minute at most

    for (int piece = 0; piece < 10; ++piece)
        for (int b = 1; b < 16; ++b)
            ASSERT_EQ (layers[piece][b].getNumSamples(), 200) << piece << "_" << b;

    // Every piece at every layer's velocities: finite output, no fault.
    juce::AudioBuffer<float> out (2, 256);
    juce::MidiBuffer midi;
    for (int piece = 0; piece < 10; ++piece)
    {
        for (int v = 1; v < 128; v += 3)
        {
            strike (*p, piece, v);
            for (int block = 0; block < 3; ++block)
            {
                p->processBlock (out, midi);
                for (int c = 0; c < 2; ++c)
                    for (int k = 0; k < out.getNumSamples(); ++k)
                        ASSERT_TRUE (std::isfinite (out.getSample (c, k)));
            }
        }
    }
}
