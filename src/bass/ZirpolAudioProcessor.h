#pragma once

#include "AudioProcessorWITHOUTMidiInFilter.h"
#include "NoteRecord.h"
#include "ZvkMidiInput.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstddef>
#include <limits>
#include <memory>
#include <vector>

// The bass accompanist. It plays one bass note at a time, the lowest key the
// player holds moved down into the bass register, and puts the bass MIDI in
// place of the block's MIDI. It lives inside the drum processor, which hands
// it the host's rate through prepareForHost() and calls processBlock() first
// in every block while the bass is on; no host ever sees it.
//
// Everything but allNotesOffPending and the four settings is touched by the
// audio thread only. Once constructed, processBlock() allocates nothing: the
// held list, the note queue and the generated MIDI have fixed capacities, and
// the output put back into the block's MIDI is never larger than
// generatedMidiCapacity bytes, which fit into the storage the block's MIDI
// buffer is expected to have (JUCE's VST 2 client reserves that much).
class ZirpolAudioProcessor : public ZvkMidiInput,
                             public AudioProcessorWITHOUTMidiInFilter
{
public:
    // At most one held entry per MIDI note.
    static constexpr std::size_t maxHeldNotes = 128;
    // Records one block may queue before they are played early to make room
    // (more than an all-notes-off burst and a dense block together produce).
    static constexpr std::size_t noteQueueCapacity = 1024;
    // Bytes of juce::MidiBuffer storage for a block's generated MIDI. It is
    // no larger than the storage JUCE's VST 2 client reserves for a block's
    // MIDI, so handing the output over in the host's buffer never grows it.
    static constexpr std::size_t generatedMidiCapacity = 2048;
    // Passed-through messages may fill this much of it; the rest is kept for
    // bass notes.
    static constexpr std::size_t passThroughCapacity = 1024;

    ZirpolAudioProcessor();
    ~ZirpolAudioProcessor() override;

    // Gives the bass accompanist the rate and block size it runs with (the
    // chord window and the output times depend on the rate) and makes sure
    // its storage is reserved. Call it from the drum processor's
    // prepareToPlay, never while a block is processed.
    void prepareForHost (double sampleRate, int maximumBlockSize);

    //==============================================================================
    // Fields, with their values after construction.
    std::vector<HeldNote> heldNotes;                 // held keys, sorted by note, at most one per note
    std::atomic<int> octave { 0 };                   // highest octave shift tried by the octave fold
    std::atomic<int> lowestNote { 40 };              // the fold keeps note - 12 n at or above this
    std::atomic<int> midiOutputMode { 1 };           // 0 none, 1 replaces the block's MIDI, other: generated only
    std::atomic<bool> holdLastNote { false };        // a released bass note sounds until the next one
    int lastBassNote = -1;                           // played (untransposed) note of the sounding bass note, -1 none
    std::unique_ptr<juce::MidiBuffer> generatedMidi; // the bass MIDI of the current block
    std::atomic<bool> allNotesOffPending { false };  // set by the editor's bass switch
    int pendingChanges = 0;                          // bits: 1 octave, 2 lowest note, 4 output mode
    int pendingOctave = 0;
    int pendingLowestNote = 40;
    int pendingMidiOutputMode = 1;

    //==============================================================================
    // ZvkMidiInput hooks
    void handleOtherMessage (const juce::MidiMessage& message, int time) override;
    void sustainReleased (int time) override;
    void noteOn (int note, int velocity, int time) override;
    void addHeldNote (int note, int velocity, int time, int octave) override;
    void noteOff (int note, int time) override;

    // The octave fold: the largest n, from `octave` down, with
    // note - 12 n >= lowestNote, or -1 when none from 0 up fits. A played
    // note sounds as note - 12 (n + 1).
    int foldOctave (int note) const noexcept;
    // Whether the (new) lowest held key began less than 65 ms before `time`.
    bool isWithinChordWindow (int note, int time) const noexcept;
    // Writes the start of a bass note (and the end of the previous one).
    void playBassNote (int note, float velocity, int time);
    // Sample position given to bass note events for a record's time.
    int toOutputTime (int time) const noexcept;

    //==============================================================================
    // juce::AudioProcessor
    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using AudioProcessorWITHOUTMidiInFilter::processBlock;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")
    int getNumParameters() override;
    JUCE_END_IGNORE_WARNINGS_GCC_LIKE

private:
    void reserveStorage();
    void queueRecord (const NoteRecord& record);
    void playQueuedRecords();
    void dispatchAllNotesOffBurst();
    void passOtherMessage (const juce::uint8* data, int numBytes, int time);
    void writeNoteOff (int note, int time);
    int transposed (int note) const noexcept;
    int toBlockPosition (int outputTime) const noexcept;

    // The last sample of the block being processed: bass events are kept
    // inside their block.
    int lastSampleOfBlock = std::numeric_limits<int>::max();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZirpolAudioProcessor)
};
