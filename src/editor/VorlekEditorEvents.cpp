// The event channel: how the processor's events reach the cells, the lights
// and the sliders.
//
// Thread: the sender's, the audio thread for almost every event. It only
// writes atomic fields, starts or re-arms countdowns (lock-free) and marks
// updates for the relay (VorlekEditorUpdaters.cpp); it never touches a
// component, never allocates and never waits.

#include "VorlekEditor.h"
#include "VorlekEditorUpdaters.h"
#include "VorlekEditorWidgets.h"
#include "processor/VorlekAudioProcessor.h"

namespace
{
    constexpr auto relaxed = std::memory_order_relaxed;

    constexpr int numGridPositions = 32;
    constexpr int maxFlashDuration = 500;
    constexpr int lightsPerCode = 3;
} // namespace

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

    const int resolution = getVorlekProcessor().getResolution();
    auto* const* row = getProgressionBarRow (resolution);
    if (row == nullptr)
        return;

    const auto firstCell = (int) (row - progressionBars.data());
    const auto paint = [&] (int cell, std::uint32_t colour) {
        row[cell]->colour.store (colour, relaxed);
        updateRelay->requestCellUpdate (firstCell + cell);
    };

    // The cell of the current step; a half-step falls on its step's cell.
    const int i = (resolution * positionIn32nds) / 8;

    if (i % resolution == 0)
    {
        // A beat starts: its first cell lit, the rest of it dim, the previous
        // beat (the row's last beat before the bar's first) off.
        paint (i, ProgressionBar::litColour);
        for (int k = 1; k < resolution; ++k)
            paint (i + k, ProgressionBar::dimColour);

        const int end = i == 0 ? 4 * resolution : i;
        for (int k = 1; k <= resolution; ++k)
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
    // closer (7, 8, 9: 1, 2, 3 steps left); 6 puts them out. Flashing lights
    // are left alone.
    const int stepsLeft = code - EditorEvent::fillCountdown;

    // A glow is a light held still at 1 / (steps left + 1) of a full flash:
    // 250, 166 and 125 of its 500 ms for 1, 2 and 3 steps left.
    const int glowTime = maxFlashDuration / (stepsLeft + 1);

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
            light->remaining.store (glowTime, relaxed);
        }
        updateRelay->requestLightUpdate (i);
    }

    updateRelay->wake();
}
