#pragma once

// The internal kit's ten drum sounds, synthesised from nothing but this code:
// no recording goes into them. The output is the same on every run (fixed
// seeds, no clock, no global state).

#include <cstdint>
#include <string>
#include <vector>

namespace kitgen
{
    constexpr int sampleRate = 44100;
    constexpr int numChannels = 2;

    struct Sound
    {
        std::string name; // resource file name without ".wav"
        int frames = 0;
        std::vector<std::int16_t> pcm; // interleaved left, right
    };

    // The ten sounds in drum-piece order: snare, kick, closed hi-hat, open
    // hi-hat, ride, crash, second crash, high, mid and low tom.
    std::vector<Sound> generateKit();

    // A canonical PCM WAV file: 44-byte header ("RIFF", "fmt " of 16 bytes,
    // "data"), 16-bit little-endian, stereo, 44,100 Hz.
    std::vector<std::uint8_t> encodeWav (const Sound& sound);
} // namespace kitgen
