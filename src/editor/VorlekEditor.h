#pragma once

#include "ZvkLookAndFeel.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

class VorlekAudioProcessor;
class MidiDrumMapComponent;

// The plug-in's editor: 480 x 295, every child placed once by the
// constructor and never laid out again.
//
// The editor's threads, and what each may touch:
// - The message thread builds and deletes the editor, paints, runs the
//   controls' handlers (VorlekEditorHandlers.cpp) and every asynchronous
//   update: the cells', lights' and sliders' handleAsyncUpdate and the two
//   updaters'. It alone touches components. It writes the processor's
//   settings through their atomics, resets the engine only under the
//   processor's callback lock, and loads a kit with processing suspended.
// - The audio thread (the sender's thread: the message thread too, for a
//   resolution chosen here) enters only through setControlHighlight,
//   between the editor's publication and its withdrawal
//   (VorlekEditorEvents.cpp). From there it reads the processor's
//   resolution, writes atomic fields of the cells, lights and sliders,
//   starts or re-arms their countdowns (FlashLight::startCountdown and
//   rearm, FlashSlider::flash) and marks updates for the relay
//   (UpdateRelay's request...() and wake(), StartStopButtonEnabler::request).
//   It never touches a component, takes a lock, allocates or waits.
// - The relay thread (UpdateRelay, VorlekEditorUpdaters.cpp) lives from the
//   channel's opening to its closing. It sleeps until woken, then posts the
//   updates marked (triggerAsyncUpdate); it touches nothing else.
// - One countdown thread per light (26) and per sensitivity slider (2)
//   lives as long as its widget (VorlekEditorWidgets.cpp). It sleeps between
//   countdowns; during one it steps the widget's `remaining` down every
//   25 ms and triggers the widget's update. It touches only its widget's
//   atomics.
class VorlekEditor : public juce::AudioProcessorEditor,
                     public juce::Slider::Listener,
                     public juce::ComboBox::Listener,
                     public juce::Button::Listener
{
public:
    // The widgets (VorlekEditorWidgets.h).
    class ProgressionBar;
    class FlashLight;
    class FlashSlider;

    // The two updaters that carry host-sync and resolution events from the
    // audio thread to the message thread.
    class StartStopButtonEnabler;
    class AsyncProgressBarDisplayUpdater;

    // The "MIDI Drum Map" window; its content is a MidiDrumMapComponent.
    class MidiDrumMapWindow : public juce::DocumentWindow
    {
    public:
        MidiDrumMapWindow();
        bool keyPressed (const juce::KeyPress& key) override;
        void closeButtonPressed() override;

        // Makes the window visible and brings it to the front with keyboard
        // focus, placing it on the desktop first if it is not there yet.
        void show();

    private:
        void placeOnDesktop();

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiDrumMapWindow)
    };

    // Per light code (0..5): how long a flash lasts (ms), and its colour (RGB).
    static constexpr int flashLightDurations[6] = { 500, 500, 500, 500, 100, 100 };
    static constexpr std::uint32_t flashLightColours[6] = { 0xffffaa, 0xffffaa, 0xaaaaff, 0xaaaaff, 0xaaaaaa, 0xaaaaaa };
    // Per light code: the first of the three lights that show it.
    static constexpr int flashLightGroups[6] = { 7, 10, 7, 10, 0, 23 };

    static constexpr int numCells = 28;
    static constexpr int numLights = 26;

    // Where the logo is drawn, and the timing lights (18 x 18 each) over it,
    // in creation order. Each light lies a whole number of dot pitches
    // (5 pixels) away from the logo's corner, so its own dots cover a 3 x 3
    // block of the logo's dots.
    static constexpr juce::Point<int> logoPosition { 140, 224 };
    static constexpr juce::Point<int> lightPositions[numLights] = {
        { 145, 229 },
        { 145, 244 },
        { 145, 259 },
        { 175, 234 },
        { 210, 229 },
        { 210, 244 },
        { 210, 259 },
        { 245, 229 },
        { 245, 244 },
        { 245, 259 },
        { 300, 229 },
        { 300, 244 },
        { 300, 259 },
        { 330, 234 },
        { 355, 224 },
        { 355, 239 },
        { 355, 254 },
        { 385, 224 },
        { 385, 239 },
        { 385, 254 },
        { 410, 229 },
        { 410, 244 },
        { 410, 259 },
        { 450, 229 },
        { 450, 244 },
        { 450, 259 },
    };

    explicit VorlekEditor (VorlekAudioProcessor& processor);
    ~VorlekEditor() override;

    void paint (juce::Graphics& g) override;
    // Events from the processor, on the sender's thread: the code as the
    // parameter index, not highlighted for a grid position (EditorEvent in
    // VorlekTypes.h). They come through this virtual of
    // juce::AudioProcessorEditor so that the processor needs nothing but the
    // editor it was given to publish (tests publish editors of their own).
    void setControlHighlight (ParameterControlHighlightInfo info) override;
    void sliderValueChanged (juce::Slider* slider) override;
    void comboBoxChanged (juce::ComboBox* box) override;
    void buttonClicked (juce::Button* button) override;

    void applyPendingResolution();
    void resetProgressionBars();
    // The first cell of the row for a resolution of 1, 2 or 4 steps per beat
    // (a pointer into progressionBars), or null for any other resolution.
    ProgressionBar* const* getProgressionBarRow (int resolution) const noexcept;
    void refreshFromProcessor();

    // The background texture, decoded once per loading of the module and
    // shared by every editor.
    static juce::Image& getBackgroundImage();

    VorlekAudioProcessor& getVorlekProcessor() const noexcept;

    //==============================================================================
    ZvkLookAndFeel texturedLookAndFeel;
    juce::LookAndFeel_V2 plainLookAndFeel;
    std::array<ProgressionBar*, numCells> progressionBars {};
    std::array<ProgressionBar* const*, 3> progressionBarRows {};
    std::array<FlashLight*, numLights> flashLights {};
    MidiDrumMapWindow drumMapWindow;
    MidiDrumMapComponent* drumMapComponent = nullptr;

    // The 67 children, in stacking order (the last on top).
    std::unique_ptr<juce::Slider> volumeSlider;
    std::unique_ptr<juce::Slider> tempoSlider;
    std::unique_ptr<juce::ComboBox> hiHatComboBox;
    std::unique_ptr<juce::ToggleButton> startButton;
    std::unique_ptr<juce::ToggleButton> stopButton;
    std::array<std::unique_ptr<ProgressionBar>, numCells> cells;
    std::array<std::unique_ptr<FlashLight>, numLights> lights;
    std::unique_ptr<juce::ComboBox> drumKitComboBox;
    std::unique_ptr<juce::TextButton> drumMapButton;
    std::unique_ptr<FlashSlider> velocitySensitivitySlider;
    std::unique_ptr<FlashSlider> dynamicSensitivitySlider;
    std::unique_ptr<juce::ToggleButton> bassToggle;
    std::unique_ptr<juce::Label> specialEventsLabel;
    std::unique_ptr<juce::ToggleButton> autoKickToggle;
    std::unique_ptr<juce::ToggleButton> autoSnareToggle;

    juce::Image logoImage, hiHatCaptionImage, tempoCaptionImage, drumKitCaptionImage;

private:
    class UpdateRelay;

    // The event channel's own parts (VorlekEditorUpdaters.h and .cpp).
    std::unique_ptr<StartStopButtonEnabler> startStopButtonEnabler;
    std::unique_ptr<AsyncProgressBarDisplayUpdater> progressBarDisplayUpdater;
    std::unique_ptr<UpdateRelay> updateRelay;

    // Message thread: the channel opens as the last step of construction
    // (the editor publishes itself to the processor, then brings itself up
    // to date), and closes first in the destructor, once no sender is inside
    // the handler.
    void startEventChannel();
    void stopEventChannel();
    // START, STOP and the tempo slider as the processor's state has them.
    void showTransportState();

    // A resolution chosen in the editor: applied at once while the grid is
    // idle, else left pending for the engine's next beat start.
    void applyChosenResolution (int resolution);

    // Parts of the event handler (sender's thread; VorlekEditorEvents.cpp).
    void showGridPosition (int positionIn32nds);
    void showTimingLight (int lightCode);
    void showFillCountdown (int code);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VorlekEditor)
};
