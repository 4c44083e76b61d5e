// What the editor's controls do to the processor, and how the editor shows
// the processor's settings when it opens.

#include "EditorTestKit.h"

#include <cmath>

using namespace editortest;

namespace
{
    struct HandlerTest : EditorTest
    {
        // A real click: JUCE's own click path, radio group included.
        static void click (juce::Button& button)
        {
            button.triggerClick();
            runMessages();
        }

        bool rowShown (int resolution) const
        {
            auto* const* row = editor->getProgressionBarRow (resolution);
            for (int c = 0; c < 4 * resolution; ++c)
                if (! row[c]->isVisible())
                    return false;
            return true;
        }

        bool onlyRowShown (int resolution) const
        {
            for (int r : { 1, 2, 4 })
            {
                auto* const* row = editor->getProgressionBarRow (r);
                for (int c = 0; c < 4 * r; ++c)
                    if (row[c]->isVisible() != (r == resolution))
                        return false;
            }
            return true;
        }
    };
} // namespace

TEST_F (HandlerTest, aResolutionAppliesAtOnceOnlyWhileTheGridIsIdle)
{
    auto& e = openEditor();
    runMessages(); // the opening's own notifications

    // Stopped: "16" applies at once, and the 16-cell row shows.
    processor->tempoChanged = false;
    e.hiHatComboBox->setSelectedId (3, juce::sendNotificationSync);
    EXPECT_EQ (processor->resolution.load(), 4);
    EXPECT_TRUE (processor->tempoChanged.load());
    EXPECT_EQ (processor->pendingResolution.load(), 0);
    EXPECT_TRUE (runMessagesUntil ([&] { return onlyRowShown (4); }));

    // Running: "4" waits for the next beat start, or for STOP.
    processor->running = true;
    processor->tempoChanged = false;
    e.hiHatComboBox->setSelectedId (1, juce::sendNotificationSync);
    EXPECT_EQ (processor->resolution.load(), 4);
    EXPECT_EQ (processor->pendingResolution.load(), 1);
    EXPECT_FALSE (processor->tempoChanged.load());

    click (*e.stopButton);
    EXPECT_FALSE (processor->running.load());
    EXPECT_EQ (processor->resolution.load(), 1);
    EXPECT_EQ (processor->pendingResolution.load(), 0);
    EXPECT_TRUE (runMessagesUntil ([&] { return onlyRowShown (1); }));

    // The engine applies a pending choice itself at the next beat start.
    processor->prepareToPlay (44100.0, 512);
    processor->setRateAndBufferSizeDetails (44100.0, 512);
    click (*e.startButton);
    e.hiHatComboBox->setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (processor->pendingResolution.load(), 2);
    juce::AudioBuffer<float> audio (2, 512);
    juce::MidiBuffer midi;
    for (int b = 0; b < 200 && processor->pendingResolution.load() != 0; ++b)
        processor->processBlock (audio, midi);
    EXPECT_EQ (processor->resolution.load(), 2);
    EXPECT_TRUE (runMessagesUntil ([&] { return onlyRowShown (2); }));
}

TEST_F (HandlerTest, aChoiceMadeWhileTheHostDrivesWaitsForTheEndOfHostSync)
{
    processor->hostSynced = true;
    auto& e = openEditor();
    runMessages();

    e.hiHatComboBox->setSelectedId (3, juce::sendNotificationSync);
    EXPECT_EQ (processor->pendingResolution.load(), 4);
    EXPECT_NE (processor->resolution.load(), 4);

    // The host stops: the processor lets go and tells the editor.
    processor->hostSynced = false;
    e.setControlHighlight ({ EditorEvent::hostSyncEnded, true, {} });
    EXPECT_TRUE (runMessagesUntil ([&] { return e.startButton->isEnabled(); }));
    EXPECT_TRUE (e.stopButton->isEnabled());
    EXPECT_TRUE (e.tempoSlider->isEnabled());
    EXPECT_EQ (processor->resolution.load(), 4);
    EXPECT_EQ (processor->pendingResolution.load(), 0);
    EXPECT_TRUE (runMessagesUntil ([&] { return onlyRowShown (4); }));
}

TEST_F (HandlerTest, slidersWriteTheirSettings)
{
    auto& e = openEditor();
    runMessages();

    // The volume slider shows the square root of the gain.
    e.volumeSlider->setValue (0.5, juce::sendNotificationSync);
    EXPECT_DOUBLE_EQ (processor->volume.load(), 0.25);

    // Tempo: a new value sets tempoChanged, the same value does not.
    processor->tempoChanged = false;
    e.tempoSlider->setValue (processor->tempo.load(), juce::sendNotificationSync);
    e.sliderValueChanged (e.tempoSlider.get());
    EXPECT_FALSE (processor->tempoChanged.load());
    e.tempoSlider->setValue (97.0, juce::sendNotificationSync);
    EXPECT_EQ (processor->tempo.load(), 97.0);
    EXPECT_TRUE (processor->tempoChanged.load());

    e.velocitySensitivitySlider->setValue (0.3, juce::sendNotificationSync);
    e.dynamicSensitivitySlider->setValue (0.7, juce::sendNotificationSync);
    EXPECT_DOUBLE_EQ (processor->velocitySensitivity.load(), 0.3);
    EXPECT_DOUBLE_EQ (processor->dynamicSensitivity.load(), 0.7);

    // Reopened, the editor shows the same positions.
    closeEditor();
    auto& reopened = openEditor();
    runMessages();
    EXPECT_DOUBLE_EQ (reopened.volumeSlider->getValue(), 0.5);
    EXPECT_DOUBLE_EQ (processor->volume.load(), 0.25);
    EXPECT_EQ (reopened.tempoSlider->getValue(), 97.0);
    EXPECT_DOUBLE_EQ (reopened.velocitySensitivitySlider->getValue(), 0.3);
    EXPECT_DOUBLE_EQ (reopened.dynamicSensitivitySlider->getValue(), 0.7);
}

TEST_F (HandlerTest, specialEventsFollowsTheTwoSensitivitySliders)
{
    auto& e = openEditor();
    EXPECT_FALSE (e.specialEventsLabel->isEnabled()); // whatever the sensitivities
    runMessages();
    EXPECT_TRUE (e.specialEventsLabel->isEnabled()); // the opening's notifications: both are 0.5

    struct Case
    {
        double velocity, dynamic;
        bool enabled;
    };
    const Case cases[] = { { 0.0, 0.0, false }, { 0.2, 0.0, true }, { 0.0, 0.0, false }, { 0.0, 0.01, true }, { 1.0, 1.0, true } };
    for (const auto& c : cases)
    {
        e.velocitySensitivitySlider->setValue (c.velocity, juce::dontSendNotification);
        e.dynamicSensitivitySlider->setValue (c.dynamic, juce::dontSendNotification);
        // Any slider's change re-reads the two sliders (not the settings).
        e.sliderValueChanged (e.volumeSlider.get());
        EXPECT_EQ (e.specialEventsLabel->isEnabled(), c.enabled) << c.velocity << " " << c.dynamic;
    }
}

TEST_F (HandlerTest, theKitChoiceSwitchesBetweenSamplesAndMidiOutput)
{
    processor->setRateAndBufferSizeDetails (48000.0, 512);
    processor->prepareToPlay (48000.0, 512);
    auto& e = openEditor();
    runMessages();

    const auto* loaded = processor->sampleLayers[DrumPiece::kick][0].getReadPointer (0);
    const int loadedLength = processor->sampleLayers[DrumPiece::kick][0].getNumSamples();
    ASSERT_GT (loadedLength, 0);

    e.drumKitComboBox->setSelectedId (KitMode::midiOutput, juce::sendNotificationSync);
    EXPECT_EQ (processor->kitMode.load(), KitMode::midiOutput);
    EXPECT_FALSE (e.volumeSlider->isEnabled());
    EXPECT_TRUE (e.drumMapButton->isVisible());
    EXPECT_EQ (processor->sampleLayers[DrumPiece::kick][0].getReadPointer (0), loaded); // nothing loaded
    EXPECT_FALSE (processor->isSuspended());

    // Back to the internal kit: reloaded at the processor's own rate.
    processor->sampleLayers[DrumPiece::kick][0].setSize (2, 0);
    e.drumKitComboBox->setSelectedId (KitMode::internalKit, juce::sendNotificationSync);
    EXPECT_EQ (processor->kitMode.load(), KitMode::internalKit);
    EXPECT_TRUE (e.volumeSlider->isEnabled());
    EXPECT_FALSE (e.drumMapButton->isVisible());
    EXPECT_EQ (processor->sampleLayers[DrumPiece::kick][0].getNumSamples(), loadedLength);
    EXPECT_FALSE (processor->isSuspended());
}

TEST_F (HandlerTest, theKitReloadHoldsBlocksOff)
{
    processor->setRateAndBufferSizeDetails (44100.0, 512);
    processor->prepareToPlay (44100.0, 512);
    auto& e = openEditor();
    runMessages();
    e.drumKitComboBox->setSelectedId (KitMode::midiOutput, juce::sendNotificationSync);

    // A block in progress delays the change until it ends.
    EXPECT_TRUE (waitsForABlockInProgress (
        *processor, [&] { e.drumKitComboBox->setSelectedId (KitMode::internalKit, juce::sendNotificationSync); },
        [&] { EXPECT_EQ (processor->kitMode.load(), KitMode::midiOutput); }));
    EXPECT_EQ (processor->kitMode.load(), KitMode::internalKit);
}

TEST_F (HandlerTest, stopWaitsForABlockInProgressBeforeTheReset)
{
    processor->setRateAndBufferSizeDetails (44100.0, 512);
    processor->prepareToPlay (44100.0, 512);
    auto& e = openEditor();
    runMessages();
    click (*e.startButton);
    juce::AudioBuffer<float> audio (2, 512);
    juce::MidiBuffer midi;
    for (int b = 0; b < 20; ++b)
        processor->processBlock (audio, midi);
    ASSERT_NE (processor->currentPosition, GridPosition {});
    // Only notes and the reset change the history.
    for (auto& v : processor->velocityHistory)
        v = 40;

    // The block still in the engine when STOP is clicked works on the
    // engine's state as it was (here: one more grid event); the reset comes
    // after it.
    EXPECT_TRUE (waitsForABlockInProgress (
        *processor, [&] { click (*e.stopButton); },
        [&] {
            processor->processGridEvent();
            EXPECT_EQ (processor->velocityHistory[0], 40);
        }));
    EXPECT_FALSE (processor->running.load());
    EXPECT_EQ (processor->velocityHistory[0], 90);
    EXPECT_EQ (processor->currentPosition, GridPosition {});
}

TEST_F (HandlerTest, everyBassClickReleasesTheBassNotes)
{
    auto& e = openEditor();
    for (bool on : { true, false, true })
    {
        processor->bassProcessor.allNotesOffPending = false;
        click (*e.bassToggle);
        EXPECT_EQ (e.bassToggle->getToggleState(), on);
        EXPECT_EQ (processor->bassEnabled.load(), on);
        EXPECT_TRUE (processor->bassProcessor.allNotesOffPending.load());
    }

    for (auto [toggle, setting] : { std::pair { e.autoKickToggle.get(), &processor->autoKick },
                                    std::pair { e.autoSnareToggle.get(), &processor->autoSnare } })
    {
        const bool before = setting->load();
        click (*toggle);
        EXPECT_EQ (setting->load(), ! before) << toggle->getName();
        click (*toggle);
        EXPECT_EQ (setting->load(), before) << toggle->getName();
    }
}

TEST_F (HandlerTest, startAndStopFollowTheirRadioGroupsOrder)
{
    processor->setRateAndBufferSizeDetails (44100.0, 512);
    processor->prepareToPlay (44100.0, 512);
    auto& e = openEditor();
    runMessages();

    // From stopped, START runs STOP's steps first: a pending resolution is
    // applied (the grid still idle), then the grid starts.
    processor->pendingResolution = 4;
    click (*e.startButton);
    EXPECT_TRUE (e.startButton->getToggleState());
    EXPECT_FALSE (e.stopButton->getToggleState());
    EXPECT_TRUE (processor->running.load());
    EXPECT_EQ (processor->resolution.load(), 4);
    EXPECT_EQ (processor->pendingResolution.load(), 0);

    // A second START while running leaves the grid alone.
    processor->currentPosition.bar = 7;
    processor->nextPosition.bar = 7;
    click (*e.startButton);
    EXPECT_TRUE (processor->running.load());
    EXPECT_EQ (processor->currentPosition.bar, 7);

    // STOP while running: START's steps (nothing), then STOP's: the grid
    // stops and is reset.
    click (*e.stopButton);
    EXPECT_FALSE (processor->running.load());
    EXPECT_TRUE (e.stopButton->getToggleState());
    EXPECT_EQ (processor->currentPosition.bar, 0);

    // A second STOP resets once more.
    processor->currentPosition.bar = 3;
    click (*e.stopButton);
    EXPECT_EQ (processor->currentPosition.bar, 0);

    // The drum map button shows the drum map window (which, without a
    // display, waits for one).
    click (*e.drumMapButton);
    EXPECT_FALSE (e.drumMapWindow.isVisible());
}

TEST_F (HandlerTest, openingShowsTheProcessorsSettings)
{
    struct Case
    {
        int resolution, item;
        int kitMode, shownKit;
        bool volumeEnabled, drumMapButtonShown;
        bool autoKick, autoSnare;
    };
    const Case cases[] = {
        { 1, 1, KitMode::internalKit, KitMode::internalKit, true, false, true, false },
        { 2, 2, KitMode::midiOutput, KitMode::midiOutput, false, true, false, true },
        { 4, 3, KitMode::midiOutputAlternate, 0, true, false, true, true }, // no item for -2: nothing shown
        { 2, 2, KitMode::kitFolder, 0, true, false, false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.kitMode);
        processor->resolution = c.resolution;
        processor->kitMode = c.kitMode;
        processor->volume = 0.36;
        processor->tempo = 133.0;
        processor->autoKick = c.autoKick;
        processor->autoSnare = c.autoSnare;
        processor->bassEnabled = true;
        processor->velocitySensitivity = 0.0;
        processor->dynamicSensitivity = 0.0;
        processor->drumMapNote[7] = 60;

        auto& e = openEditor();
        EXPECT_DOUBLE_EQ (e.volumeSlider->getValue(), 0.6);
        EXPECT_EQ (e.tempoSlider->getValue(), 133.0);
        EXPECT_EQ (e.hiHatComboBox->getSelectedId(), c.item);
        EXPECT_EQ (e.autoKickToggle->getToggleState(), c.autoKick);
        EXPECT_EQ (e.autoSnareToggle->getToggleState(), c.autoSnare);
        EXPECT_TRUE (e.bassToggle->getToggleState());
        EXPECT_EQ (e.drumKitComboBox->getSelectedId(), c.shownKit);
        EXPECT_EQ (e.volumeSlider->isEnabled(), c.volumeEnabled);
        EXPECT_EQ (e.drumMapButton->isVisible(), c.drumMapButtonShown);
        EXPECT_EQ (e.drumMapComponent->noteBoxes[7]->getText(), "60(C3)");

        // The opening's notifications write the same values back and show
        // the row of the resolution; the kit is left as it is.
        runMessages();
        EXPECT_EQ (processor->kitMode.load(), c.kitMode);
        EXPECT_DOUBLE_EQ (processor->volume.load(), 0.36);
        EXPECT_EQ (processor->resolution.load(), c.resolution);
        EXPECT_FALSE (e.specialEventsLabel->isEnabled());
        EXPECT_TRUE (runMessagesUntil ([&] { return onlyRowShown (c.resolution); }));
        closeEditor();
    }
}
