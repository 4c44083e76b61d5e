#include "VorlekEditor.h"

#include "../processor/VorlekAudioProcessor.h"
#include "MidiDrumMapComponent.h"
#include "VorlekEditorWidgets.h"

// Placeholder while the editor is being built: the right size, nothing else.
VorlekEditor::VorlekEditor (VorlekAudioProcessor& p)
    : juce::AudioProcessorEditor (p),
      texturedLookAndFeel (this, getBackgroundImage())
{
    setSize (480, 295);
}

VorlekEditor::~VorlekEditor() = default;

juce::Image& VorlekEditor::getBackgroundImage()
{
    static juce::Image image;
    return image;
}

VorlekAudioProcessor& VorlekEditor::getVorlekProcessor() const noexcept
{
    return static_cast<VorlekAudioProcessor&> (processor);
}

void VorlekEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff2b2b2b));
}

void VorlekEditor::setControlHighlight (ParameterControlHighlightInfo) {}
void VorlekEditor::sliderValueChanged (juce::Slider*) {}
void VorlekEditor::comboBoxChanged (juce::ComboBox*) {}
void VorlekEditor::buttonClicked (juce::Button*) {}
void VorlekEditor::applyPendingResolution() {}
void VorlekEditor::resetProgressionBars() {}
VorlekEditor::ProgressionBar* const* VorlekEditor::getProgressionBarRow (int) const noexcept { return nullptr; }
void VorlekEditor::refreshFromProcessor() {}

VorlekEditor::MidiDrumMapWindow::MidiDrumMapWindow()
    : juce::DocumentWindow ("MIDI Drum Map", juce::Colour (0xff00ff00),
                            juce::DocumentWindow::maximiseButton | juce::DocumentWindow::closeButton, false)
{
}

bool VorlekEditor::MidiDrumMapWindow::keyPressed (const juce::KeyPress&) { return false; }
void VorlekEditor::MidiDrumMapWindow::closeButtonPressed() { setVisible (false); }
