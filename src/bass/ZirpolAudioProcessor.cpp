#include "ZirpolAudioProcessor.h"

#include "BoundedMidi.h"

#include <algorithm>
#include <cstring>

namespace
{
    constexpr auto relaxed = std::memory_order_relaxed;

    // juce::MidiMessage keeps messages up to this size inside itself; longer
    // ones (SysEx) it copies to the heap.
    constexpr int inlineMessageBytes = (int) sizeof (juce::uint8*);

    constexpr std::size_t settingsRecordSize = 8;

    void appendSettingsRecord (juce::MemoryBlock& dest, const char* tag, int value)
    {
        juce::uint8 record[settingsRecordSize];
        std::memcpy (record, tag, 4);
        const auto bits = (juce::uint32) value;
        for (int i = 0; i < 4; ++i)
            record[4 + i] = (juce::uint8) (bits >> (8 * i));
        dest.append (record, sizeof (record));
    }

    bool recordHasTag (const juce::uint8* record, const char* tag) noexcept
    {
        return std::memcmp (record, tag, 4) == 0;
    }

    int recordValue (const juce::uint8* record) noexcept
    {
        juce::uint32 bits = 0;
        for (int i = 0; i < 4; ++i)
            bits |= (juce::uint32) record[4 + i] << (8 * i);
        return (int) bits;
    }
} // namespace

//==============================================================================
ZirpolAudioProcessor::ZirpolAudioProcessor()
    : generatedMidi (std::make_unique<juce::MidiBuffer>())
{
    reserveStorage();
}

ZirpolAudioProcessor::~ZirpolAudioProcessor()
{
    generatedMidi.reset();
}

void ZirpolAudioProcessor::reserveStorage()
{
    heldNotes.reserve (maxHeldNotes);
    noteQueue.reserve (noteQueueCapacity);
    if (generatedMidi != nullptr)
        BoundedMidi::reserve (*generatedMidi, generatedMidiCapacity);
}

void ZirpolAudioProcessor::prepareForHost (double sampleRate, int maximumBlockSize)
{
    setRateAndBufferSizeDetails (sampleRate, maximumBlockSize);
    reserveStorage();
}

//==============================================================================
// Held notes and the choice of the bass note

int ZirpolAudioProcessor::foldOctave (int note) const noexcept
{
    // Closed form of: n = octave; while (note - 12 n < lowestNote && n >= 0) --n;
    // so that any setting read from a chunk costs the same.
    const int top = octave.load (relaxed);
    if (top < 0)
        return top;

    const long long room = (long long) note - lowestNote.load (relaxed);
    const long long fitting = room >= 0 ? room / 12 : -1;
    return (int) std::min<long long> (top, fitting);
}

int ZirpolAudioProcessor::transposed (int note) const noexcept
{
    return (int) (((long long) note - 12LL * ((long long) foldOctave (note) + 1)) & 0x7F);
}

bool ZirpolAudioProcessor::isWithinChordWindow (int note, int time) const noexcept
{
    if (heldNotes.empty() || heldNotes.front().note == note)
        return false;

    const float window = (float) getSampleRate() * 65.0f / 1000.0f; // 65 ms in samples
    const float sincePressed = (float) ((long long) time - heldNotes.front().startTime);
    return window > sincePressed;
}

void ZirpolAudioProcessor::queueRecord (const NoteRecord& record)
{
    // A full queue is played at once and emptied. Records are never changed
    // once a later hook call has begun, so playing them early writes the same
    // bass MIDI; nothing is dropped.
    if (noteQueue.size() >= noteQueueCapacity)
        playQueuedRecords();
    noteQueue.push_back (record);
}

void ZirpolAudioProcessor::noteOn (int note, int velocity, int time)
{
    addHeldNote (note, velocity, time, foldOctave (note));
}

void ZirpolAudioProcessor::addHeldNote (int note, int velocity, int time, int noteOctave)
{
    NoteRecord record;
    makeNoteRecord (record, note, velocity, time, noteOctave);

    const auto& latest = latestNoteRecord();
    const bool latestMayBeReplaced = latest.state == NoteState::none
                                     || latest.state == NoteState::released
                                     || latest.heldByHoldLastNote
                                     || note <= latest.note;
    const bool lowestKey = heldNotes.empty() || note <= heldNotes.front().note;

    if (latestMayBeReplaced && lowestKey)
        queueRecord (record);

    auto entry = std::find_if (heldNotes.begin(), heldNotes.end(), [note] (const HeldNote& h) { return h.note >= note; });

    if (entry != heldNotes.end() && entry->note == note)
    {
        // The same key again: refreshed, keeping its first start time.
        entry->state = NoteState::on;
        entry->time = time;
        entry->velocity = record.velocity;
        entry->isNew = true;
    }
    else if (heldNotes.size() < maxHeldNotes)
    {
        HeldNote held;
        static_cast<NoteRecord&> (held) = record;
        held.startTime = time;
        heldNotes.insert (entry, held);
    }
}

void ZirpolAudioProcessor::noteOff (int note, int time)
{
    // 1. The bass note's key: release it, or keep it while the pedal is down.
    bool releaseQueued = false;
    {
        const auto& latest = latestNoteRecord();
        if ((latest.state == NoteState::on || latest.state == NoteState::held) && latest.note == note)
        {
            NoteRecord release = latest;
            release.time = time;
            release.isNew = true;
            release.state = sustainPedalDown ? NoteState::held : NoteState::released;
            releaseQueued = release.state == NoteState::released;
            queueRecord (release);
        }
    }

    // 2. holdLastNote keeps a stopped bass note sounding until the next one.
    if (holdLastNote.load (relaxed))
    {
        auto& latest = latestNoteRecord();
        if (latest.state == NoteState::none || latest.state == NoteState::released)
        {
            latest.state = NoteState::held;
            latest.heldByHoldLastNote = true;
        }
    }

    // 3. The held list.
    std::size_t i = 0;
    while (i < heldNotes.size())
    {
        if (heldNotes[i].note != note)
        {
            ++i;
            continue;
        }

        if (sustainPedalDown)
        {
            if (i == 0)
            {
                heldNotes[0].state = NoteState::held; // the pedal keeps the lowest key
                ++i;
            }
            else
            {
                heldNotes.erase (heldNotes.begin() + (std::ptrdiff_t) i);
                i = 0;
            }
            continue;
        }

        const bool wasLowest = i == 0;
        heldNotes.erase (heldNotes.begin() + (std::ptrdiff_t) i);

        if (wasLowest && isWithinChordWindow (note, time))
        {
            // One key of a chord released together: the bass moves to the next
            // held key instead of stopping.
            if (releaseQueued && ! noteQueue.empty())
            {
                noteQueue.pop_back();
                releaseQueued = false;
            }
            auto& next = heldNotes.front();
            next.time = time;
            next.isNew = true;
            queueRecord (static_cast<const NoteRecord&> (next));
        }
        i = 0;
    }
}

void ZirpolAudioProcessor::sustainReleased (int time)
{
    const auto& latest = latestNoteRecord();
    const bool bassKeptByPedal = latest.state == NoteState::held;
    const int bassNote = latest.note;

    // The keys that only the pedal kept go first, the bass note's own aside:
    // releasing the bass note below may move the bass to a key still pressed
    // (a chord let go of together), never to one that is no longer held.
    heldNotes.erase (std::remove_if (heldNotes.begin(), heldNotes.end(),
                                     [=] (const HeldNote& h) { return h.state == NoteState::held && ! (bassKeptByPedal && h.note == bassNote); }),
                     heldNotes.end());

    if (bassKeptByPedal)
        noteOff (bassNote, time);
}

//==============================================================================
// Block processing and bass MIDI

int ZirpolAudioProcessor::toOutputTime (int time) const noexcept
{
    const double rate = getSampleRate();
    if (rate >= 176000.0)
        return (int) std::clamp (2LL * time, (long long) std::numeric_limits<int>::min(), (long long) std::numeric_limits<int>::max());
    if (rate >= 88000.0)
        return time;
    return time / 2;
}

int ZirpolAudioProcessor::toBlockPosition (int outputTime) const noexcept
{
    return std::clamp (outputTime, 0, lastSampleOfBlock);
}

void ZirpolAudioProcessor::writeNoteOff (int note, int time)
{
    const juce::uint8 bytes[] = { 0x80, (juce::uint8) transposed (note), 0x00 };
    // Note-offs may use the whole capacity: the room for one is always kept free.
    BoundedMidi::add (*generatedMidi, generatedMidiCapacity, bytes, 3, time);
}

void ZirpolAudioProcessor::playBassNote (int note, float velocity, int time)
{
    if (midiOutputMode.load (relaxed) == 0 || generatedMidi == nullptr)
    {
        lastBassNote = note;
        return;
    }

    const int position = toBlockPosition (toOutputTime (time));

    if (lastBassNote != -1 && lastBassNote != note)
        writeNoteOff (lastBassNote, position);

    const juce::uint8 bytes[] = { 0x90,
                                  (juce::uint8) transposed (note),
                                  (juce::uint8) juce::jlimit (0, 127, juce::roundToInt (velocity * 127.0f)) };
    // Written only while the room for its note-off stays free.
    BoundedMidi::add (*generatedMidi, generatedMidiCapacity - BoundedMidi::storedSize (3), bytes, 3, position);

    lastBassNote = note;
}

void ZirpolAudioProcessor::handleOtherMessage (const juce::MidiMessage& message, int time)
{
    passOtherMessage (message.getRawData(), message.getRawDataSize(), time);
}

void ZirpolAudioProcessor::passOtherMessage (const juce::uint8* data, int numBytes, int time)
{
    if (midiOutputMode.load (relaxed) != 0 && generatedMidi != nullptr && data != nullptr)
        BoundedMidi::add (*generatedMidi, passThroughCapacity, data, numBytes, time);
}

void ZirpolAudioProcessor::playQueuedRecords()
{
    for (const auto& record : noteQueue)
    {
        if (record.state == NoteState::on)
        {
            playBassNote (record.note, (float) record.velocity, record.time);
        }
        else if (record.state == NoteState::released && lastNoteRecord.state != NoteState::released)
        {
            if (midiOutputMode.load (relaxed) != 0 && generatedMidi != nullptr && lastBassNote != -1)
                writeNoteOff (lastBassNote, toBlockPosition (toOutputTime (record.time)));
            lastBassNote = -1;
        }

        lastNoteRecord = record;
        lastNoteRecord.isNew = false;
    }
    noteQueue.clear();
}

void ZirpolAudioProcessor::dispatchAllNotesOffBurst()
{
    for (int n = 0; n < 128; ++n)
        processMidiMessage (juce::MidiMessage (0x80, n, 0x00), 0);
    processMidiMessage (juce::MidiMessage (0xB0, 0x40, 0x00), 0); // sustain pedal up
}

void ZirpolAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const int numSamples = std::max (0, buffer.getNumSamples());
    lastSampleOfBlock = std::max (0, numSamples - 1);

    // A click on the bass switch asks for an all-notes-off burst: 128
    // note-offs and the pedal released at position 0, after the block's own
    // events at that position. The burst only feeds our own input, so it is
    // dispatched in its place instead of being added to the host's buffer.
    bool burstPending = allNotesOffPending.exchange (false, relaxed);

    if (midiOutputMode.load (relaxed) != 0 && generatedMidi != nullptr)
        generatedMidi->clear();

    filterMidiInput (midi);

    for (const auto meta : midi)
    {
        if (burstPending && meta.samplePosition > 0)
        {
            dispatchAllNotesOffBurst();
            burstPending = false;
        }

        // A long SysEx or meta event is always passed on; building a
        // juce::MidiMessage for it would allocate.
        if (meta.numBytes > inlineMessageBytes && (meta.data[0] & 0xF0) == 0xF0)
            passOtherMessage (meta.data, meta.numBytes, meta.samplePosition);
        else
            processMidiMessage (meta.getMessage(), meta.samplePosition);
    }

    if (burstPending)
        dispatchAllNotesOffBurst();

    midi.clear();

    playQueuedRecords();

    for (auto& held : heldNotes)
        held.startTime = (int) std::max ((long long) held.startTime - numSamples, (long long) std::numeric_limits<int>::min());

    // The generated MIDI takes the place of the block's MIDI. It is never
    // larger than generatedMidiCapacity bytes.
    if (midiOutputMode.load (relaxed) == 1 && generatedMidi != nullptr)
        for (const auto meta : *generatedMidi)
            if (meta.samplePosition >= 0)
                midi.addEvent (meta.data, meta.numBytes, meta.samplePosition);

    const int changes = pendingChanges;
    if ((changes & 1) != 0)
        octave.store (pendingOctave, relaxed);
    if ((changes & 2) != 0)
        lowestNote.store (pendingLowestNote, relaxed);
    pendingChanges = 0;
    if ((changes & 4) != 0)
        midiOutputMode.store (pendingMidiOutputMode, relaxed);
}

//==============================================================================
// juce::AudioProcessor

const juce::String ZirpolAudioProcessor::getName() const { return "Vorlek"; }
void ZirpolAudioProcessor::prepareToPlay (double, int) {}
void ZirpolAudioProcessor::releaseResources() {}
double ZirpolAudioProcessor::getTailLengthSeconds() const { return 0.0; }
bool ZirpolAudioProcessor::acceptsMidi() const { return true; }
bool ZirpolAudioProcessor::producesMidi() const { return true; }
juce::AudioProcessorEditor* ZirpolAudioProcessor::createEditor() { return nullptr; }
bool ZirpolAudioProcessor::hasEditor() const { return false; }
int ZirpolAudioProcessor::getNumPrograms() { return 1; }
int ZirpolAudioProcessor::getCurrentProgram() { return 0; }
void ZirpolAudioProcessor::setCurrentProgram (int) {}
const juce::String ZirpolAudioProcessor::getProgramName (int) { return {}; }
void ZirpolAudioProcessor::changeProgramName (int, const juce::String&) {}

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")
int ZirpolAudioProcessor::getNumParameters() { return 0; }
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

void ZirpolAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    appendSettingsRecord (destData, "OCTA", octave.load (relaxed));
    appendSettingsRecord (destData, "LOWN", lowestNote.load (relaxed));
    appendSettingsRecord (destData, "MIDI", midiOutputMode.load (relaxed));
    appendSettingsRecord (destData, "DNRL", holdLastNote.load (relaxed) ? 1 : 0);
}

void ZirpolAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // Only the octave and the lowest note are read back, each only where its
    // tag is expected.
    if (data == nullptr || sizeInBytes < (int) settingsRecordSize)
        return;

    const auto* bytes = static_cast<const juce::uint8*> (data);
    int offset = 0;

    if (recordHasTag (bytes, "OCTA"))
    {
        octave.store (recordValue (bytes), relaxed);
        offset = (int) settingsRecordSize;
    }

    if (sizeInBytes - offset >= (int) settingsRecordSize && recordHasTag (bytes + offset, "LOWN"))
        lowestNote.store (recordValue (bytes + offset), relaxed);
}
