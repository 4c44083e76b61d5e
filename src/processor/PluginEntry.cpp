#include "VorlekAudioProcessor.h"

// The plug-in client's factory: one processor per plug-in instance.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new VorlekAudioProcessor (120.0, 0.5, 0.5);
}
