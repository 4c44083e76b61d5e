#pragma once

// The sample kits' helpers beside the processor's loader: the internal kit's
// resource table, and the rate conversion of a loaded sample.

#include "VorlekTypes.h"

#include <juce_audio_basics/juce_audio_basics.h>

// The internal kit's embedded WAV resources, in DrumPiece order. The drum map
// window takes its row labels from these names too.
extern const char* const kitResourceNames[DrumPiece::count];

// The bytes of the internal-kit resource with that name, and their number in
// dataSize; nullptr and 0 for any other name (null and "" included).
const char* findKitResource (const char* name, int& dataSize) noexcept;

// Plays one buffer from its start, then silence; it does not own the buffer.
class MyAudioSource : public juce::AudioSource
{
public:
    explicit MyAudioSource (const juce::AudioBuffer<float>& sourceBuffer) noexcept : source (sourceBuffer) {}
    ~MyAudioSource() override = default;

    void prepareToPlay (int samplesPerBlockExpected, double sampleRate) override;
    void releaseResources() override;
    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override;

private:
    const juce::AudioBuffer<float>& source;
    int position = 0;

    JUCE_DECLARE_NON_COPYABLE (MyAudioSource)
};

// Fills destination with source converted from sourceRate to destinationRate,
// through juce::ResamplingAudioSource. The destination has the source's
// channels and trunc(length * destinationRate / sourceRate + 1) samples. Rates
// that are not positive and finite, or a result longer than maxResampledLength,
// leave the destination empty (the source's channels, no samples).
void resampleBuffer (const juce::AudioBuffer<float>& source, double sourceRate,
                     juce::AudioBuffer<float>& destination, double destinationRate);

constexpr int maxResampledLength = 1 << 26;
