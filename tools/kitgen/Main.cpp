// kitgen: writes the internal kit's ten drum sounds as WAV files.
//
//   kitgen OUTPUT_FOLDER      (the kit lives in src/resources/kit)

#include "KitGen.h"
#include "common/Files.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

// Builds the whole kit in memory, encodes each sound as WAV and writes it as NAME.wav in the
// folder given as the only argument, then prints its length, peak and RMS in dBFS. A wrong
// argument count exits with 2, and the first failed write exits with 1.
int main (int argc, char* argv[])
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: kitgen OUTPUT_FOLDER\n");
        return 2;
    }

    const std::string folder = argv[1];

    for (const auto& sound : kitgen::generateKit())
    {
        const auto bytes = kitgen::encodeWav (sound);
        const std::string path = folder + "/" + sound.name + ".wav";

        // A failed write stops the loop, so later sounds are not written while earlier files
        // remain.
        if (! writeFile (path, bytes))
        {
            std::fprintf (stderr, "kitgen: cannot write %s\n", path.c_str());
            return 1;
        }

        int peak = 0;
        double sumSquares = 0.0;
        for (const auto v : sound.pcm)
        {
            peak = std::max (peak, std::abs ((int) v));
            sumSquares += (double) v * v;
        }
        // Both channels' interleaved samples count together, scaled by 32768, so a full-scale
        // sample of 32767 reads about -0.00 dBFS.
        const double rms = std::sqrt (sumSquares / (double) sound.pcm.size()) / 32768.0;

        std::printf ("%-7s %6d frames  %.3f s  peak %6.2f dBFS  rms %6.2f dBFS\n",
                     sound.name.c_str(), sound.frames, sound.frames / (double) kitgen::sampleRate,
                     20.0 * std::log10 (peak / 32768.0), 20.0 * std::log10 (rms));
    }

    return 0;
}
