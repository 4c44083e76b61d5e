// What the editor's controls do and how they show the processor's settings,
// and the opening and closing of the event channel.
//
// Thread: all of it runs on the message thread.

#include "MidiDrumMapComponent.h"
#include "VorlekEditor.h"
#include "VorlekEditorUpdaters.h"
#include "VorlekEditorWidgets.h"
#include "processor/VorlekAudioProcessor.h"

#include <cmath>

namespace
{
    constexpr auto relaxed = std::memory_order_relaxed;

    // The hi-hat choice's item ids give the resolution in steps per beat.
    int resolutionForHiHatItem (int itemId) noexcept
    {
        switch (itemId)
        {
            case 1: return 1;
            case 2: return 2;
            case 3: return 4;
            default: return 0;
        }
    }

    int hiHatItemForResolution (int resolution) noexcept
    {
        switch (resolution)
        {
            case 2: return 2;
            case 4: return 3;
            default: return 1;
        }
    }

    bool showsDrumMapButton (int kitMode) noexcept
    {
        return kitMode == KitMode::midiOutput || kitMode == KitMode::midiOutputAlternate;
    }
} // namespace

//==============================================================================
// Control handlers.

void VorlekEditor::applyChosenResolution (int resolution)
{
    auto& p = getVorlekProcessor();

    if (p.running.load (relaxed) || p.hostSynced.load (relaxed))
    {
        // The engine applies it at the next beat start.
        p.pendingResolution.store (resolution, relaxed);
        return;
    }

    p.resolution.store (resolution, relaxed);
    p.tempoChanged.store (true, std::memory_order_release);
    p.onResolutionChanged();
    p.pendingResolution.store (0, relaxed);
}

void VorlekEditor::sliderValueChanged (juce::Slider* slider)
{
    auto& p = getVorlekProcessor();
    const double value = slider->getValue();

    if (slider == volumeSlider.get())
    {
        // The slider shows the square root of the gain.
        p.volume.store (value * value, relaxed);
    }
    else if (slider == tempoSlider.get())
    {
        if (value != p.tempo.load (relaxed))
        {
            p.tempo.store (value, relaxed);
            p.tempoChanged.store (true, std::memory_order_release);
        }
    }
    else if (slider == velocitySensitivitySlider.get())
    {
        p.velocitySensitivity.store (value, relaxed);
    }
    else if (slider == dynamicSensitivitySlider.get())
    {
        p.dynamicSensitivity.store (value, relaxed);
    }

    specialEventsLabel->setEnabled (velocitySensitivitySlider->getValue() > 0.0 || dynamicSensitivitySlider->getValue() > 0.0);
}

void VorlekEditor::comboBoxChanged (juce::ComboBox* box)
{
    auto& p = getVorlekProcessor();

    if (box == hiHatComboBox.get())
    {
        if (const int resolution = resolutionForHiHatItem (box->getSelectedId()); resolution != 0)
            applyChosenResolution (resolution);
    }
    else if (box == drumKitComboBox.get())
    {
        const int id = box->getSelectedId();
        volumeSlider->setEnabled (id != KitMode::midiOutput);
        drumMapButton->setVisible (showsDrumMapButton (id));

        // No block runs while the samples change.
        p.suspendProcessing (true);
        p.kitMode.store (id, relaxed);
        if (KitMode::isSampler (id))
            p.loadKit (p.getSampleRate());
        p.suspendProcessing (false);
    }
}

void VorlekEditor::buttonClicked (juce::Button* button)
{
    auto& p = getVorlekProcessor();

    // START and STOP are a radio group: a click that switches one on first
    // switches the other off, whose steps then run first.
    if (button == startButton.get())
    {
        if (! p.running.load (relaxed))
        {
            {
                const juce::ScopedLock lock (p.getCallbackLock());
                p.resetEngine();
            }
            p.running.store (true, relaxed);
        }
    }
    else if (button == stopButton.get())
    {
        p.running.store (false, relaxed);
        {
            // Waits for a block still inside the engine.
            const juce::ScopedLock lock (p.getCallbackLock());
            p.resetEngine();
        }
        applyPendingResolution();
    }
    else if (button == drumMapButton.get())
    {
        drumMapWindow.show();
    }
    else if (button == bassToggle.get())
    {
        const bool on = button->getToggleState();
        p.bassProcessor.allNotesOffPending.store (true, relaxed);
        p.bassEnabled.store (on, relaxed);
    }
    else if (button == autoKickToggle.get())
    {
        p.autoKick.store (button->getToggleState(), relaxed);
    }
    else if (button == autoSnareToggle.get())
    {
        p.autoSnare.store (button->getToggleState(), relaxed);
    }
}

void VorlekEditor::applyPendingResolution()
{
    resetProgressionBars();

    // Applied now when the grid is idle; otherwise it stays pending.
    if (const int pending = getVorlekProcessor().getPendingResolution(); pending != 0)
        applyChosenResolution (pending);
}

void VorlekEditor::resetProgressionBars()
{
    for (auto* cell : progressionBars)
    {
        if (cell->colour.load (relaxed) != ProgressionBar::offColour)
        {
            cell->colour.store (ProgressionBar::offColour, relaxed);
            cell->triggerAsyncUpdate();
        }
    }
}

void VorlekEditor::refreshFromProcessor()
{
    auto& p = getVorlekProcessor();

    volumeSlider->setValue (std::sqrt (p.volume.load (relaxed)), juce::sendNotificationAsync);
    tempoSlider->setValue (p.tempo.load (relaxed), juce::sendNotificationAsync);
    hiHatComboBox->setSelectedId (hiHatItemForResolution (p.getResolution()), juce::sendNotificationAsync);
    autoKickToggle->setToggleState (p.getAutoKick(), juce::dontSendNotification);
    autoSnareToggle->setToggleState (p.getAutoSnare(), juce::dontSendNotification);
    velocitySensitivitySlider->setValue (p.getVelocitySensitivity(), juce::sendNotificationAsync);
    dynamicSensitivitySlider->setValue (p.getDynamicSensitivity(), juce::sendNotificationAsync);

    drumKitComboBox->setSelectedId (p.kitMode.load (relaxed), juce::dontSendNotification);
    const int shownKit = drumKitComboBox->getSelectedId(); // 0 when the mode has no item
    volumeSlider->setEnabled (shownKit != KitMode::midiOutput);
    drumMapButton->setVisible (showsDrumMapButton (shownKit));

    bassToggle->setToggleState (p.bassEnabled.load (relaxed), juce::dontSendNotification);

    drumMapComponent->refreshFromProcessor();
}

//==============================================================================
// The channel opens when the editor is complete and closes first when it goes.

void VorlekEditor::startEventChannel()
{
    startStopButtonEnabler = std::make_unique<StartStopButtonEnabler> (*this);
    progressBarDisplayUpdater = std::make_unique<AsyncProgressBarDisplayUpdater> (*this);
    updateRelay = std::make_unique<UpdateRelay> (*this);
    updateRelay->startThread();

    // Events sent before this were dropped: what they would have shown is
    // read from the processor after publishing, so that nothing falls between
    // the two. An event that comes meanwhile only queues an update, which
    // reads the same state again.
    auto& p = getVorlekProcessor();
    p.publishEditor (*this);

    showTransportState();
    refreshFromProcessor();

    // The row of cells for the resolution in force. The hi-hat choice that
    // refreshFromProcessor has just made comes back, asynchronously, as a
    // chosen resolution: with the grid idle it is applied and announced at
    // once, but while the grid runs only at the next beat start. Then the
    // row is shown now.
    if (p.running.load (relaxed) || p.hostSynced.load (relaxed))
        progressBarDisplayUpdater->triggerAsyncUpdate();
}

void VorlekEditor::stopEventChannel()
{
    getVorlekProcessor().withdrawEditor (*this);

    updateRelay.reset();
    startStopButtonEnabler->cancelPendingUpdate();
    progressBarDisplayUpdater->cancelPendingUpdate();
}

void VorlekEditor::showTransportState()
{
    auto& p = getVorlekProcessor();

    // While the host drives the grid, START, STOP and the tempo are its own
    // (STOP stays on); otherwise START shows whether the grid runs.
    if (p.hostSynced.load (relaxed))
    {
        startButton->setEnabled (false);
        stopButton->setEnabled (false);
        tempoSlider->setEnabled (false);
    }
    else if (p.running.load (relaxed))
    {
        startButton->setToggleState (true, juce::dontSendNotification);
    }
}
