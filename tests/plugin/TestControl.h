#pragma once

// Commands of the test-control build of the plug-in (VorlekTestControl), sent
// by the test host through effVendorSpecific with index testControlIndex.
// They stand in for the editor's controls until the tests can drive the
// editor itself; the shipped plug-in has none of this.
namespace TestControl
{
    constexpr int index = 0x566B5443; // 'VkTC'

    enum Command : int
    {
        start = 1,          // as the editor's START: reset (when not running), then running = true
        stop = 2,           // as STOP: running = false, then reset
        setKitMode = 3,     // opt = KitMode value
        setAutoKick = 4,    // opt = 0 or 1
        setAutoSnare = 5,   // opt = 0 or 1
        setResolution = 6,  // opt = 1, 2 or 4 (written, then tempoChanged)
        setTempo = 7,       // opt = BPM (written, then tempoChanged)
        setVolume = 8,      // opt = gain
        setBassEnabled = 9, // opt = 0 or 1
        setVelocitySensitivity = 10,
        setDynamicSensitivity = 11,
        audition = 12,                 // playHit (piece = ptr as int, velocity = opt) under the callback lock
        setPendingResolution = 13,     // opt = 1, 2 or 4
        bassSwitchClick = 14,          // as the editor's bass switch click: toggles and requests all-notes-off
        useNativeKitFolderDialog = 15, // the processor's own folder dialog in place of the cancelling stand-in
        holdMessageThread = 16,        // the message thread waits (at most 10 s) until releaseMessageThread
        releaseMessageThread = 17,
        getVelocityAverage = 100, // returns the engine's velocityAverage
        getStepLength = 101,      // returns stepLength * 1000, truncated
        isRunning = 102,
        isHostSynced = 103,
        isKitFolderDialogOpen = 104,
        syncMessageThread = 105 // returns 1 once the messages posted before it have run (waits at most 10 s)
    };
} // namespace TestControl
