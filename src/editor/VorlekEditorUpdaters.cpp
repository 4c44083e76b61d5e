// The parts of the event channel that carry work from the sender's thread to
// the message thread (VorlekEditorUpdaters.h).
//
// Threads:
// - the relay's run() is the relay thread's whole work: it posts the updates
//   that the sender marked;
// - request...() and wake() run on the sender's thread (the audio thread for
//   almost every event): lock-free, they only set bits and wake the relay;
// - the updaters' handleAsyncUpdate() run on the message thread, as JUCE
//   delivers them, and live here with their classes;
// - the relay is made and ended on the message thread, as the channel opens
//   and closes (VorlekEditorHandlers.cpp).

#include "VorlekEditorUpdaters.h"

#include "VorlekEditorWidgets.h"
#include "processor/VorlekAudioProcessor.h"

namespace
{
    constexpr auto relaxed = std::memory_order_relaxed;
} // namespace

//==============================================================================
// The updaters.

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
