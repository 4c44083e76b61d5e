#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// Base of both processors of the plug-in: a juce::AudioProcessor with one
// extra hook through which a processor may filter a block's incoming MIDI
// before it reads it. The hook does nothing here and neither processor
// overrides it.
class AudioProcessorWITHOUTMidiInFilter : public juce::AudioProcessor
{
public:
    using juce::AudioProcessor::AudioProcessor;

    virtual void filterMidiInput (juce::MidiBuffer& midi) { juce::ignoreUnused (midi); }
};
