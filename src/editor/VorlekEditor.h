#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class VorlekAudioProcessor;

// The plug-in's editor window (480 x 295).
class VorlekEditor : public juce::AudioProcessorEditor
{
public:
    explicit VorlekEditor (VorlekAudioProcessor& processor);
    ~VorlekEditor() override;

    void paint (juce::Graphics& g) override;

    // Events from the processor; runs on the sender's thread (usually the
    // audio thread), so it only records what it is told.
    void setControlHighlight (ParameterControlHighlightInfo info) override;

    std::atomic<int> lastEventCode { -1 };
    std::atomic<int> eventCount { 0 };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VorlekEditor)
};
