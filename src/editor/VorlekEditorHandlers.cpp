// What the editor's controls do, how they show the processor's settings, and
// how the processor's events reach the cells, lights, sliders and buttons.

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

    constexpr int numGridPositions = 32;
    constexpr int maxFlashDuration = 500;
    constexpr int lightsPerCode = 3;
} // namespace

//==============================================================================
// Control handlers (message thread).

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
// The event channel: runs on the sender's thread, the audio thread for almost
// every event. It only writes atomic fields, starts or re-arms countdowns
// (lock-free) and marks updates for the relay; it never touches a component.

void VorlekEditor::setControlHighlight (ParameterControlHighlightInfo info)
{
    const int code = info.parameterIndex;

    if (! info.isHighlighted)
    {
        showGridPosition (code);
        return;
    }

    if (code >= LightCode::stepEarly && code <= LightCode::outsideLate)
    {
        showTimingLight (code);
        return;
    }

    switch (code)
    {
        case EditorEvent::fillCountdown + 0:
        case EditorEvent::fillCountdown + 1:
        case EditorEvent::fillCountdown + 2:
        case EditorEvent::fillCountdown + 3:
            showFillCountdown (code);
            break;

        case EditorEvent::hostSyncStarted:
        case EditorEvent::hostSyncEnded:
            startStopButtonEnabler->request (code == EditorEvent::hostSyncEnded);
            updateRelay->requestStartStopUpdate();
            updateRelay->wake();
            break;

        case EditorEvent::resolutionChanged:
            updateRelay->requestProgressBarDisplayUpdate();
            updateRelay->wake();
            break;

        case EditorEvent::flashAllLights:
            for (auto* light : flashLights)
                if (! light->isCountingDown())
                    light->startCountdown (LightCode::stepEarly);
            break;

        case EditorEvent::flashVelocitySensitivity:
            velocitySensitivitySlider->flash (false);
            break;

        case EditorEvent::flashDynamicSensitivity:
            dynamicSensitivitySlider->flash (false);
            break;

        case EditorEvent::flashBothSensitivities:
            velocitySensitivitySlider->flash (true);
            dynamicSensitivitySlider->flash (true);
            break;

        default:
            break; // not an event of ours
    }
}

void VorlekEditor::showGridPosition (int positionIn32nds)
{
    if (positionIn32nds < 0 || positionIn32nds >= numGridPositions)
        return;

    const int a = getVorlekProcessor().getResolution();
    auto* const* row = getProgressionBarRow (a);
    if (row == nullptr)
        return;

    const auto firstCell = (int) (row - progressionBars.data());
    const auto paint = [&] (int cell, std::uint32_t colour) {
        row[cell]->colour.store (colour, relaxed);
        updateRelay->requestCellUpdate (firstCell + cell);
    };

    // The cell of the current step; a half-step falls on its step's cell.
    const int i = (a * positionIn32nds) / 8;

    if (i % a == 0)
    {
        // A beat starts: its first cell lit, the rest of it dim, the previous
        // beat (the row's last beat before the bar's first) off.
        paint (i, ProgressionBar::litColour);
        for (int k = 1; k < a; ++k)
            paint (i + k, ProgressionBar::dimColour);

        const int end = i == 0 ? 4 * a : i;
        for (int k = 1; k <= a; ++k)
            paint (end - k, ProgressionBar::offColour);
    }
    else
    {
        paint (i, ProgressionBar::litColour);
        paint (i - 1, ProgressionBar::dimColour);
    }

    updateRelay->wake();
}

void VorlekEditor::showTimingLight (int lightCode)
{
    // The group's first idle light takes the note. With all three flashing,
    // the one closest to going dark (the lowest-numbered on a tie) is
    // re-armed instead.
    const int first = flashLightGroups[lightCode];
    int best = maxFlashDuration + 1;
    FlashLight* candidate = nullptr;

    for (int k = 0; k < lightsPerCode; ++k)
    {
        auto* light = flashLights[(size_t) (first + k)];

        if (! light->isCountingDown())
        {
            light->startCountdown (lightCode);
            return;
        }

        if (const int left = light->remaining.load (relaxed); left < best)
        {
            best = left;
            candidate = light;
        }
    }

    if (candidate != nullptr)
        candidate->rearm (lightCode);
}

void VorlekEditor::showFillCountdown (int code)
{
    // Idle lights glow as still yellow dots, brighter as the fill comes
    // closer (7, 8, 9: 3, 2, 1 steps left); 6 puts them out. Flashing lights
    // are left alone.
    const int stepsLeft = code - EditorEvent::fillCountdown;

    for (int i = 0; i < numLights; ++i)
    {
        auto* light = flashLights[(size_t) i];
        if (light->isCountingDown())
            continue;

        if (stepsLeft == 0)
        {
            light->remaining.store (0, relaxed);
        }
        else
        {
            light->code.store (LightCode::stepEarly, relaxed);
            light->remaining.store (maxFlashDuration / (code - 5), relaxed);
        }
        updateRelay->requestLightUpdate (i);
    }

    updateRelay->wake();
}

//==============================================================================
// The updaters (message thread).

void VorlekEditor::StartStopButtonEnabler::request (bool enableControls) noexcept
{
    int expected = requests.load (relaxed);
    int desired;
    do
    {
        desired = enableControls ? ((expected | enableRequested) | latestEnables)
                                 : ((expected | disableRequested) & ~latestEnables);
    } while (! requests.compare_exchange_weak (expected, desired, std::memory_order_acq_rel, relaxed));
}

void VorlekEditor::StartStopButtonEnabler::handleAsyncUpdate()
{
    const int pending = requests.exchange (0, std::memory_order_acq_rel);

    // Host sync started: STOP on (no listener runs; the processor has
    // stopped the grid itself), the controls off, the cells cleared.
    if ((pending & disableRequested) != 0)
    {
        if (! editor->stopButton->getToggleState())
            editor->stopButton->setToggleState (true, juce::dontSendNotification);

        editor->startButton->setEnabled (false);
        editor->stopButton->setEnabled (false);
        editor->tempoSlider->setEnabled (false);
        editor->resetProgressionBars();
    }

    // Host sync ended (and nothing started it again since): the controls
    // back, and a resolution chosen meanwhile applied.
    if ((pending & enableRequested) != 0 && (pending & latestEnables) != 0)
    {
        editor->startButton->setEnabled (true);
        editor->stopButton->setEnabled (true);
        editor->tempoSlider->setEnabled (true);
        editor->applyPendingResolution();
    }
}

void VorlekEditor::AsyncProgressBarDisplayUpdater::handleAsyncUpdate()
{
    editor->resetProgressionBars();

    const int resolution = editor->getVorlekProcessor().getResolution();
    const int rowResolutions[3] = { 1, 2, 4 };

    for (size_t r = 0; r < 3; ++r)
    {
        const bool shown = resolution == rowResolutions[r];
        auto* const* row = editor->progressionBarRows[r];
        for (int c = 0; c < 4 * rowResolutions[r]; ++c)
            row[c]->setVisible (shown);
    }
}

//==============================================================================
// The relay.

VorlekEditor::UpdateRelay::UpdateRelay (VorlekEditor& editorToServe)
    : juce::Thread ("Editor update relay"),
      editor (editorToServe)
{
    static_assert (numCells <= 32 && numLights <= 32, "one bit per cell and per light");
}

VorlekEditor::UpdateRelay::~UpdateRelay()
{
    signalThreadShouldExit();
    wakeSignal.signal();
    stopThread (-1);
}

void VorlekEditor::UpdateRelay::requestCellUpdate (int cellIndex) noexcept
{
    cellsToUpdate.fetch_or (std::uint32_t { 1 } << cellIndex, relaxed);
}

void VorlekEditor::UpdateRelay::requestLightUpdate (int lightIndex) noexcept
{
    lightsToUpdate.fetch_or (std::uint32_t { 1 } << lightIndex, relaxed);
}

void VorlekEditor::UpdateRelay::requestStartStopUpdate() noexcept
{
    updatersToRun.fetch_or (startStopUpdate, relaxed);
}

void VorlekEditor::UpdateRelay::requestProgressBarDisplayUpdate() noexcept
{
    updatersToRun.fetch_or (progressBarDisplayUpdate, relaxed);
}

void VorlekEditor::UpdateRelay::wake() noexcept
{
    wakeSignal.signal();
}

bool VorlekEditor::UpdateRelay::postRequestedUpdates()
{
    const auto cellBits = cellsToUpdate.exchange (0, std::memory_order_acquire);
    const auto lightBits = lightsToUpdate.exchange (0, std::memory_order_acquire);
    const auto updaterBits = updatersToRun.exchange (0, std::memory_order_acquire);

    for (int i = 0; i < numCells; ++i)
        if ((cellBits & (std::uint32_t { 1 } << i)) != 0)
            editor.progressionBars[(size_t) i]->triggerAsyncUpdate();

    for (int i = 0; i < numLights; ++i)
        if ((lightBits & (std::uint32_t { 1 } << i)) != 0)
            editor.flashLights[(size_t) i]->triggerAsyncUpdate();

    if ((updaterBits & startStopUpdate) != 0)
        editor.startStopButtonEnabler->triggerAsyncUpdate();
    if ((updaterBits & progressBarDisplayUpdate) != 0)
        editor.progressBarDisplayUpdater->triggerAsyncUpdate();

    return (cellBits | lightBits | updaterBits) != 0;
}

void VorlekEditor::UpdateRelay::run()
{
    for (;;)
    {
        const auto ticket = wakeSignal.prepareWait();

        if (threadShouldExit())
            return;

        if (! postRequestedUpdates())
            wakeSignal.wait (ticket);
    }
}

//==============================================================================
// Message thread: the channel opens when the editor is complete and closes
// first when it goes.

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
    getVorlekProcessor().publishEditor (*this);

    showTransportState();
    refreshFromProcessor();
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
