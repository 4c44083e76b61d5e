#pragma once

// Shared by the look-and-feel tests: the textures, a stand-in for the editor
// that paints the texture at (0, 0), rendering a component over the surface
// beneath it, and the model of the pixels the look draws, computed from the
// texture itself so that every expectation holds for any texture.

#include "../../src/editor/VorlekEditor.h"
#include "../../src/editor/ZvkLookAndFeel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>

namespace looktest
{
    // The editor's size, and so the size of the textures.
    constexpr int textureWidth = 480;
    constexpr int textureHeight = 295;

    // Every pixel tells where it lies: red steps with x, green with y (16
    // pixels per cycle, never darker than 64, so black and grey text stand
    // out), blue counts the 16-pixel tiles. A shift by one pixel in either
    // direction changes the colour clearly.
    inline juce::Image makeCoordinateTexture()
    {
        juce::Image image (juce::Image::ARGB, textureWidth, textureHeight, false);

        for (int y = 0; y < textureHeight; ++y)
            for (int x = 0; x < textureWidth; ++x)
                image.setPixelAt (x, y, juce::Colour ((juce::uint8) (64 + (x % 16) * 12), (juce::uint8) (64 + (y % 16) * 12), (juce::uint8) ((x / 16 * 8 + y / 16 * 40) & 255)));

        return image;
    }

    enum class TextureKind
    {
        coordinates,
        background
    };

    inline void PrintTo (TextureKind kind, std::ostream* out)
    {
        *out << (kind == TextureKind::coordinates ? "coordinate-coded texture" : "the editor's background");
    }

    inline std::string textureName (const ::testing::TestParamInfo<TextureKind>& info)
    {
        return info.param == TextureKind::coordinates ? "CoordinateTexture" : "EditorBackground";
    }

    // A stand-in for the editor: paints the texture at (0, 0) in its natural
    // size, as the editor paints its background.
    struct Surface : juce::Component
    {
        explicit Surface (const juce::Image& t) : texture (t) { setBounds (0, 0, textureWidth, textureHeight); }

        void paint (juce::Graphics& g) override
        {
            g.setColour (juce::Colours::black);
            g.drawImageAt (texture, 0, 0);
        }

        const juce::Image& texture;
    };

    // The rectangle of pixels whose colour differs between two images of
    // the same size (sum of the channel differences above `threshold`);
    // empty when none does.
    inline juce::Rectangle<int> differingArea (const juce::Image& a, const juce::Image& b, int threshold = 60)
    {
        juce::Rectangle<int> area;

        for (int y = 0; y < a.getHeight(); ++y)
        {
            for (int x = 0; x < a.getWidth(); ++x)
            {
                const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
                const auto difference = std::abs (p.getRed() - q.getRed()) + std::abs (p.getGreen() - q.getGreen())
                                        + std::abs (p.getBlue() - q.getBlue());

                if (difference > threshold)
                    area = area.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : area.getUnion ({ x, y, 1, 1 });
            }
        }

        return area;
    }

    // Where the ink of `text` in `font` lies when it is drawn horizontally
    // centred on x with the given baseline: from the font's glyph outlines,
    // rounded out to whole pixels.
    inline juce::Rectangle<int> expectedInk (const juce::Font& font, const juce::String& text, int x, int baseline)
    {
        juce::GlyphArrangement glyphs;
        glyphs.addLineOfText (font, text, 0.0f, 0.0f);
        const auto advance = glyphs.getBoundingBox (0, -1, true).getWidth();

        juce::Path outline;
        glyphs.createPath (outline);
        return outline.getBounds().translated ((float) x - advance / 2.0f, (float) baseline).getSmallestIntegerContainer();
    }

    inline ::testing::AssertionResult coloursNear (juce::Colour actual, juce::Colour expected, int tolerance)
    {
        const auto near = [tolerance] (int a, int b) { return std::abs (a - b) <= tolerance; };

        if (near (actual.getRed(), expected.getRed()) && near (actual.getGreen(), expected.getGreen())
            && near (actual.getBlue(), expected.getBlue()) && near (actual.getAlpha(), expected.getAlpha()))
            return ::testing::AssertionSuccess();

        return ::testing::AssertionFailure() << "colour " << actual.toDisplayString (true) << ", expected "
                                             << expected.toDisplayString (true) << " (tolerance " << tolerance << ")";
    }

    // `colour` drawn over the opaque `ground`, as a translucent fill does.
    inline juce::Colour tinted (juce::Colour ground, juce::Colour colour)
    {
        const auto a = colour.getFloatAlpha();
        const auto mix = [a] (int g, int c) { return (juce::uint8) std::lround ((float) g * (1.0f - a) + (float) c * a); };
        return juce::Colour (mix (ground.getRed(), colour.getRed()), mix (ground.getGreen(), colour.getGreen()),
                             mix (ground.getBlue(), colour.getBlue()), (juce::uint8) 255);
    }

    inline juce::Colour average (juce::Colour a, juce::Colour b)
    {
        const auto mean = [] (int x, int y) { return (juce::uint8) ((x + y + 1) / 2); };
        return juce::Colour (mean (a.getRed(), b.getRed()), mean (a.getGreen(), b.getGreen()),
                             mean (a.getBlue(), b.getBlue()), (juce::uint8) 255);
    }

    enum class Band
    {
        horizontal,
        vertical
    };

    // A bevel band as the look draws it: its parallelogram starts at
    // `corner` and runs `length` pixels along the box, `thickness` pixels
    // deep, each further row (column) one pixel further along; it shows the
    // one-pixel texture strip that starts at `source`, then a tint.
    struct BandShape
    {
        Band direction;
        juce::Point<int> corner;
        int length, thickness;
        juce::Point<int> source;
        juce::Colour tint;
    };

    struct LookTest : ::testing::TestWithParam<TextureKind>
    {
        LookTest()
            : texture (GetParam() == TextureKind::coordinates ? makeCoordinateTexture() : VorlekEditor::getBackgroundImage()),
              look (std::make_unique<ZvkLookAndFeel> (nullptr, texture)),
              surface (texture)
        {
            surface.setLookAndFeel (look.get());
        }

        ~LookTest() override { surface.setLookAndFeel (nullptr); }

        void SetUp() override
        {
            if (! texture.isValid())
                GTEST_SKIP() << "the editor's background image is not available";
        }

        juce::Colour tex (int x, int y) const { return texture.getPixelAt (x, y); }

        // The component's area of the surface with `draw` drawn over it,
        // in the component's coordinates.
        template <typename Draw>
        juce::Image render (const juce::Component& component, Draw&& draw) const
        {
            juce::Image image (juce::Image::ARGB, component.getWidth(), component.getHeight(), true);
            juce::Graphics g (image);
            const auto position = component.getPosition();
            g.drawImageAt (texture, -position.x, -position.y);
            draw (g);
            return image;
        }

        // The component painted as it paints itself.
        juce::Image paint (juce::Component& component) const
        {
            return render (component, [&] (juce::Graphics& g) { component.paintEntireComponent (g, false); });
        }

        // The colour of the fully covered pixel `at` of a band: the sheared
        // strip blends the two texture pixels that meet under the pixel's
        // centre, then the tint goes over them.
        juce::Colour bandColour (const BandShape& band, juce::Point<int> at) const
        {
            const bool horizontal = band.direction == Band::horizontal;
            const int depth = horizontal ? at.y - band.corner.y : at.x - band.corner.x;
            const int along = (horizontal ? at.x - band.corner.x : at.y - band.corner.y) - depth;

            // A case outside the band's fully covered pixels is a fault of the table.
            EXPECT_TRUE (depth >= 0 && depth < band.thickness && along >= 1 && along < band.length)
                << "(" << at.x << ", " << at.y << ") is not well inside the band";

            const auto step = horizontal ? juce::Point<int> (1, 0) : juce::Point<int> (0, 1);
            const auto first = band.source + step * (along - 1), second = band.source + step * along;
            return tinted (average (tex (first.x, first.y), tex (second.x, second.y)), band.tint);
        }

        // This thread is the message thread.
        juce::ScopedJuceInitialiser_GUI juceInitialiser;
        juce::Image texture;
        std::unique_ptr<ZvkLookAndFeel> look;
        Surface surface;
    };

    // Checks a caption by where its ink appears: `withCaption` and
    // `withoutCaption` are the same drawing with and without the caption;
    // they must differ just where `text` in `font`, centred on x with the
    // given baseline, has ink (to a pixel), and the most changed pixel must
    // have the caption's colour.
    inline void expectCaption (const juce::Image& withCaption, const juce::Image& withoutCaption,
                               const juce::Font& font, const juce::String& text, int x, int baseline, juce::Colour colour)
    {
        const auto ink = differingArea (withCaption, withoutCaption);
        const auto expected = expectedInk (font, text, x, baseline);
        ASSERT_FALSE (ink.isEmpty()) << "no caption drawn";

        EXPECT_NEAR (ink.getX(), expected.getX(), 1) << "left edge of the ink";
        EXPECT_NEAR (ink.getRight(), expected.getRight(), 1) << "right edge of the ink";
        EXPECT_NEAR (ink.getY(), expected.getY(), 1) << "top of the ink";
        EXPECT_NEAR (ink.getBottom(), expected.getBottom(), 1) << "bottom of the ink";

        juce::Point<int> strongest;
        int strongestDifference = -1;

        for (int y = ink.getY(); y < ink.getBottom(); ++y)
        {
            for (int x2 = ink.getX(); x2 < ink.getRight(); ++x2)
            {
                const auto p = withCaption.getPixelAt (x2, y), q = withoutCaption.getPixelAt (x2, y);
                const auto difference = std::abs (p.getRed() - q.getRed()) + std::abs (p.getGreen() - q.getGreen())
                                        + std::abs (p.getBlue() - q.getBlue());

                if (difference > strongestDifference)
                {
                    strongestDifference = difference;
                    strongest = { x2, y };
                }
            }
        }

        EXPECT_TRUE (coloursNear (withCaption.getPixelAt (strongest.x, strongest.y), colour, 48)) << "caption colour";
    }

    // One expected pixel of a rendering.
    struct PixelCase
    {
        std::string what;
        juce::Point<int> at;
        juce::Colour expected;
        int tolerance;
    };

    inline void expectPixels (const juce::Image& image, const std::vector<PixelCase>& cases)
    {
        for (const auto& c : cases)
            EXPECT_TRUE (coloursNear (image.getPixelAt (c.at.x, c.at.y), c.expected, c.tolerance))
                << c.what << " at (" << c.at.x << ", " << c.at.y << ")";
    }
} // namespace looktest
