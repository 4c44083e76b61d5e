#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

class VorlekAudioProcessor;

// The content of the "MIDI Drum Map" window: one row per drum piece with its
// name, its MIDI note and its velocity factor, and "Reset Default".
// Message thread only.
class MidiDrumMapComponent : public juce::Component,
                             public juce::ComboBox::Listener,
                             public juce::Slider::Listener,
                             public juce::Button::Listener
{
public:
    explicit MidiDrumMapComponent (juce::AudioProcessor& processor);
    ~MidiDrumMapComponent() override;

    void refreshFromProcessor();

    void comboBoxChanged (juce::ComboBox* box) override;
    void sliderValueChanged (juce::Slider* slider) override;
    void buttonClicked (juce::Button* button) override;

    static constexpr int numRows = 10;

    std::array<std::unique_ptr<juce::ComboBox>, numRows> noteBoxes;
    std::array<std::unique_ptr<juce::Label>, numRows> nameLabels;
    std::array<std::unique_ptr<juce::Slider>, numRows> scaleSliders;
    VorlekAudioProcessor* processor = nullptr;
    std::unique_ptr<juce::TextButton> resetButton;
    std::unique_ptr<juce::Label> volumeLabel;

private:
    // Plays the piece at the factor's velocity, under the processor's callback lock.
    void audition (int piece, float factor);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiDrumMapComponent)
};
