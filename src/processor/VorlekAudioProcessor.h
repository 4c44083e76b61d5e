#pragma once

#include "AudioProcessorWITHOUTMidiInFilter.h"
#include "Vorlek.h"
#include "bass/ZirpolAudioProcessor.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <memory>

// The plug-in's processor: the object the host loads. It is the drum engine
// (its first base), holds every setting as a plain field, owns the sample
// layers, the sampler voices and the outgoing MIDI, and implements the
// engine's hooks.
//
// Settings shared with the editor and the state reader are atomics used with
// relaxed ordering; the one ordering relied upon among them is that `tempo`
// or `resolution` is stored before `tempoChanged` is set (release), and
// processBlock reads `tempoChanged` first (acquire). The editor hand-off
// (publishEditor, withdrawEditor and the senders' count) is sequentially
// consistent: a withdrawal and a sender counting itself in always see each
// other.
class VorlekAudioProcessor : public Vorlek,
                             public AudioProcessorWITHOUTMidiInFilter
{
public:
    static constexpr int numLayers = 16;
    static constexpr int numVelocities = 128;

    explicit VorlekAudioProcessor (double tempo = 120.0,
                                   double velocitySensitivity = 0.5,
                                   double dynamicSensitivity = 0.5);
    ~VorlekAudioProcessor() override;

    //==============================================================================
    std::atomic<double> volume { 1.0 };
    int voiceVelocity[DrumPiece::count] = {}; // 0 = idle
    int voicePosition[DrumPiece::count] = {}; // layer index on sample 0 of the block
    std::atomic<bool> tempoChanged { false };
    std::atomic<double> tempo;
    std::atomic<double> hostTempo;
    std::atomic<int> kitMode { KitMode::internalKit };
    std::unique_ptr<juce::MidiBuffer> outMidi;
    std::atomic<bool> bassEnabled { false };
    std::atomic<int> resolution { 2 };
    std::atomic<bool> autoKick { false };
    std::atomic<bool> autoSnare { false };
    std::atomic<double> velocitySensitivity;
    std::atomic<double> dynamicSensitivity;
    int currentEventOffset = 0;
    juce::AudioPlayHead::CurrentPositionInfo hostPosition;
    double lastHostPpq = 0.0;
    juce::MidiBuffer pendingInput;
    std::atomic<bool> running { false };
    std::atomic<bool> hostSynced { false };
    std::array<std::atomic<int>, DrumPiece::count> drumMapNote;
    std::array<std::atomic<float>, DrumPiece::count> drumMapVelocityScale;
    const void* kitResourceData[DrumPiece::count] = {};
    int kitResourceSize[DrumPiece::count] = {};
    juce::AudioBuffer<float> sampleLayers[DrumPiece::count][numLayers];
    int numVelocityLayers = 1;
    int layerForVelocity[numVelocities];
    float velocityGain[numVelocities];
    juce::File kitFolderPath;
    std::atomic<int> pendingResolution { 0 };
    // The bass accompanist, run first in each block while enabled. It is a
    // processor of its own because it works as one: its processBlock takes
    // the block's buffer and MIDI and leaves its bass MIDI in the block,
    // which the engine then follows. No host sees it.
    ZirpolAudioProcessor bassProcessor;

    //==============================================================================
    void resetDrumMap();
    // The step length for the resolution and tempo in force, at the given
    // rate (0: the current one); clears tempoChanged.
    void recomputeStepLength (double sampleRate);
    void releaseHostSync();

    // Sample kits (Kit.cpp). Never called on the audio thread.
    void loadKit (double sampleRate);
    // One velocity layer: every velocity on layer 0 at the internal kit's
    // gains. The internal kit's map, and the map until a kit has loaded.
    void useOneVelocityLayer() noexcept;
    bool chooseKitFolder();
    void loadFolderSample (double sampleRate, int piece, int layer);
    // Returns true when a reader was made: the stream then belongs to it and
    // has been released. Otherwise the stream is still the caller's.
    bool readSampleFile (double sampleRate, juce::AudioBuffer<float>& layer, juce::AudioFormat& format, juce::InputStream* stream);

    // The longest layer kept, in seconds at the loading rate; a longer file is
    // cut there.
    static constexpr double maxLayerSeconds = 60.0;

    // The kit-folder dialog. chooseKitFolder never blocks: it asks the
    // message thread to open the dialog (one at a time) and returns false.
    // The answer arrives there through kitFolderChosen: a folder is kept and,
    // while the kit folder is still selected, loaded with processing
    // suspended; a cancel (an empty File) changes nothing, and the next
    // loadKit asks again.
    //
    // launchKitFolderDialog opens the dialog and later calls the function it
    // is given with the chosen folder, or with an empty File for a cancel.
    // When empty, the native folder chooser is used. Tests put their own here.
    using KitFolderAnswer = std::function<void (const juce::File& folder)>;
    std::function<void (KitFolderAnswer)> launchKitFolderDialog;
    void kitFolderChosen (const juce::File& folder);
    bool isKitFolderDialogOpen() const noexcept { return kitFolderDialogOpen.load(); }

    // Editor events go to the editor published here, and to no other. The
    // audio thread reads one atomic pointer: it never looks the editor up
    // through the host wrapper, whose lookup takes the lock the wrapper holds
    // while it builds an editor. An event sent while no editor is published
    // is dropped.
    //
    // Message thread: an editor publishes itself as the last step of its
    // construction, and withdraws as the first step of its destruction.
    // withdrawEditor returns once no sender is still inside that editor, so
    // no event reaches a part of it that is being deleted. Withdrawing an
    // editor that is not the published one only waits for the senders.
    //
    // publishEditor is virtual so that a test can land a change in the
    // processor's state just before an editor is published.
    virtual void publishEditor (juce::AudioProcessorEditor& editor) noexcept;
    void withdrawEditor (juce::AudioProcessorEditor& editor) noexcept;

private:
    void openKitFolderDialog();

    std::atomic<bool> kitFolderDialogOpen { false };
    std::atomic<juce::AudioProcessorEditor*> publishedEditor { nullptr };
    std::atomic<int> editorEventSenders { 0 };
    std::unique_ptr<juce::FileChooser> kitFolderChooser;
    // Serialises the kit loads of the host's thread and of the message thread.
    // Never taken by the audio thread.
    juce::CriticalSection kitLoadLock;
    JUCE_DECLARE_WEAK_REFERENCEABLE (VorlekAudioProcessor)

public:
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
    const juce::String getParameterName (int index) override;
    float getParameter (int index) override;
    const juce::String getParameterText (int index) override;
    void setParameter (int index, float newValue) override;
    const juce::String getInputChannelName (int channelIndex) const override;
    const juce::String getOutputChannelName (int channelIndex) const override;
    bool isInputChannelStereoPair (int index) const override;
    bool isOutputChannelStereoPair (int index) const override;
    JUCE_END_IGNORE_WARNINGS_GCC_LIKE

    //==============================================================================
    // Engine hooks
    int getHostBlockSize() override;
    void playHit (int piece, int velocity) override;
    void advancePosition (GridPosition& p) override;
    int getPendingResolution() override;
    int getResolution() override;
    double getTempo() override;
    bool getAutoKick() override;
    bool getAutoSnare() override;
    double getVelocitySensitivity() override;
    double getDynamicSensitivity() override;
    int getSamplesPerMillisecond() override;
    void onResolutionChanged() override;
    void onGridPosition (int positionIn32nds, int resolution) override;
    void onFillCountdown (int stepsLeft) override;
    void onTimingLight (int lightCode) override;
    void onFlashAll() override;
    void onSensitivityFlash (int which) override;
    void applyResolution (int resolution) override;

    //==============================================================================
    // Storage reserved ahead for the audio thread, in bytes of juce::MidiBuffer data.
    static constexpr std::size_t outMidiCapacity = 8192;
    static constexpr std::size_t pendingInputCapacity = 65536;

protected:
    // The scheduler hands every note-on and grid event to the engine through
    // these, so that tests can watch the order and the times.
    virtual void dispatchNoteOn (int velocity, int time) { processNoteOn (velocity, time); }
    virtual void dispatchGridEvent() { processGridEvent(); }

private:
    void sendEditorEvent (int code, bool highlighted);
    void hostStep();
    void placeGridOnHost (double ppq);
    static double positionInBar (double ppq) noexcept;
    void agePendingInput (int numSamples);
    void keepBlockInput (const juce::MidiBuffer& midi, int numSamples);
    void runScheduler (const juce::MidiBuffer& midi, int numSamples);
    void mixVoices (juce::AudioBuffer<float>& buffer, int numSamples);
    void silenceVoices() noexcept;
    bool gridIsUsable() const noexcept;

    // Scratch storage so that no block allocates.
    juce::MidiBuffer carryOver;
    juce::MidiBuffer agingScratch;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VorlekAudioProcessor)
};
