#include "MidiDrumMapComponent.h"

#include "../processor/VorlekAudioProcessor.h"

MidiDrumMapComponent::MidiDrumMapComponent (juce::AudioProcessor& p)
    : processor (dynamic_cast<VorlekAudioProcessor*> (&p))
{
}

MidiDrumMapComponent::~MidiDrumMapComponent() = default;
void MidiDrumMapComponent::refreshFromProcessor() {}
void MidiDrumMapComponent::comboBoxChanged (juce::ComboBox*) {}
void MidiDrumMapComponent::sliderValueChanged (juce::Slider*) {}
void MidiDrumMapComponent::buttonClicked (juce::Button*) {}
