// The kit-folder dialog: opened on the message thread only, one at a time;
// a cancel keeps the kit, a chosen folder is loaded with processing suspended.
// The tests put their own dialog in place of the native one.

#include "../../src/processor/VorlekAudioProcessor.h"
#include "KitTestFiles.h"

#include <gtest/gtest.h>

#include <thread>

namespace juce
{
    // JUCE's own step of the message loop (declared in its messaging code).
    bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

using namespace kittest;

namespace
{
    struct KitFolderDialog : ::testing::Test
    {
        // This thread becomes the message thread.
        juce::ScopedJuceInitialiser_GUI juceInitialiser;
        TemporaryFolder temp;

        std::unique_ptr<VorlekAudioProcessor> p = std::make_unique<VorlekAudioProcessor>();
        int launches = 0;
        bool launchedOnMessageThread = true;
        VorlekAudioProcessor::KitFolderAnswer answer;

        void SetUp() override
        {
            p->launchKitFolderDialog = [this] (VorlekAudioProcessor::KitFolderAnswer a) {
                ++launches;
                launchedOnMessageThread = launchedOnMessageThread && juce::MessageManager::existsAndIsCurrentThread();
                answer = std::move (a);
            };
        }

        void prepare (double rate)
        {
            p->setRateAndBufferSizeDetails (rate, 512);
            p->prepareToPlay (rate, 512);
        }

        static void runMessages()
        {
            while (juce::dispatchNextMessageOnSystemQueue (true))
            {
            }
        }
    };
} // namespace

TEST_F (KitFolderDialog, CancelKeepsTheKitAndTheNextLoadAsksAgain)
{
    prepare (44100.0); // the internal kit
    p->kitMode = KitMode::kitFolder;

    // The host prepares on a thread of its own: the dialog is only requested.
    std::thread host ([this] { prepare (44100.0); });
    host.join();
    EXPECT_EQ (launches, 0);
    EXPECT_TRUE (p->isKitFolderDialogOpen());

    prepare (44100.0); // while one is open, no second one
    runMessages();
    EXPECT_EQ (launches, 1);
    EXPECT_TRUE (launchedOnMessageThread);

    answer (juce::File());
    EXPECT_FALSE (p->isKitFolderDialogOpen());
    EXPECT_EQ (p->kitFolderPath, juce::File());
    EXPECT_EQ (p->sampleLayers[DrumPiece::snare][0].getNumSamples(), 9776);
    EXPECT_EQ (p->numVelocityLayers, 1);
    EXPECT_EQ (p->layerForVelocity[127], 0);
    EXPECT_EQ (p->velocityGain[64], 64.0f / 127.0f);

    prepare (44100.0);
    runMessages();
    EXPECT_EQ (launches, 2);
}

TEST_F (KitFolderDialog, ChosenFolderIsLoadedAndKept)
{
    writeKitFolder (temp.folder, 44100, 100);
    p->kitMode = KitMode::kitFolder;
    prepare (48000.0);
    runMessages();
    ASSERT_EQ (launches, 1);

    answer (temp.folder);
    EXPECT_FALSE (p->isKitFolderDialogOpen());
    EXPECT_FALSE (p->isSuspended());
    EXPECT_EQ (p->kitFolderPath, temp.folder);
    EXPECT_EQ (p->numVelocityLayers, 16);
    EXPECT_EQ (p->sampleLayers[9][15].getNumSamples(), 109); // at the host's 48 kHz

    // Later loads use the folder without asking.
    prepare (44100.0);
    runMessages();
    EXPECT_EQ (launches, 1);
    EXPECT_EQ (p->sampleLayers[9][15].getNumSamples(), 100);
}

TEST_F (KitFolderDialog, ProcessorGoneBeforeTheDialogOrItsAnswer)
{
    p->kitMode = KitMode::kitFolder;
    prepare (44100.0);
    p.reset();
    runMessages(); // the request finds no processor
    EXPECT_EQ (launches, 0);

    p = std::make_unique<VorlekAudioProcessor>();
    SetUp();
    p->kitMode = KitMode::kitFolder;
    prepare (44100.0);
    runMessages();
    ASSERT_EQ (launches, 1);
    p.reset();
    answer (temp.folder); // nothing left to load into
}
