#pragma once

// Shared vocabulary of the drum engine, the processor and the editor.
// Plain ints on purpose: these values are stored in the saved chunk, sent
// as editor event codes and used as array indices.

namespace DrumPiece
{
    enum : int
    {
        snare = 0,
        kick = 1,
        closedHiHat = 2,
        openHiHat = 3,
        ride = 4,
        crash = 5,
        crash2 = 6,
        highTom = 7,
        midTom = 8,
        lowTom = 9
    };

    constexpr int count = 10;
} // namespace DrumPiece

namespace KitMode
{
    enum : int
    {
        midiOutput = -1,
        midiOutputAlternate = -2,
        internalKit = -3,
        kitFolder = -4
    };

    constexpr bool isSampler (int mode) noexcept { return mode == internalKit || mode == kitFolder; }
} // namespace KitMode

// Timing light codes: where a judged note fell against the grid.
namespace LightCode
{
    enum : int
    {
        stepEarly = 0,
        stepLate = 1,
        halfStepEarly = 2,
        halfStepLate = 3,
        outsideEarly = 4,
        outsideLate = 5
    };
} // namespace LightCode

// Codes carried from the processor to the editor. Grid positions 0..31 are
// sent not highlighted; every other code is sent highlighted.
namespace EditorEvent
{
    enum : int
    {
        fillCountdown = 6, // 6 + steps left (0..3)
        hostSyncStarted = 10,
        hostSyncEnded = 11,
        resolutionChanged = 12,
        flashAllLights = 13,
        flashVelocitySensitivity = 14,
        flashDynamicSensitivity = 15,
        flashBothSensitivities = 16
    };
} // namespace EditorEvent
