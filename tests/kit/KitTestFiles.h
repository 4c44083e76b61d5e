#pragma once

// Helpers of the kit tests: WAV files made byte by byte (so that broken ones
// can be made too), kit folders of such files, and a temporary folder.

#include <juce_core/juce_core.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <random>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#if JUCE_WINDOWS
    #include <process.h>
#else
    #include <unistd.h>
#endif

namespace kittest
{
    // Sample value of channel c at frame i, in 16-bit units.
    using SampleFunction = std::function<int (int c, int i)>;

    inline void put (std::vector<std::uint8_t>& out, std::uint32_t value, int bytes)
    {
        for (int i = 0; i < bytes; ++i)
            out.push_back ((std::uint8_t) (value >> (8 * i)));
    }

    inline void putTag (std::vector<std::uint8_t>& out, const char* tag)
    {
        for (int i = 0; i < 4; ++i)
            out.push_back ((std::uint8_t) tag[i]);
    }

    // A 16-bit PCM WAV file. declaredFrames, when not negative, is the frame
    // count that the header claims, whatever follows.
    inline std::vector<std::uint8_t> wavBytes (int channels, std::uint32_t rate, int frames,
                                               const SampleFunction& sample, std::int64_t declaredFrames = -1)
    {
        const std::uint32_t blockAlign = (std::uint32_t) channels * 2u;
        const std::uint32_t dataBytes = (std::uint32_t) ((declaredFrames >= 0 ? declaredFrames : frames) * blockAlign);
        std::vector<std::uint8_t> out;
        putTag (out, "RIFF");
        put (out, 36u + dataBytes, 4);
        putTag (out, "WAVE");
        putTag (out, "fmt ");
        put (out, 16, 4);
        put (out, 1, 2);
        put (out, (std::uint32_t) channels, 2);
        put (out, rate, 4);
        put (out, rate * blockAlign, 4);
        put (out, blockAlign, 2);
        put (out, 16, 2);
        putTag (out, "data");
        put (out, dataBytes, 4);
        for (int i = 0; i < frames; ++i)
            for (int c = 0; c < channels; ++c)
                put (out, (std::uint32_t) (std::uint16_t) (std::int16_t) sample (c, i), 2);
        return out;
    }

    inline void writeFile (const juce::File& file, const std::vector<std::uint8_t>& bytes)
    {
        file.replaceWithData (bytes.data(), bytes.size());
    }

    inline juce::File kitFile (const juce::File& folder, int piece, int layer)
    {
        return folder.getChildFile ("sample" + juce::String (piece) + "_" + juce::String (layer) + ".wav");
    }

    // The constant that the test kit folders put in every sample of a file,
    // distinct per piece and layer (16-bit units).
    inline int fileLevel (int piece, int layer) { return 100 * (piece * 16 + layer + 1); }

    // Writes the 160 files of a kit folder: stereo, `frames` long at `rate`,
    // every sample at fileLevel (piece, layer).
    inline void writeKitFolder (const juce::File& folder, std::uint32_t rate, int frames)
    {
        for (int p = 0; p < 10; ++p)
            for (int b = 0; b < 16; ++b)
                writeFile (kitFile (folder, p, b), wavBytes (2, rate, frames, [=] (int, int) { return fileLevel (p, b); }));
    }

    // A folder of this process's own under the temporary folder, removed
    // with the object. Test programs run side by side (ctest -j): the name
    // carries the process id and a random part, and the folder is made by a
    // single mkdir that fails when the name is taken (then another is tried),
    // so no two processes ever share one.
    class TemporaryFolder
    {
    public:
        TemporaryFolder() : folder (makeFolder()) {}

        ~TemporaryFolder() { folder.deleteRecursively(); }

        TemporaryFolder (const TemporaryFolder&) = delete;
        TemporaryFolder& operator= (const TemporaryFolder&) = delete;

        const juce::File folder;

    private:
        static juce::File makeFolder()
        {
            const auto parent = std::filesystem::path (juce::File::getSpecialLocation (juce::File::tempDirectory)
                                                           .getFullPathName()
                                                           .toStdString());
            std::random_device device;
            std::mt19937_64 random (((std::uint64_t) device() << 32) ^ device());
#if JUCE_WINDOWS
            const auto processId = (unsigned long) _getpid();
#else
            const auto processId = (unsigned long) getpid();
#endif

            for (int attempt = 0; attempt < 1000; ++attempt)
            {
                char name[64];
                std::snprintf (name, sizeof (name), "vorlek-kit-test-%lu-%016llx", processId, (unsigned long long) random());
                std::error_code error;
                const auto path = parent / name;
                if (std::filesystem::create_directory (path, error) && ! error)
                    return juce::File (juce::String (path.string()));
            }

            throw std::runtime_error ("no temporary folder could be made in " + parent.string());
        }
    };
} // namespace kittest
