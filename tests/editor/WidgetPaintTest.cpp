// What the widgets draw: the light's three layers by code and time left, the
// slider's track colour through a flash, and the cell's colour through the
// textured look only.

#include "WidgetTestKit.h"

using widgettest::WidgetTest;
using FlashLight = VorlekEditor::FlashLight;
using FlashSlider = VorlekEditor::FlashSlider;
using ProgressionBar = VorlekEditor::ProgressionBar;

namespace
{
    // The light painted over a transparent ground.
    juce::Image paintLight (FlashLight& light, int code, int remaining)
    {
        light.code = code;
        light.remaining = remaining;
        return light.createComponentSnapshot (light.getLocalBounds());
    }

    int alphaAt (const juce::Image& image, int x, int y)
    {
        return image.getPixelAt (x, y).getAlpha();
    }

    bool sameImages (const juce::Image& a, const juce::Image& b)
    {
        if (a.getBounds() != b.getBounds())
            return false;
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y).getARGB() != b.getPixelAt (x, y).getARGB())
                    return false;
        return true;
    }

    bool isBlank (const juce::Image& image)
    {
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y).getAlpha() != 0)
                    return false;
        return true;
    }
} // namespace

TEST_F (WidgetTest, lightLayersByCodeAndTimeLeft)
{
    FlashLight light;
    light.setBounds (0, 0, 18, 18);

    // Alphas at a frame pixel, a corner pixel, a line pixel, a dot pixel and
    // a pixel that is never drawn.
    struct Row
    {
        int code, remaining, frame, lines, dots;
    };
    const Row rows[] = {
        { 1, 500, 153, 204, 255 }, // all three layers
        { 2, 250, 25, 76, 127 },
        { 2, 200, 0, 51, 102 }, // the frame needs more than 200 ms
        { 3, 100, 0, 0, 51 },   // the lines need more than 100 ms
        { 0, 500, 0, 0, 255 },  // code 0: dots only
        { 0, 250, 0, 0, 127 },  // the fill countdown's still glow
        { 0, 166, 0, 0, 84 },
        { 0, 125, 0, 0, 63 },
        { 4, 100, 0, 0, 255 }, // grey, dots only, full alpha
        { 5, 75, 0, 0, 191 },
        { 1, 0, 0, 0, 0 }, // dark
        { 1, -25, 0, 0, 0 },
        { 4, 500, 255, 255, 255 }, // more time than the code's duration (a
                                   // re-arm caught half-written): clamped, not wrapped
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (testing::Message() << "code " << row.code << " at " << row.remaining << " ms");
        const auto image = paintLight (light, row.code, row.remaining);

        EXPECT_EQ (light.remainingAtPaint, row.remaining);
        EXPECT_EQ (alphaAt (image, 0, 5), row.frame);
        EXPECT_EQ (alphaAt (image, 9, 17), row.frame);
        EXPECT_EQ (alphaAt (image, 1, 1), row.frame);
        EXPECT_EQ (alphaAt (image, 17, 17), row.frame);
        EXPECT_EQ (alphaAt (image, 6, 3), row.lines);
        EXPECT_EQ (alphaAt (image, 3, 16), row.lines);
        EXPECT_EQ (alphaAt (image, 3, 3), row.dots);
        EXPECT_EQ (alphaAt (image, 14, 9), row.dots);
        EXPECT_EQ (alphaAt (image, 0, 0), 0);
        EXPECT_EQ (alphaAt (image, 17, 0), 0);
    }

    // The colours at full alpha.
    EXPECT_EQ (paintLight (light, 4, 100).getPixelAt (8, 8).getARGB(), 0xffaaaaaau);
    EXPECT_EQ (paintLight (light, 0, 500).getPixelAt (8, 8).getARGB(), 0xffffffaau);
    EXPECT_EQ (paintLight (light, 2, 500).getPixelAt (8, 8).getARGB(), 0xffaaaaffu);
}

TEST_F (WidgetTest, lightUpdateShowsAndHides)
{
    FlashLight light;
    light.setBounds (0, 0, 18, 18);
    EXPECT_FALSE (light.isVisible());

    light.remaining = 1;
    light.handleAsyncUpdate();
    EXPECT_TRUE (light.isVisible());

    light.remaining = 0;
    light.handleAsyncUpdate();
    EXPECT_FALSE (light.isVisible());
}

TEST_F (WidgetTest, sliderTrackColourThroughAFlash)
{
    FlashSlider slider ("VELOCITY SENS.");
    EXPECT_EQ (slider.getName(), "VELOCITY SENS.");
    EXPECT_FALSE (slider.isColourSpecified (juce::Slider::trackColourId)); // the look's own until a flash

    struct Row
    {
        int remaining;
        bool combined;
        std::uint32_t colour;
    };
    const Row rows[] = {
        { 2000, false, 0xffffffff },
        { 1000, false, 0xff7f7f7f },
        { 25, false, 0xff030303 },
        { 2000, true, 0xff007fff },
        { 1000, true, 0xff003f7f },
        { 25, true, 0xff000103 },
        { 0, false, 0xff000000 },
        { 0, true, 0xff000000 },
        { -25, true, 0xff000000 },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (testing::Message() << row.remaining << " ms, combined " << row.combined);
        slider.remaining = row.remaining;
        slider.combined = row.combined;
        slider.handleAsyncUpdate();
        EXPECT_EQ (slider.findColour (juce::Slider::trackColourId).getARGB(), row.colour);
    }
}

TEST_F (WidgetTest, cellDrawsOnlyThroughTheTexturedLook)
{
    // A cell inside a parent, as in the editor: the look-and-feel is the
    // parent's.
    juce::Component parent;
    parent.setBounds (0, 0, 60, 40);
    ProgressionBar cell;
    EXPECT_EQ (cell.colour.load(), 0x18000000u);
    parent.addAndMakeVisible (cell);
    cell.setBounds (10, 8, 12, 20);

    juce::LookAndFeel_V2 plainLook;
    for (auto* look : { (juce::LookAndFeel*) nullptr, (juce::LookAndFeel*) &plainLook })
    {
        parent.setLookAndFeel (look);
        cell.colour = 0xffffffff;
        EXPECT_TRUE (isBlank (cell.createComponentSnapshot (cell.getLocalBounds())));
    }

    juce::Image background (juce::Image::ARGB, 480, 295, true);
    background.clear (background.getBounds(), juce::Colour (0xff405060));
    ZvkLookAndFeel texturedLook (nullptr, background);
    parent.setLookAndFeel (&texturedLook);

    for (std::uint32_t colour : { 0x18000000u, 0x18ffffffu, 0xffffffffu })
    {
        SCOPED_TRACE (testing::Message() << std::hex << colour);
        cell.colour = colour;
        const auto painted = cell.createComponentSnapshot (cell.getLocalBounds());

        juce::Image expected (juce::Image::ARGB, cell.getWidth(), cell.getHeight(), true);
        {
            juce::Graphics g (expected);
            texturedLook.drawProgressionBar (g, cell, juce::Colour (colour));
        }
        EXPECT_TRUE (sameImages (painted, expected));
    }

    parent.setLookAndFeel (nullptr);
}
