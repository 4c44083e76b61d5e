#include "VorlekEditor.h"

#include "../processor/VorlekAudioProcessor.h"

VorlekEditor::VorlekEditor (VorlekAudioProcessor& p)
    : juce::AudioProcessorEditor (p)
{
    setSize (480, 295);
}

VorlekEditor::~VorlekEditor() = default;

void VorlekEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff2b2b2b));
    g.setColour (juce::Colours::white);
    g.setFont (28.0f);
    g.drawText ("Vorlek", getLocalBounds(), juce::Justification::centred);
}

void VorlekEditor::setControlHighlight (ParameterControlHighlightInfo info)
{
    lastEventCode.store (info.parameterIndex, std::memory_order_relaxed);
    eventCount.fetch_add (1, std::memory_order_relaxed);
}
