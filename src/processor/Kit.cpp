#include "VorlekAudioProcessor.h"

void VorlekAudioProcessor::loadKit (double sampleRate)
{
    juce::ignoreUnused (sampleRate);
}

bool VorlekAudioProcessor::chooseKitFolder()
{
    return false;
}

void VorlekAudioProcessor::loadFolderSample (double sampleRate, int piece, int layer)
{
    juce::ignoreUnused (sampleRate, piece, layer);
}

void VorlekAudioProcessor::readSampleFile (double sampleRate, juce::AudioBuffer<float>& layer, juce::AudioFormat& format, juce::InputStream* stream)
{
    juce::ignoreUnused (sampleRate, layer, format, stream);
}
