#include "VorlekAudioProcessor.h"

#include "BoundedMidi.h"
#include "SafeMath.h"
#include "editor/VorlekEditor.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <thread>

using SafeMath::addSaturating;
using SafeMath::subtractSaturating;
using SafeMath::truncToInt;

namespace
{
    constexpr auto relaxed = std::memory_order_relaxed;

    constexpr int defaultDrumMapNotes[DrumPiece::count] = { 38, 36, 42, 46, 51, 49, 50, 45, 43, 41 };

    inline bool isNoteOnWithVelocity (const juce::uint8* data, int numBytes) noexcept
    {
        return numBytes >= 3 && (data[0] & 0xF0) == 0x90 && data[2] != 0;
    }

    // The block's input as the scheduler sees it: the block's own events at
    // time 0 or before, then the events kept from stopped blocks (at time 0,
    // in their order), then the rest of the block's events.
    class ScheduledInput
    {
    public:
        ScheduledInput (const juce::MidiBuffer& blockMidi, const juce::MidiBuffer& keptMidi) noexcept
            : midi (blockMidi), kept (keptMidi), midiIt (blockMidi.cbegin()), keptIt (keptMidi.cbegin())
        {
        }

        bool next (juce::MidiMessageMetadata& out) noexcept
        {
            if (phase == 0)
            {
                if (midiIt != midi.cend() && (*midiIt).samplePosition <= 0)
                {
                    out = *midiIt;
                    ++midiIt;
                    return true;
                }
                phase = 1;
            }

            if (phase == 1)
            {
                if (keptIt != kept.cend())
                {
                    out = *keptIt;
                    out.samplePosition = 0;
                    ++keptIt;
                    return true;
                }
                phase = 2;
            }

            if (midiIt != midi.cend())
            {
                out = *midiIt;
                ++midiIt;
                return true;
            }
            return false;
        }

    private:
        const juce::MidiBuffer& midi;
        const juce::MidiBuffer& kept;
        juce::MidiBufferIterator midiIt;
        juce::MidiBufferIterator keptIt;
        int phase = 0;
    };
} // namespace

//==============================================================================
VorlekAudioProcessor::VorlekAudioProcessor (double initialTempo, double initialVelocitySensitivity, double initialDynamicSensitivity)
    : tempo (initialTempo),
      hostTempo (initialTempo),
      outMidi (std::make_unique<juce::MidiBuffer>()),
      velocitySensitivity (initialVelocitySensitivity),
      dynamicSensitivity (initialDynamicSensitivity)
{
    stepLength = 22050.0;

    // Until a kit has loaded, layer 0 is empty, so every velocity is silent.
    useOneVelocityLayer();

    BoundedMidi::reserve (*outMidi, outMidiCapacity);
    BoundedMidi::reserve (carryOver, outMidiCapacity);
    BoundedMidi::reserve (pendingInput, pendingInputCapacity);
    BoundedMidi::reserve (agingScratch, pendingInputCapacity);

    resetDrumMap();
}

VorlekAudioProcessor::~VorlekAudioProcessor()
{
    outMidi.reset();
}

void VorlekAudioProcessor::resetDrumMap()
{
    for (int i = 0; i < DrumPiece::count; ++i)
    {
        drumMapNote[(size_t) i].store (defaultDrumMapNotes[i], relaxed);
        drumMapVelocityScale[(size_t) i].store (1.0f, relaxed);
    }
}

void VorlekAudioProcessor::recomputeStepLength (double sampleRate)
{
    const double rate = sampleRate == 0.0 ? getSampleRate() : sampleRate;
    stepLength = rate * 60.0 / (resolution.load (relaxed) * getTempo());
    tempoChanged.store (false, relaxed);
}

void VorlekAudioProcessor::releaseHostSync()
{
    if (! hostSynced.load (relaxed))
        return;

    hostSynced.store (false, relaxed);
    recomputeStepLength (0.0);
    sendEditorEvent (EditorEvent::hostSyncEnded, true);
}

//==============================================================================
const juce::String VorlekAudioProcessor::getName() const { return "Vorlek"; }

void VorlekAudioProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    recomputeStepLength (sampleRate);
    loadKit (sampleRate);

    // The bass accompanist runs with the host's rate, so that its chord
    // window and output times match the audio.
    bassProcessor.prepareForHost (sampleRate, maximumExpectedSamplesPerBlock);
}

void VorlekAudioProcessor::releaseResources() {}

double VorlekAudioProcessor::getTailLengthSeconds() const { return 0.0; }
bool VorlekAudioProcessor::acceptsMidi() const { return true; }
bool VorlekAudioProcessor::producesMidi() const { return true; }
juce::AudioProcessorEditor* VorlekAudioProcessor::createEditor() { return new VorlekEditor (*this); }
bool VorlekAudioProcessor::hasEditor() const { return true; }
int VorlekAudioProcessor::getNumPrograms() { return 1; }
int VorlekAudioProcessor::getCurrentProgram() { return 0; }
void VorlekAudioProcessor::setCurrentProgram (int) {}
const juce::String VorlekAudioProcessor::getProgramName (int) { return {}; }
void VorlekAudioProcessor::changeProgramName (int, const juce::String&) {}

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")
int VorlekAudioProcessor::getNumParameters() { return 0; }
const juce::String VorlekAudioProcessor::getParameterName (int) { return {}; }
float VorlekAudioProcessor::getParameter (int) { return 0.0f; }
const juce::String VorlekAudioProcessor::getParameterText (int) { return {}; }
void VorlekAudioProcessor::setParameter (int, float) {}
const juce::String VorlekAudioProcessor::getInputChannelName (int channelIndex) const { return juce::String (channelIndex + 1); }
const juce::String VorlekAudioProcessor::getOutputChannelName (int channelIndex) const { return juce::String (channelIndex + 1); }
bool VorlekAudioProcessor::isInputChannelStereoPair (int) const { return true; }
bool VorlekAudioProcessor::isOutputChannelStereoPair (int) const { return true; }
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

//==============================================================================
// Engine hooks

int VorlekAudioProcessor::getHostBlockSize() { return getBlockSize(); }

void VorlekAudioProcessor::playHit (int piece, int velocity)
{
    if (piece < 0 || piece >= DrumPiece::count)
        return;

    voiceVelocity[piece] = velocity;
    voicePosition[piece] = currentEventOffset == INT_MIN ? INT_MAX : -currentEventOffset;

    if (! KitMode::isSampler (kitMode.load (relaxed)))
    {
        // Product in single precision, then into 0..127 (negative products included).
        const float product = (float) velocity * drumMapVelocityScale[(size_t) piece].load (relaxed);
        const int v = std::clamp (truncToInt (product), 0, 127);
        const juce::uint8 bytes[3] = { 0x99,
                                       (juce::uint8) (drumMapNote[(size_t) piece].load (relaxed) & 0x7F),
                                       (juce::uint8) v };
        BoundedMidi::add (*outMidi, outMidiCapacity, bytes, 3, currentEventOffset);
    }
}

void VorlekAudioProcessor::advancePosition (GridPosition& p)
{
    Vorlek::advancePosition (p);

    if (! hostSynced.load (relaxed))
        return;

    // While following the host, the grid point's time comes from the host's
    // position: the distance, at the host's tempo, from the block start's
    // place in its bar to the grid point's place (in the next bar when the
    // block start has passed it).
    const double inBar = positionInBar (hostPosition.ppqPosition);
    double target = p.getPositionIn32nds (getResolution()) * 0.125;
    if (inBar > target)
        target += 4.0;
    p.time = truncToInt (getResolution() * stepLength * (target - inBar));
}

int VorlekAudioProcessor::getPendingResolution() { return pendingResolution.load (relaxed); }
int VorlekAudioProcessor::getResolution() { return resolution.load (relaxed); }
double VorlekAudioProcessor::getTempo() { return hostSynced.load (relaxed) ? hostTempo.load (relaxed) : tempo.load (relaxed); }
bool VorlekAudioProcessor::getAutoKick() { return autoKick.load (relaxed); }
bool VorlekAudioProcessor::getAutoSnare() { return autoSnare.load (relaxed); }
double VorlekAudioProcessor::getVelocitySensitivity() { return velocitySensitivity.load (relaxed); }
double VorlekAudioProcessor::getDynamicSensitivity() { return dynamicSensitivity.load (relaxed); }
int VorlekAudioProcessor::getSamplesPerMillisecond() { return truncToInt (getSampleRate() / 1000.0); }

void VorlekAudioProcessor::onResolutionChanged() { sendEditorEvent (EditorEvent::resolutionChanged, true); }

void VorlekAudioProcessor::onGridPosition (int positionIn32nds, int)
{
    sendEditorEvent (positionIn32nds, false);
}

void VorlekAudioProcessor::onFillCountdown (int stepsLeft)
{
    if (stepsLeft < 4)
        sendEditorEvent (EditorEvent::fillCountdown + stepsLeft, true);
}

void VorlekAudioProcessor::onTimingLight (int lightCode) { sendEditorEvent (lightCode, true); }
void VorlekAudioProcessor::onFlashAll() { sendEditorEvent (EditorEvent::flashAllLights, true); }
void VorlekAudioProcessor::onSensitivityFlash (int which) { sendEditorEvent (EditorEvent::flashVelocitySensitivity + which, true); }

void VorlekAudioProcessor::applyResolution (int newResolution)
{
    if (newResolution != 1 && newResolution != 2 && newResolution != 4)
    {
        pendingResolution.store (0, relaxed);
        return;
    }

    const double sampleRate = getSampleRate();
    resolution.store (newResolution, relaxed);
    stepLength = sampleRate * 60.0 / (newResolution * getTempo());
    tempoChanged.store (false, relaxed);
    onResolutionChanged();
    pendingResolution.store (0, relaxed);
}

void VorlekAudioProcessor::sendEditorEvent (int code, bool highlighted)
{
    // Counted in before the pointer is read, so that an editor withdrawn
    // after the read waits for this call (withdrawEditor). Both sides use
    // sequentially consistent order: either the withdrawal sees this count,
    // or this read sees the withdrawal.
    editorEventSenders.fetch_add (1, std::memory_order_seq_cst);
    if (auto* editor = publishedEditor.load (std::memory_order_seq_cst))
        editor->setControlHighlight ({ code, highlighted, {} });
    editorEventSenders.fetch_sub (1, std::memory_order_release);
}

void VorlekAudioProcessor::publishEditor (juce::AudioProcessorEditor& editor) noexcept
{
    publishedEditor.store (&editor, std::memory_order_seq_cst);
}

void VorlekAudioProcessor::withdrawEditor (juce::AudioProcessorEditor& editor) noexcept
{
    auto* expected = &editor;
    publishedEditor.compare_exchange_strong (expected, nullptr, std::memory_order_seq_cst);

    // A sender's stay is a few field writes: yield until it has left. One
    // that comes from now on finds no editor, or another one.
    while (editorEventSenders.load (std::memory_order_seq_cst) != 0)
        std::this_thread::yield();
}

//==============================================================================
// Block processing

bool VorlekAudioProcessor::gridIsUsable() const noexcept
{
    return std::isfinite (stepLength) && stepLength > 0.0;
}

void VorlekAudioProcessor::hostStep()
{
    // Read first, with acquire: a tempo or resolution that the editor stored
    // before setting the flag is visible from here on.
    bool stepLengthChanged = tempoChanged.load (std::memory_order_acquire);

    auto* head = getPlayHead();
    if (head != nullptr)
    {
        // A host that reports no position leaves the previous one in place.
        JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")
        head->getCurrentPosition (hostPosition);
        JUCE_END_IGNORE_WARNINGS_GCC_LIKE
    }

    const double ppq = hostPosition.ppqPosition;
    const double bpm = hostPosition.bpm;
    const bool qualifies = head != nullptr
                           && bpm > 0.0 && std::isfinite (bpm)
                           && hostPosition.timeSigNumerator == 4
                           && hostPosition.isPlaying
                           && ppq >= 0.0 && std::isfinite (ppq);

    if (! qualifies)
    {
        releaseHostSync();
    }
    else
    {
        // A jump back (a loop or a rewind) is taken over afresh.
        if (hostSynced.load (relaxed) && lastHostPpq > ppq)
        {
            hostSynced.store (false, relaxed);
            lastHostPpq = 0.0;
        }
        else if (hostSynced.load (relaxed))
        {
            lastHostPpq = ppq;
        }

        // A new host tempo rescales the time left to the next grid point.
        const double oldTempo = hostTempo.load (relaxed);
        if (bpm != oldTempo)
        {
            nextPosition.time = truncToInt (nextPosition.time * oldTempo / bpm);
            hostTempo.store (bpm, relaxed);
            tempoChanged.store (true, relaxed);
            stepLengthChanged = true;
        }

        running.store (false, relaxed);

        if (stepLengthChanged)
        {
            recomputeStepLength (0.0);
            stepLengthChanged = false;
        }

        if (! hostSynced.load (relaxed))
        {
            // Stored before the event, as releaseHostSync does: an editor
            // that publishes itself after the event went out reads it.
            hostSynced.store (true, relaxed);
            sendEditorEvent (EditorEvent::hostSyncStarted, true);
            lastHostPpq = ppq;
            recomputeStepLength (0.0);
            resetEngine();
            placeGridOnHost (ppq);
        }
    }

    // A tempo or resolution the editor changed reaches the step length here.
    if (stepLengthChanged || tempoChanged.load (relaxed))
        recomputeStepLength (0.0);
}

double VorlekAudioProcessor::positionInBar (double ppq) noexcept
{
    // Bars are counted in fours of quarter notes from position 0. std::trunc
    // keeps any finite position free of integer overflow.
    return ppq - 4.0 * std::trunc (ppq * 0.25);
}

void VorlekAudioProcessor::placeGridOnHost (double ppq)
{
    const int res = getResolution();
    const double q = positionInBar (ppq);
    const int beat = std::clamp (truncToInt (q), 0, 3);
    const double f = q - beat;
    const int step = std::clamp (truncToInt (res * f), 0, res - 1);
    const double h = 2.0 * (res * f - step);
    const int half = std::clamp (truncToInt (h), 0, 1);

    previousPosition = nextPosition = { 0, beat, step, half, 0 };

    // Between two grid points: the next one, timed from the host.
    if (h != std::floor (h))
        advancePosition (nextPosition);

    currentPosition = nextPosition;
}

void VorlekAudioProcessor::agePendingInput (int n)
{
    if (pendingInput.isEmpty())
        return;

    // Keep the events whose time lies in [F, n) (all of them when F > n),
    // lowered by n; then drop those more than about W samples before the
    // start of this block. Built in a reserved scratch buffer and swapped in,
    // so that nothing reallocates.
    const int first = (*pendingInput.cbegin()).samplePosition;
    const bool keepAll = first > n;
    const double w = getWindowLength (100);

    agingScratch.clear();
    int firstKept = 0;
    bool anyKept = false;

    for (const auto meta : pendingInput)
    {
        if (! keepAll && meta.samplePosition >= n)
            break;

        const int lowered = subtractSaturating (meta.samplePosition, n);
        if (! anyKept)
        {
            firstKept = lowered;
            anyKept = true;
        }

        BoundedMidi::append (agingScratch, pendingInputCapacity, meta.data, meta.numBytes, lowered);
    }

    pendingInput.swapWith (agingScratch);

    // Remove [F', F' + trunc(-F' - W)): the events older than about W.
    const int count = truncToInt (-(double) firstKept - w);
    if (anyKept && count > 0)
    {
        const long long end = (long long) firstKept + count;
        agingScratch.clear();
        for (const auto meta : pendingInput)
            if (meta.samplePosition < firstKept || (long long) meta.samplePosition >= end)
                BoundedMidi::append (agingScratch, pendingInputCapacity, meta.data, meta.numBytes, meta.samplePosition);
        pendingInput.swapWith (agingScratch);
    }
}

void VorlekAudioProcessor::keepBlockInput (const juce::MidiBuffer& midi, int n)
{
    // pendingInput += the block's events in [0, n), each behind the kept
    // events of the same time: a merge of two time-ordered lists.
    agingScratch.clear();
    auto kept = pendingInput.cbegin();
    const auto keptEnd = pendingInput.cend();

    for (const auto meta : midi)
    {
        if (meta.samplePosition < 0 || meta.samplePosition >= n)
            continue;
        for (; kept != keptEnd && (*kept).samplePosition <= meta.samplePosition; ++kept)
            BoundedMidi::append (agingScratch, pendingInputCapacity, (*kept).data, (*kept).numBytes, (*kept).samplePosition);
        BoundedMidi::append (agingScratch, pendingInputCapacity, meta.data, meta.numBytes, meta.samplePosition);
    }
    for (; kept != keptEnd; ++kept)
        BoundedMidi::append (agingScratch, pendingInputCapacity, (*kept).data, (*kept).numBytes, (*kept).samplePosition);

    pendingInput.swapWith (agingScratch);
}

void VorlekAudioProcessor::silenceVoices() noexcept
{
    for (int p = 0; p < DrumPiece::count; ++p)
    {
        voiceVelocity[p] = 0;
        voicePosition[p] = 0;
    }
}

void VorlekAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;
    const int n = std::max (0, buffer.getNumSamples());

    filterMidiInput (midi);

    // While enabled, the bass accompanist replaces the block's MIDI with its
    // bass notes, which the engine then follows.
    if (bassEnabled.load (relaxed))
        bassProcessor.processBlock (buffer, midi);

    hostStep();

    // Carry-over: what playHit queued since the previous block (auditions).
    const int mode = kitMode.load (relaxed);
    const bool midiOutputMode = ! KitMode::isSampler (mode);
    carryOver.clear();
    if (midiOutputMode)
        for (const auto meta : *outMidi)
            BoundedMidi::append (carryOver, outMidiCapacity, meta.data, meta.numBytes, meta.samplePosition);
    outMidi->clear();

    agePendingInput (n);

    const bool gridRuns = (running.load (relaxed) || hostSynced.load (relaxed)) && gridIsUsable();

    if (! gridRuns)
    {
        keepBlockInput (midi, n);

        // The block's output is the carry-over, placed inside the block.
        midi.clear();
        for (const auto meta : carryOver)
            midi.addEvent (meta.data, meta.numBytes, std::clamp (meta.samplePosition, 0, std::max (0, n - 1)));

        buffer.clear();
        silenceVoices();
        outMidi->clear();
        return;
    }

    currentEventOffset = 0;
    runScheduler (midi, n);
    pendingInput.clear();

    midi.clear();

    if (midiOutputMode)
    {
        // Events at or beyond the block's end (an audition queued after the
        // last block's loop ended past its end) are placed on its last sample.
        const int last = std::max (0, n - 1);
        for (const auto* events : { outMidi.get(), &carryOver })
            for (const auto meta : *events)
                if (meta.samplePosition >= 0)
                    midi.addEvent (meta.data, meta.numBytes, std::min (meta.samplePosition, last));
    }

    nextPosition.time = subtractSaturating (nextPosition.time, n);
    previousPosition.time = subtractSaturating (previousPosition.time, n);
    currentPosition.time = subtractSaturating (currentPosition.time, n);
    fillTrackTime = subtractSaturating (fillTrackTime, n);

    mixVoices (buffer, n);

    outMidi->clear();
}

void VorlekAudioProcessor::runScheduler (const juce::MidiBuffer& midi, int n)
{
    ScheduledInput input (midi, pendingInput);
    juce::MidiMessageMetadata held;
    bool haveHeld = false;

    const auto handle = [this] (const juce::MidiMessageMetadata& e) {
        currentEventOffset = e.samplePosition;
        if (isNoteOnWithVelocity (e.data, e.numBytes))
            dispatchNoteOn (e.data[2], e.samplePosition);
    };

    // However the grid times come out (a step of a few samples, a bar shorter
    // than the block while following the host), the loop runs at most as
    // many grid events as the block can hold; the rest of such a block is
    // treated like a stopped grid.
    const double halfStep = std::max (1.0, stepLength * 0.5);
    const double blockHalfSteps = std::ceil ((double) n / halfStep);
    const long long maxGridEvents = 4 * ((long long) std::min (blockHalfSteps, 1.0e6) + 4);
    long long gridEvents = 0;

    for (;;)
    {
        const int t = getNextGridEventTime();

        bool walk = true;
        if (haveHeld)
        {
            if (held.samplePosition >= t)
                walk = false;
            else
            {
                haveHeld = false;
                handle (held);
            }
        }

        if (walk)
        {
            juce::MidiMessageMetadata e;
            while (input.next (e))
            {
                if (e.samplePosition < t)
                {
                    handle (e);
                }
                else
                {
                    held = e;
                    haveHeld = true;
                    break;
                }
            }
        }

        currentEventOffset = t;
        if (t >= n)
            break;

        if (++gridEvents > maxGridEvents)
        {
            currentEventOffset = n;
            break;
        }

        dispatchGridEvent();
    }
}

void VorlekAudioProcessor::mixVoices (juce::AudioBuffer<float>& buffer, int n)
{
    const int numChannels = buffer.getNumChannels();
    for (int c = 0; c < numChannels; ++c)
        buffer.clear (c, 0, n);

    const int mode = kitMode.load (relaxed);
    if (KitMode::isSampler (mode) && numChannels >= 1)
    {
        const double gainVolume = volume.load (relaxed);
        float* out[2] = { buffer.getWritePointer (0), numChannels > 1 ? buffer.getWritePointer (1) : nullptr };

        for (int p = 0; p < DrumPiece::count; ++p)
        {
            const int v = voiceVelocity[p];
            if (v == 0)
                continue;

            const int index = std::clamp (v, 0, numVelocities - 1);
            const int layerIndex = std::clamp (layerForVelocity[index], 0, numLayers - 1);
            const auto& layer = sampleLayers[p][layerIndex];
            const int length = layer.getNumChannels() > 0 ? layer.getNumSamples() : 0;
            const double gain = (double) velocityGain[index];
            const long long position = voicePosition[p];

            // pos = position + k; the voice ends at the first k with pos >= length,
            // and mixes layer samples 1 .. length - 1 only.
            const long long endK = (long long) length - position;
            const int mixEnd = (int) std::clamp (endK, 0LL, (long long) n);
            const int mixStart = (int) std::clamp (1 - position, 0LL, (long long) n);

            for (int c = 0; c < 2; ++c)
            {
                if (out[c] == nullptr || mixStart >= mixEnd)
                    continue;
                const float* src = layer.getReadPointer (std::min (c, layer.getNumChannels() - 1));
                for (int k = mixStart; k < mixEnd; ++k)
                    out[c][k] = (float) ((double) out[c][k] + (double) src[position + k] * gainVolume * gain);
            }

            if (endK < (long long) n)
                voiceVelocity[p] = voicePosition[p] = 0;
        }
    }

    for (int p = 0; p < DrumPiece::count; ++p)
        if (voiceVelocity[p] != 0)
            voicePosition[p] = addSaturating (voicePosition[p], n);
}
