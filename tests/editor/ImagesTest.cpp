// The editor's five embedded images: the generator's output byte for byte,
// well-formed RGBA PNGs of the editor's sizes, a brushed background of the
// right colour and direction, a logo on the timing lights' dot grid, and
// captions in black ink.

#include "../../src/editor/VorlekEditor.h"
#include "ImageGen.h"

#include <VorlekResources.h>
#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace
{
    struct ExpectedImage
    {
        const char* resource;
        int width, height;
    };

    constexpr ExpectedImage expectedImages[] = {
        { "background_png", 480, 295 },
        { "logo_png", 331, 56 },
        { "hihat_png", 88, 25 },
        { "tempo_png", 97, 25 },
        { "drumkit_png", 121, 25 },
    };

    constexpr ExpectedImage expectedCaptions[] = { expectedImages[2], expectedImages[3], expectedImages[4] };

    struct Resource
    {
        const std::uint8_t* data = nullptr;
        int size = 0;
    };

    Resource findResource (const char* name)
    {
        Resource r;
        r.data = reinterpret_cast<const std::uint8_t*> (VorlekResources::getNamedResource (name, r.size));
        return r;
    }

    juce::Image decode (const char* name)
    {
        const auto r = findResource (name);
        return r.data == nullptr ? juce::Image() : juce::ImageFileFormat::loadFrom (r.data, (size_t) r.size);
    }

    std::uint32_t readBigEndian (const std::uint8_t* p)
    {
        return ((std::uint32_t) p[0] << 24) | ((std::uint32_t) p[1] << 16) | ((std::uint32_t) p[2] << 8) | p[3];
    }

    // Luminance of every pixel, row by row.
    std::vector<double> luminance (const juce::Image& image)
    {
        std::vector<double> values;
        values.reserve ((size_t) (image.getWidth() * image.getHeight()));
        for (int y = 0; y < image.getHeight(); ++y)
        {
            for (int x = 0; x < image.getWidth(); ++x)
            {
                const auto c = image.getPixelAt (x, y);
                values.push_back (0.299 * c.getRed() + 0.587 * c.getGreen() + 0.114 * c.getBlue());
            }
        }
        return values;
    }

    // The smallest standard deviation of the values over any w x h window.
    double smallestWindowDeviation (const std::vector<double>& values, int width, int height, int w, int h)
    {
        // Summed-area tables of the values and of their squares.
        std::vector<double> sum ((size_t) ((width + 1) * (height + 1))), squares (sum.size());
        for (int y = 0; y < height; ++y)
        {
            for (int x = 0; x < width; ++x)
            {
                const double v = values[(size_t) (y * width + x)];
                const auto at = [&] (int xx, int yy) { return (size_t) (yy * (width + 1) + xx); };
                sum[at (x + 1, y + 1)] = v + sum[at (x, y + 1)] + sum[at (x + 1, y)] - sum[at (x, y)];
                squares[at (x + 1, y + 1)] = v * v + squares[at (x, y + 1)] + squares[at (x + 1, y)] - squares[at (x, y)];
            }
        }

        double smallest = 1.0e9;
        const double n = (double) (w * h);
        for (int y = 0; y + h <= height; ++y)
        {
            for (int x = 0; x + w <= width; ++x)
            {
                const auto box = [&] (const std::vector<double>& t) {
                    const auto at = [&] (int xx, int yy) { return t[(size_t) (yy * (width + 1) + xx)]; };
                    return at (x + w, y + h) - at (x, y + h) - at (x + w, y) + at (x, y);
                };
                const double mean = box (sum) / n;
                smallest = std::min (smallest, std::sqrt (std::max (0.0, box (squares) / n - mean * mean)));
            }
        }
        return smallest;
    }

    bool isOpaqueBlack (juce::Colour c) { return c.getAlpha() == 255 && c.getRed() == 0 && c.getGreen() == 0 && c.getBlue() == 0; }
} // namespace

//==============================================================================
// What `imagegen src/resources/images` writes is what the plug-in embeds.
TEST (EditorImages, EmbeddedFilesAreTheGeneratorsOutput)
{
    const auto images = imagegen::generateImages();
    ASSERT_EQ (images.size(), std::size (expectedImages));

    for (size_t i = 0; i < images.size(); ++i)
    {
        SCOPED_TRACE (expectedImages[i].resource);
        EXPECT_EQ (images[i].name + "_png", expectedImages[i].resource);

        const auto embedded = findResource (expectedImages[i].resource);
        const auto generated = imagegen::encodePng (images[i]);
        ASSERT_NE (embedded.data, nullptr);
        ASSERT_EQ ((size_t) embedded.size, generated.size());
        EXPECT_EQ (std::memcmp (embedded.data, generated.data(), generated.size()), 0);
    }
}

// Each file: the PNG signature, chunks with correct CRCs from IHDR to IEND,
// an 8-bit RGBA non-interlaced header of the editor's size, and JUCE decodes
// it to that size.
TEST (EditorImages, AreWellFormedRgbaPngsOfTheirSizes)
{
    static const std::uint8_t signature[] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' };

    for (const auto& expected : expectedImages)
    {
        SCOPED_TRACE (expected.resource);
        const auto r = findResource (expected.resource);
        ASSERT_NE (r.data, nullptr);
        ASSERT_GT (r.size, 8 + 25 + 12);
        ASSERT_EQ (std::memcmp (r.data, signature, 8), 0);

        std::vector<std::string> chunkTypes;
        for (int offset = 8; offset < r.size;)
        {
            ASSERT_LE (offset + 12, r.size);
            const auto length = readBigEndian (r.data + offset);
            ASSERT_LE ((std::uint64_t) offset + 12 + length, (std::uint64_t) r.size);
            const auto* typeAndData = r.data + offset + 4;
            EXPECT_EQ (readBigEndian (typeAndData + 4 + length), (std::uint32_t) crc32 (0L, typeAndData, (uInt) (4 + length)));
            chunkTypes.emplace_back (reinterpret_cast<const char*> (typeAndData), 4);
            offset += 12 + (int) length;
        }

        ASSERT_GE (chunkTypes.size(), 3u);
        EXPECT_EQ (chunkTypes.front(), "IHDR");
        EXPECT_EQ (chunkTypes.back(), "IEND");
        EXPECT_NE (std::find (chunkTypes.begin(), chunkTypes.end(), "IDAT"), chunkTypes.end());

        const auto* header = r.data + 16;
        EXPECT_EQ (readBigEndian (header), (std::uint32_t) expected.width);
        EXPECT_EQ (readBigEndian (header + 4), (std::uint32_t) expected.height);
        EXPECT_EQ (header[8], 8);  // bits per channel
        EXPECT_EQ (header[9], 6);  // RGBA
        EXPECT_EQ (header[12], 0); // not interlaced

        const auto image = decode (expected.resource);
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getWidth(), expected.width);
        EXPECT_EQ (image.getHeight(), expected.height);
    }
}

//==============================================================================
TEST (EditorImages, BackgroundIsOpaqueWithTheMeanColour)
{
    const auto image = decode ("background_png");
    ASSERT_TRUE (image.isValid());

    std::array<double, 3> sum {};
    int translucent = 0;
    for (int y = 0; y < image.getHeight(); ++y)
    {
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto c = image.getPixelAt (x, y);
            translucent += c.getAlpha() != 255 ? 1 : 0;
            sum[0] += c.getRed();
            sum[1] += c.getGreen();
            sum[2] += c.getBlue();
        }
    }

    EXPECT_EQ (translucent, 0);
    const double pixels = (double) (image.getWidth() * image.getHeight());
    EXPECT_NEAR (sum[0] / pixels, 165.0, 2.0);
    EXPECT_NEAR (sum[1] / pixels, 218.0, 2.0);
    EXPECT_NEAR (sum[2] / pixels, 36.0, 2.0);
}

// The direction of the streaks from the gradients: the structure tensor of the
// luminance (Sobel gradients after two passes of a 3 x 3 binomial blur, which
// keeps the pixel-level staircase of the thinnest lines out of the estimate)
// has its main axis across the streaks. The streaks fall 25 degrees from upper
// left to lower right: in image coordinates (y down) they run at +25 degrees.
TEST (EditorImages, BackgroundStreaksFallTwentyFiveDegrees)
{
    const auto image = decode ("background_png");
    ASSERT_TRUE (image.isValid());
    const int w = image.getWidth(), h = image.getHeight();
    auto values = luminance (image);

    for (int pass = 0; pass < 2; ++pass)
    {
        std::vector<double> blurred (values.size());
        for (int y = 0; y < h; ++y)
        {
            for (int x = 0; x < w; ++x)
            {
                double sum = 0.0, weights = 0.0;
                for (int dy = -1; dy <= 1; ++dy)
                {
                    for (int dx = -1; dx <= 1; ++dx)
                    {
                        const int xx = std::clamp (x + dx, 0, w - 1), yy = std::clamp (y + dy, 0, h - 1);
                        const double weight = (dx == 0 ? 2.0 : 1.0) * (dy == 0 ? 2.0 : 1.0);
                        sum += weight * values[(size_t) (yy * w + xx)];
                        weights += weight;
                    }
                }
                blurred[(size_t) (y * w + x)] = sum / weights;
            }
        }
        values = blurred;
    }

    double jxx = 0.0, jyy = 0.0, jxy = 0.0;
    for (int y = 1; y < h - 1; ++y)
    {
        for (int x = 1; x < w - 1; ++x)
        {
            const auto v = [&] (int dx, int dy) { return values[(size_t) ((y + dy) * w + x + dx)]; };
            const double gx = v (1, -1) + 2.0 * v (1, 0) + v (1, 1) - v (-1, -1) - 2.0 * v (-1, 0) - v (-1, 1);
            const double gy = v (-1, 1) + 2.0 * v (0, 1) + v (1, 1) - v (-1, -1) - 2.0 * v (0, -1) - v (1, -1);
            jxx += gx * gx;
            jyy += gy * gy;
            jxy += gx * gy;
        }
    }

    constexpr double degrees = 180.0 / 3.14159265358979323846;
    const double gradientAngle = 0.5 * std::atan2 (2.0 * jxy, jxx - jyy) * degrees;
    const double streakAngle = gradientAngle + (gradientAngle < 0.0 ? 90.0 : -90.0);
    const double coherence = std::sqrt ((jxx - jyy) * (jxx - jyy) + 4.0 * jxy * jxy) / (jxx + jyy);

    EXPECT_NEAR (streakAngle, 25.0, 3.0);
    EXPECT_GT (coherence, 0.6); // clearly streaked, not a blotchy texture
}

// The raised and sunken widgets only show on a textured ground: the luminance
// varies within every place a START-sized button (127 x 24) or a bar cell
// (11 x 11) could take.
TEST (EditorImages, BackgroundVariesAtButtonAndCellScale)
{
    const auto image = decode ("background_png");
    ASSERT_TRUE (image.isValid());
    const auto values = luminance (image);

    EXPECT_GT (smallestWindowDeviation (values, image.getWidth(), image.getHeight(), 127, 24), 5.0);
    EXPECT_GT (smallestWindowDeviation (values, image.getWidth(), image.getHeight(), 11, 11), 2.0);
}

//==============================================================================
// Every logo pixel inside a grid dot takes that dot's one value (opaque black
// or transparent); every pixel between the dots is transparent.
TEST (EditorImages, LogoInkLiesOnTheDotGrid)
{
    const auto image = decode ("logo_png");
    ASSERT_TRUE (image.isValid());

    const auto dotOf = [] (int p) { return p >= 2 && (p - 2) % 5 < 4 ? (p - 2) / 5 : -1; };
    int inkedDots = 0, offGridInk = 0, mixedDots = 0, otherColours = 0;

    for (int row = 0; row < 11; ++row)
    {
        for (int column = 0; column < 66; ++column)
        {
            const bool inked = image.getPixelAt (2 + 5 * column, 2 + 5 * row).getAlpha() != 0;
            inkedDots += inked ? 1 : 0;
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < 4; ++x)
                    mixedDots += (image.getPixelAt (2 + 5 * column + x, 2 + 5 * row + y).getAlpha() != 0) != inked ? 1 : 0;
        }
    }

    for (int y = 0; y < image.getHeight(); ++y)
    {
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto c = image.getPixelAt (x, y);
            if (c.getAlpha() == 0)
                continue;
            otherColours += isOpaqueBlack (c) ? 0 : 1;
            offGridInk += (dotOf (x) < 0 || dotOf (x) >= 66 || dotOf (y) < 0 || dotOf (y) >= 11) ? 1 : 0;
        }
    }

    EXPECT_GT (inkedDots, 100);
    EXPECT_EQ (offGridInk, 0);
    EXPECT_EQ (mixedDots, 0);
    EXPECT_EQ (otherColours, 0);
}

// A light draws its nine dots at offsets 2, 7 and 12 of its 18 x 18 area: over
// the logo that is a 3 x 3 block of its dots, and some of them must be ink,
// so that a flash lights up a piece of a letter.
TEST (EditorImages, EveryLightCoversInkOfTheLogo)
{
    const auto image = decode ("logo_png");
    ASSERT_TRUE (image.isValid());

    for (int light = 0; light < VorlekEditor::numLights; ++light)
    {
        SCOPED_TRACE ("light " + std::to_string (light));
        const auto offset = VorlekEditor::lightPositions[light] - VorlekEditor::logoPosition;
        const int ox = offset.x, oy = offset.y;
        ASSERT_EQ (ox % 5, 0);
        ASSERT_EQ (oy % 5, 0);
        ASSERT_TRUE (ox >= 0 && oy >= 0 && ox + 18 <= image.getWidth() && oy + 18 <= image.getHeight());

        int covered = 0;
        for (int a = 0; a < 3; ++a)
            for (int b = 0; b < 3; ++b)
                covered += isOpaqueBlack (image.getPixelAt (ox + 2 + 5 * a, oy + 2 + 5 * b)) ? 1 : 0;

        EXPECT_GE (covered, 1);
    }
}

//==============================================================================
TEST (EditorImages, CaptionsAreBlackInkOnTransparent)
{
    for (const auto& expected : expectedCaptions)
    {
        SCOPED_TRACE (expected.resource);
        const auto image = decode (expected.resource);
        ASSERT_TRUE (image.isValid());

        int ink = 0, other = 0;
        for (int y = 0; y < image.getHeight(); ++y)
        {
            for (int x = 0; x < image.getWidth(); ++x)
            {
                const auto c = image.getPixelAt (x, y);
                ink += isOpaqueBlack (c) ? 1 : 0;
                other += (c.getAlpha() != 0 && ! isOpaqueBlack (c)) ? 1 : 0;
            }
        }

        EXPECT_GT (ink, 100);
        EXPECT_EQ (other, 0);
    }
}
