#pragma once

// The editor's event channel parts that carry work from the sender's thread
// (usually the audio thread) to the message thread.
//
// The audio thread must not post messages itself (posting takes the message
// queue's lock and may allocate), so it only sets bits here and wakes the
// relay, a thread of the editor's own that posts the updates for it.

#include "VorlekEditor.h"
#include "WakeSignal.h"

#include <atomic>
#include <cstdint>

// Shows the host taking over the transport or handing it back: disables or
// enables START, STOP and the tempo slider. Made with the editor and reused:
// requests that arrive before the update runs are merged, with the same
// outcome as carrying each out in turn.
class VorlekEditor::StartStopButtonEnabler : public juce::AsyncUpdater
{
public:
    explicit StartStopButtonEnabler (VorlekEditor& editorToUpdate) : editor (&editorToUpdate) {}
    ~StartStopButtonEnabler() override { cancelPendingUpdate(); }

    // Any thread, lock-free: records a request (false for host sync started,
    // true for host sync ended). The update itself is triggered by the relay.
    void request (bool enableControls) noexcept;

    // Message thread.
    void handleAsyncUpdate() override;

    VorlekEditor* const editor;

private:
    static constexpr int disableRequested = 1, enableRequested = 2, latestEnables = 4;
    std::atomic<int> requests { 0 };

    JUCE_DECLARE_NON_COPYABLE (StartStopButtonEnabler)
};

// Shows the row of cells for the resolution in force when it runs, after a
// resolution change. Made with the editor and reused; any number of requests
// before it runs give one update, which reads the resolution then.
class VorlekEditor::AsyncProgressBarDisplayUpdater : public juce::AsyncUpdater
{
public:
    explicit AsyncProgressBarDisplayUpdater (VorlekEditor& editorToUpdate) : editor (&editorToUpdate) {}
    ~AsyncProgressBarDisplayUpdater() override { cancelPendingUpdate(); }

    // Message thread.
    void handleAsyncUpdate() override;

    VorlekEditor* const editor;

private:
    JUCE_DECLARE_NON_COPYABLE (AsyncProgressBarDisplayUpdater)
};

// The thread that posts, on behalf of the event handler, the asynchronous
// updates of cells, lights and the two updaters above. It sleeps until woken.
class VorlekEditor::UpdateRelay : public juce::Thread
{
public:
    explicit UpdateRelay (VorlekEditor& editorToServe);
    ~UpdateRelay() override;

    // Any thread, lock-free and allocation-free: mark what needs an update,
    // then wake() once.
    void requestCellUpdate (int cellIndex) noexcept;
    void requestLightUpdate (int lightIndex) noexcept;
    void requestStartStopUpdate() noexcept;
    void requestProgressBarDisplayUpdate() noexcept;
    void wake() noexcept;

    void run() override;

private:
    // Posts every update marked so far; false when there was none.
    bool postRequestedUpdates();

    static constexpr std::uint32_t startStopUpdate = 1, progressBarDisplayUpdate = 2;

    VorlekEditor& editor;
    std::atomic<std::uint32_t> cellsToUpdate { 0 }, lightsToUpdate { 0 }, updatersToRun { 0 };
    WakeSignal wakeSignal;

    JUCE_DECLARE_NON_COPYABLE (UpdateRelay)
};
