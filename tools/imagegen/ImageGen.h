#pragma once

// The editor's five images, drawn by nothing but this code: the brushed
// background texture, the dot-matrix logo and the three dot-matrix captions.
// The output is the same on every run and every machine: fixed seeds, no
// clock, no global state, and only arithmetic that IEEE 754 defines exactly
// (no sin, exp or pow in the pixel paths), so that no maths library or
// compiler choice can change a byte.

#include "common/Png.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace imagegen
{
    // 8-bit RGBA pixels, rows top to bottom, not premultiplied.
    struct Image
    {
        std::string name; // resource file name without ".png"
        int width = 0;
        int height = 0;
        std::vector<std::uint8_t> rgba;
    };

    //==============================================================================
    // The background: 480 x 295, opaque, brush streaks falling 25 degrees from
    // upper left to lower right, mean colour (165, 218, 36).
    constexpr int backgroundWidth = 480;
    constexpr int backgroundHeight = 295;
    constexpr std::array<int, 3> backgroundMeanColour { 165, 218, 36 };

    // The streak direction: cos and sin of 25 degrees, given as constants so
    // that no maths library is involved.
    constexpr double streakCos = 0.90630778703664996;
    constexpr double streakSin = 0.42261826174069944;

    Image makeBackground();

    //==============================================================================
    // The logo: 331 x 56, square black dots of 4 x 4 pixels at a pitch of 5,
    // the dot in column i and row j with its top-left pixel at (2 + 5i, 2 + 5j).
    constexpr int logoWidth = 331;
    constexpr int logoHeight = 56;
    constexpr int logoDotSize = 4;
    constexpr int logoDotPitch = 5;
    constexpr int logoDotOrigin = 2;
    constexpr int logoColumns = 66;
    constexpr int logoRows = 11;

    // The lettering as one string per row of dots, 'X' for a dot.
    const std::array<const char*, logoRows>& logoDotRows();

    Image makeLogo();

    //==============================================================================
    // The captions beside the hi-hat, tempo and drum kit controls: 88 x 25,
    // 97 x 25 and 121 x 25, dot-matrix lower case in black, right-aligned.
    constexpr int captionHeight = 25;
    constexpr int captionDotSize = 2;
    constexpr int captionDotPitch = 3;

    Image makeCaption (const std::string& name, const std::string& text, int width);

    //==============================================================================
    // All five, in this order: background, logo, hihat, tempo, drumkit.
    std::vector<Image> generateImages();

    // The image as a PNG file (see common/Png.h).
    inline std::vector<std::uint8_t> encodePng (const Image& image)
    {
        return pngfile::encode (image.width, image.height, image.rgba.data());
    }
} // namespace imagegen
