#include "Kit.h"

#include "VorlekAudioProcessor.h"

#include <VorlekResources.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

//==============================================================================
// Internal kit resources

const char* const kitResourceNames[DrumPiece::count] = {
    "Snare_wav", "Kick_wav", "CHH_wav", "OHH_wav", "ride_wav",
    "crash_wav", "crash2_wav", "hTom_wav", "mTom_wav", "lTom_wav"
};

namespace
{
    constexpr auto relaxed = std::memory_order_relaxed;

    // h = 31 * h + byte over the name's bytes, wrapping at 32 bits.
    constexpr std::uint32_t nameHash (const char* name) noexcept
    {
        std::uint32_t h = 0;
        while (*name != 0)
            h = 31u * h + (std::uint32_t) (unsigned char) *name++;
        return h;
    }

    struct KitResource
    {
        const char* name;
        std::uint32_t hash;
        const char* const* data;
        int size;
    };

    // In DrumPiece order, beside kitResourceNames.
    const KitResource kitResources[DrumPiece::count] = {
        { "Snare_wav", nameHash ("Snare_wav"), &VorlekResources::Snare_wav, VorlekResources::Snare_wavSize },
        { "Kick_wav", nameHash ("Kick_wav"), &VorlekResources::Kick_wav, VorlekResources::Kick_wavSize },
        { "CHH_wav", nameHash ("CHH_wav"), &VorlekResources::CHH_wav, VorlekResources::CHH_wavSize },
        { "OHH_wav", nameHash ("OHH_wav"), &VorlekResources::OHH_wav, VorlekResources::OHH_wavSize },
        { "ride_wav", nameHash ("ride_wav"), &VorlekResources::ride_wav, VorlekResources::ride_wavSize },
        { "crash_wav", nameHash ("crash_wav"), &VorlekResources::crash_wav, VorlekResources::crash_wavSize },
        { "crash2_wav", nameHash ("crash2_wav"), &VorlekResources::crash2_wav, VorlekResources::crash2_wavSize },
        { "hTom_wav", nameHash ("hTom_wav"), &VorlekResources::hTom_wav, VorlekResources::hTom_wavSize },
        { "mTom_wav", nameHash ("mTom_wav"), &VorlekResources::mTom_wav, VorlekResources::mTom_wavSize },
        { "lTom_wav", nameHash ("lTom_wav"), &VorlekResources::lTom_wav, VorlekResources::lTom_wavSize },
    };

    bool isUsableRate (double rate) noexcept
    {
        return std::isfinite (rate) && rate > 0.0;
    }

    // Gives the layer exactly that many channels and samples; its storage is
    // reused when the size already matches. The old contents are not kept.
    void sizeLayer (juce::AudioBuffer<float>& layer, int channels, int length)
    {
        if (layer.getNumChannels() != channels || layer.getNumSamples() != length)
            layer.setSize (channels, length);
    }
} // namespace

const char* findKitResource (const char* name, int& dataSize) noexcept
{
    dataSize = 0;
    if (name == nullptr || *name == 0)
        return nullptr;

    // The hash picks the entry; the name comparison keeps a different name
    // with an equal hash from finding it.
    const auto h = nameHash (name);
    for (const auto& r : kitResources)
    {
        if (r.hash == h && std::strcmp (r.name, name) == 0)
        {
            dataSize = r.size;
            return *r.data;
        }
    }
    return nullptr;
}

//==============================================================================
// MyAudioSource and resampling

void MyAudioSource::prepareToPlay (int, double) {}
void MyAudioSource::releaseResources() {}

void MyAudioSource::getNextAudioBlock (const juce::AudioSourceChannelInfo& info)
{
    if (info.buffer == nullptr || info.numSamples <= 0)
        return;

    const int remaining = source.getNumSamples() - position;
    const int toCopy = std::min (info.numSamples, remaining);
    const int channels = info.buffer->getNumChannels();

    for (int c = 0; c < channels; ++c)
    {
        int written = 0;
        if (c < source.getNumChannels() && toCopy > 0)
        {
            info.buffer->copyFrom (c, info.startSample, source, c, position, toCopy);
            written = toCopy;
        }
        if (written < info.numSamples)
            info.buffer->clear (c, info.startSample + written, info.numSamples - written);
    }

    position += info.numSamples;
}

void resampleBuffer (const juce::AudioBuffer<float>& source, double sourceRate,
                     juce::AudioBuffer<float>& destination, double destinationRate)
{
    const int channels = source.getNumChannels();
    const double exactLength = isUsableRate (sourceRate) && isUsableRate (destinationRate)
                                   ? (double) source.getNumSamples() * destinationRate / sourceRate + 1.0
                                   : -1.0;

    if (channels <= 0 || ! (exactLength >= 1.0) || exactLength > (double) maxResampledLength)
    {
        sizeLayer (destination, channels, 0);
        return;
    }

    const int length = (int) exactLength;
    sizeLayer (destination, channels, length);

    MyAudioSource input (source);
    juce::ResamplingAudioSource resampler (&input, false, channels);
    resampler.setResamplingRatio (sourceRate / destinationRate);
    resampler.prepareToPlay (length, destinationRate);
    resampler.getNextAudioBlock (juce::AudioSourceChannelInfo (&destination, 0, length));
    resampler.releaseResources();
}

//==============================================================================
// Loading

void VorlekAudioProcessor::useOneVelocityLayer() noexcept
{
    numVelocityLayers = 1;
    for (int v = 0; v < numVelocities; ++v)
    {
        layerForVelocity[v] = 0;
        velocityGain[v] = (float) v / 127.0f;
    }
}

void VorlekAudioProcessor::loadKit (double sampleRate)
{
    // prepareToPlay passes the host's rate as it comes, 0 included: there is
    // nothing to convert to then, and the kit stays as it is.
    if (! isUsableRate (sampleRate))
        return;

    const juce::ScopedLock sl (kitLoadLock);
    const int mode = kitMode.load (relaxed);

    if (mode == KitMode::internalKit)
    {
        useOneVelocityLayer();

        for (int p = 0; p < DrumPiece::count; ++p)
        {
            int size = 0;
            const char* data = findKitResource (kitResourceNames[p], size);
            kitResourceData[p] = data;
            kitResourceSize[p] = size;

            // Over the embedded bytes, without a copy. Once a reader is made it
            // owns the stream; otherwise the stream is still ours to delete.
            auto* stream = new juce::MemoryInputStream (data, (size_t) std::max (0, size), false);
            juce::WavAudioFormat format;
            if (! readSampleFile (sampleRate, sampleLayers[p][0], format, stream))
                delete stream;
        }
    }
    else if (mode == KitMode::kitFolder)
    {
        if (! kitFolderPath.exists())
            chooseKitFolder();

        if (! kitFolderPath.exists())
            return; // no folder yet: the kit stays as it was

        numVelocityLayers = numLayers;
        const int velocitiesPerLayer = numVelocities / numVelocityLayers;

        for (int b = numLayers - 1; b >= 0; --b)
        {
            const int top = b * velocitiesPerLayer + velocitiesPerLayer - 1;
            for (int v = b * velocitiesPerLayer; v <= top; ++v)
            {
                layerForVelocity[v] = b;
                velocityGain[v] = (float) v / (float) top;
            }

            for (int p = 0; p < DrumPiece::count; ++p)
                loadFolderSample (sampleRate, p, b);
        }
    }
}

void VorlekAudioProcessor::loadFolderSample (double sampleRate, int piece, int layer)
{
    if (piece < 0 || piece >= DrumPiece::count || layer < 0 || layer >= numLayers)
        return;

    auto& destination = sampleLayers[piece][layer];
    const auto file = kitFolderPath.getChildFile ("sample" + juce::String (piece) + "_" + juce::String (layer) + ".wav");

    // A file that cannot be read leaves its layer empty, so silent: never a
    // sample of an earlier kit at the wrong place.
    juce::InputStream* stream = file.existsAsFile() ? file.createInputStream().release() : nullptr;

    // Once a reader is made it owns the stream; otherwise it is still ours.
    juce::WavAudioFormat format;
    if (! readSampleFile (sampleRate, destination, format, stream))
        delete stream;
}

bool VorlekAudioProcessor::readSampleFile (double sampleRate, juce::AudioBuffer<float>& layer, juce::AudioFormat& format, juce::InputStream* stream)
{
    if (stream == nullptr)
    {
        layer.setSize (0, 0);
        return false;
    }

    const juce::int64 streamBytes = stream->getTotalLength();
    std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (stream, false));
    if (reader == nullptr)
    {
        layer.setSize (0, 0);
        return false;
    }

    const double readerRate = reader->sampleRate;
    const int readerChannels = (int) reader->numChannels;
    if (readerChannels <= 0 || ! isUsableRate (readerRate))
    {
        layer.setSize (0, 0);
        return true;
    }

    // Bounds against a header that promises more than the stream holds, and
    // against a file (or a sample rate) that would make a layer absurdly long.
    const juce::int64 bytesPerFrame = std::max<juce::int64> (1, (juce::int64) readerChannels * (juce::int64) reader->bitsPerSample / 8);
    juce::int64 frames = reader->lengthInSamples;
    if (streamBytes >= 0)
        frames = std::min (frames, streamBytes / bytesPerFrame);
    frames = std::min<juce::int64> (frames, (juce::int64) std::floor (maxLayerSeconds * readerRate));
    frames = std::min<juce::int64> (frames, maxResampledLength);

    if (frames <= 0)
    {
        layer.setSize (0, 0);
        return true;
    }

    // A mono file gets its one channel on both sides (the reader copies it).
    const int channels = std::max (2, readerChannels);
    const int length = (int) frames;

    if (readerRate == sampleRate)
    {
        sizeLayer (layer, channels, length);
        reader->read (&layer, 0, length, 0, true, true);
    }
    else
    {
        juce::AudioBuffer<float> original (channels, length);
        reader->read (&original, 0, length, 0, true, true);
        resampleBuffer (original, readerRate, layer, sampleRate);
    }

    return true;
}

//==============================================================================
// The kit-folder dialog

bool VorlekAudioProcessor::chooseKitFolder()
{
    if (kitFolderDialogOpen.exchange (true))
        return false; // one dialog at a time

    // Always through the message queue: this may be the host's preparing
    // thread, and even on the message thread the dialog must not open inside
    // a load.
    juce::WeakReference<VorlekAudioProcessor> self (this);
    const bool posted = juce::MessageManager::callAsync ([self] {
        if (auto* processor = self.get())
            processor->openKitFolderDialog();
    });
    if (! posted)
        kitFolderDialogOpen.store (false);

    return false;
}

void VorlekAudioProcessor::openKitFolderDialog()
{
    juce::WeakReference<VorlekAudioProcessor> self (this);
    KitFolderAnswer answer = [self] (const juce::File& folder) {
        if (auto* processor = self.get())
            processor->kitFolderChosen (folder);
    };

    if (launchKitFolderDialog)
    {
        launchKitFolderDialog (std::move (answer));
        return;
    }

    // Without a display there is nobody to ask (and JUCE's chooser window
    // cannot be placed): the same as a cancel.
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
    {
        answer (juce::File());
        return;
    }

    kitFolderChooser = std::make_unique<juce::FileChooser> ("Load vorlekkit folder...", juce::File(), "*", true);
    kitFolderChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectDirectories,
                                   [answer] (const juce::FileChooser& chooser) { answer (chooser.getResult()); });
}

void VorlekAudioProcessor::kitFolderChosen (const juce::File& folder)
{
    kitFolderDialogOpen.store (false);

    if (folder == juce::File())
        return; // cancelled: everything stays as it was

    {
        const juce::ScopedLock sl (kitLoadLock);
        kitFolderPath = folder;
    }

    if (kitMode.load (relaxed) != KitMode::kitFolder)
        return; // kept for when the kit folder is selected again

    suspendProcessing (true);
    loadKit (getSampleRate());
    suspendProcessing (false);
}
