// The textured look, pixel by pixel: buttons raised and sunken, the small
// form, bar-position cells, grooves and thumbs, and the drawing state that
// the look leaves behind on purpose. Every expected colour comes from the
// texture under test.

#include "LookTestSupport.h"

using namespace looktest;

namespace
{
    // Expected caption colour for enabled buttons and sliders; expectCaption accepts it within 48
    // per channel at the caption's most changed pixel.
    const juce::Colour black { 0xff000000 };
    // Expected caption colour for disabled buttons.
    const juce::Colour grey { 0xff808080 };
    // Tint laid over the bottom band of a raised box and the top band of a sunken one; lightTint
    // takes the right and left bands in the same way.
    const juce::Colour darkTint { 0xaa000000 };
    const juce::Colour lightTint { 0x55000000 };
    // Overlay on the raised face when the mouse is over an enabled, untoggled button; its blend
    // rounds, so such faces are checked with the blended tolerance.
    const juce::Colour mouseOverlay { 0x8000ffff };
    // Tint over every pixel of a slider thumb's face, at every slider value.
    const juce::Colour thumbOverlay { 0x20000000 };

    // Exact copies of the texture, blended pixels, bevel bands.
    constexpr int exact = 0, blended = 2, band = 3;

    // Face colour for a state: an overlay of 0 means none, so the face is the texture pixel
    // itself; any other value is composited over the opaque ground by tinted.
    juce::Colour withOverlay (juce::Colour ground, juce::uint32 overlay)
    {
        return overlay == 0 ? ground : tinted (ground, juce::Colour (overlay));
    }

    // A START-like toggle, 127 x 24, and the states it is drawn in.
    constexpr int toggleX = 40, toggleY = 30, toggleWidth = 127, toggleHeight = 24;

    // One row of a state table: a trace label, the toggle, mouse and enabled settings applied to
    // the button, and the face overlay and caption colour that state must produce.
    struct ToggleState
    {
        const char* what;
        bool toggledOn;
        juce::Button::ButtonState mouse;
        bool enabled;
        // ARGB of the overlay expected on the face, 0 for none; it also picks the face tolerance.
        juce::uint32 faceOverlay;
        juce::Colour captionColour;
    };
} // namespace

//==============================================================================
TEST_P (LookTest, ToggleOffIsARaisedSlabWithShadedSidesAndCentredName)
{
    // Raised states only. Disabled under the mouse loses the overlay and turns the caption grey,
    // so mouse state alone does not decide the overlay.
    const ToggleState states[] = {
        { "off", false, juce::Button::buttonNormal, true, 0, black },
        { "off under the mouse", false, juce::Button::buttonOver, true, mouseOverlay.getARGB(), black },
        { "off under the mouse, disabled", false, juce::Button::buttonOver, false, 0, grey },
    };

    juce::ToggleButton button ("START");
    surface.addAndMakeVisible (button);
    button.setBounds (toggleX, toggleY, toggleWidth, toggleHeight);
    // The surface paints the texture at (0, 0), so cx and cy turn button coordinates into texture
    // coordinates for tex.
    const int cx = toggleX, cy = toggleY;

    // Border 3: the face (0, 0, 124, 21) shows the texture of (cx + 3, cy + 3).
    const BandShape bottom { Band::horizontal, { 0, 21 }, 124, 3, { cx + 3, cy + 23 }, darkTint };
    // Each band samples the texture along the button's outermost row (cy + 23) or column (cx +
    // 126). Worked: bottom at (60, 22) has depth 22 - 21 = 1 and along 60 - 1 = 59, so it averages
    // tex (cx + 61, cy + 23) and tex (cx + 62, cy + 23), then darkTint goes over it.
    const BandShape right { Band::vertical, { 124, 0 }, 21, 3, { cx + 126, cy + 3 }, lightTint };

    // One button goes through all the states; each pass sets every field again, so no state leaks
    // from the pass before.
    for (const auto& state : states)
    {
        SCOPED_TRACE (state.what);
        // dontSendNotification changes the toggle without calling listeners; setState forces the
        // mouse state without real mouse events.
        button.setToggleState (state.toggledOn, juce::dontSendNotification);
        button.setEnabled (state.enabled);
        button.setState (state.mouse);

        // Only the name differs between the two paints, so their difference is the caption the
        // look draws from the component's name; the name is set again at the top of each pass.
        button.setName ("START");
        const auto image = paint (button);
        button.setName ({});
        const auto withoutName = paint (button);

        // The face is shifted by the border of 3: face pixel (5, 3) shows tex (cx + 8, cy + 6),
        // i.e. tex (48, 36).
        const auto face = [&] (int x, int y) { return withOverlay (tex (cx + 3 + x, cy + 3 + y), state.faceOverlay); };
        const int faceTolerance = state.faceOverlay == 0 ? exact : blended;

        // Band samples are chosen fully inside a band (bandColour checks this). The two surface
        // samples lie in the triangles the shear leaves uncovered: right-band column 126 starts at
        // row 2, so (126, 0) keeps its own texture.
        expectPixels (image, {
                                 { "face, top left", { 0, 0 }, face (0, 0), faceTolerance },
                                 { "face", { 5, 3 }, face (5, 3), faceTolerance },
                                 { "face", { 110, 4 }, face (110, 4), faceTolerance },
                                 { "face, bottom right", { 123, 20 }, face (123, 20), faceTolerance },
                                 { "bottom side, first row", { 1, 21 }, bandColour (bottom, { 1, 21 }), band },
                                 { "bottom side", { 60, 22 }, bandColour (bottom, { 60, 22 }), band },
                                 { "bottom side, last row", { 125, 23 }, bandColour (bottom, { 125, 23 }), band },
                                 { "right side, first column", { 124, 1 }, bandColour (right, { 124, 1 }), band },
                                 { "right side", { 125, 10 }, bandColour (right, { 125, 10 }), band },
                                 { "right side, last column", { 126, 22 }, bandColour (right, { 126, 22 }), band },
                                 { "mitre, right side", { 125, 21 }, bandColour (right, { 125, 21 }), band },
                                 { "mitre, bottom side", { 124, 22 }, bandColour (bottom, { 124, 22 }), band },
                                 { "surface above the right side", { 126, 0 }, tex (cx + 126, cy), exact },
                                 { "surface left of the bottom side", { 1, 23 }, tex (cx + 1, cy + 23), exact },
                             });

        const juce::Font font;
        // Centred on x = 62, half the 124-pixel face; the baseline is halfway between the ascent
        // and the face height of 21, truncated by the int cast.
        expectCaption (image, withoutName, font, "START", 62, (int) ((font.getAscent() + 21.0f) * 0.5f), state.captionColour);
    }
}

TEST_P (LookTest, ToggleOnOrPressedButtonIsSunkenWithShadowBands)
{
    // Sunken states: unlike the raised ones, none of them gets a face overlay, not even under the
    // mouse.
    const ToggleState states[] = {
        { "on", true, juce::Button::buttonNormal, true, 0, black },
        { "on under the mouse", true, juce::Button::buttonOver, true, 0, black },
        { "off, held down", false, juce::Button::buttonDown, true, 0, black },
        { "on, disabled", true, juce::Button::buttonNormal, false, 0, grey },
    };

    juce::ToggleButton button ("START");
    surface.addAndMakeVisible (button);
    button.setBounds (toggleX, toggleY, toggleWidth, toggleHeight);
    const int cx = toggleX, cy = toggleY;

    // Margins flush with the surface, the interior (6, 6, 121, 18) showing
    // the texture of (cx + 3, cy + 3).
    const BandShape top { Band::horizontal, { 3, 3 }, 124, 3, { cx + 3, cy + 3 }, darkTint };
    // Both bands start at (3, 3), inside the 3-pixel margin that keeps the unmoved texture, and
    // both sample from (cx + 3, cy + 3).
    const BandShape left { Band::vertical, { 3, 3 }, 21, 3, { cx + 3, cy + 3 }, lightTint };
    // Interior pixels show the texture moved 3 right and down: interior (6, 6) is tex (cx + 3, cy
    // + 3), interior (126, 23) is tex (cx + 123, cy + 20).
    const auto interior = [&] (int x, int y) { return tex (cx + 3 + x - 6, cy + 3 + y - 6); };

    for (const auto& state : states)
    {
        SCOPED_TRACE (state.what);
        button.setToggleState (state.toggledOn, juce::dontSendNotification);
        button.setEnabled (state.enabled);
        button.setState (state.mouse);

        button.setName ("START");
        const auto image = paint (button);
        button.setName ({});
        const auto withoutName = paint (button);

        // Mitre samples: (5, 4) in the top band has depth 1 and along 5 - 3 - 1 = 1, the smallest
        // along bandColour accepts; (4, 5) in the left band mirrors it.
        expectPixels (image, {
                                 { "top margin", { 0, 0 }, tex (cx, cy), exact },
                                 { "top margin", { 126, 2 }, tex (cx + 126, cy + 2), exact },
                                 { "left margin", { 0, 12 }, tex (cx, cy + 12), exact },
                                 { "left margin", { 2, 23 }, tex (cx + 2, cy + 23), exact },
                                 { "interior, top left", { 6, 6 }, interior (6, 6), exact },
                                 { "interior", { 12, 10 }, interior (12, 10), exact },
                                 { "interior", { 110, 9 }, interior (110, 9), exact },
                                 { "interior, bottom right", { 126, 23 }, interior (126, 23), exact },
                                 { "top band, first row", { 4, 3 }, bandColour (top, { 4, 3 }), band },
                                 { "top band", { 60, 4 }, bandColour (top, { 60, 4 }), band },
                                 { "top band, last row", { 126, 5 }, bandColour (top, { 126, 5 }), band },
                                 { "left band, first column", { 3, 4 }, bandColour (left, { 3, 4 }), band },
                                 { "left band", { 4, 15 }, bandColour (left, { 4, 15 }), band },
                                 { "left band, last column", { 5, 23 }, bandColour (left, { 5, 23 }), band },
                                 { "mitre, top band", { 5, 4 }, bandColour (top, { 5, 4 }), band },
                                 { "mitre, left band", { 4, 5 }, bandColour (left, { 4, 5 }), band },
                             });

        // Centred on x = 68, 6 pixels lower than when raised; no overlay.
        const juce::Font font;
        expectCaption (image, withoutName, font, "START", 68, (int) (6.0f + (font.getAscent() + 21.0f) * 0.5f), state.captionColour);
    }
}

TEST_P (LookTest, ButtonsBelow24PixelsGetBorder2AndSmallCaption)
{
    // One button height, with the border and caption font height the look must use for it.
    struct Case
    {
        int height, border;
        float fontHeight;
    };

    const juce::Font defaultFont;
    // Heights 23 and 20 fall below 24 and get border 2 and a 10-pixel caption; 24 is the first
    // height that keeps border 3 and the default font.
    const Case cases[] = { { 23, 2, 10.0f }, { 20, 2, 10.0f }, { 24, 3, defaultFont.getHeight() } };

    // A text button shows its name, whatever its button text.
    juce::TextButton button ("MAP");
    // A button text longer than the name gives wider ink, so the caption check fails if the look
    // draws the button text.
    button.setButtonText ("a much longer button text");
    surface.addAndMakeVisible (button);

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("height " + std::to_string (c.height));
        // Only the height changes between cases; the button is reused at the same position and
        // width.
        const int cx = 200, cy = 60, cw = 80, ch = c.height, b = c.border;
        button.setBounds (cx, cy, cw, ch);

        button.setName ("MAP");
        const auto image = paint (button);
        button.setName ({});
        const auto withoutName = paint (button);

        // Border-generic bands. Worked for height 23, border 2: bottom starts at (0, 21), runs 78
        // pixels, 2 deep, sampling row cy + 22 from (202, 82).
        const BandShape bottom { Band::horizontal, { 0, ch - b }, cw - b, b, { cx + b, cy + ch - 1 }, darkTint };
        const BandShape right { Band::vertical, { cw - b, 0 }, ch - b, b, { cx + cw - 1, cy + b }, lightTint };

        // A face pixel (x, y) shows tex (cx + b + x, cy + b + y), so the face's bottom row y = ch
        // - b - 1 samples the button's last row cy + ch - 1.
        expectPixels (image, {
                                 { "face", { 1, 1 }, tex (cx + b + 1, cy + b + 1), exact },
                                 { "face, bottom row", { 4, ch - b - 1 }, tex (cx + b + 4, cy + ch - 1), exact },
                                 { "bottom side", { 10, ch - b }, bandColour (bottom, { 10, ch - b }), band },
                                 { "bottom side, last row", { 10, ch - 1 }, bandColour (bottom, { 10, ch - 1 }), band },
                                 { "right side", { cw - b, 8 }, bandColour (right, { cw - b, 8 }), band },
                                 { "right side, last column", { cw - 1, 8 }, bandColour (right, { cw - 1, 8 }), band },
                             });

        const auto font = defaultFont.withHeight (c.fontHeight);
        // Centred on half the face width: 39 for border 2, 38 for border 3 (77 / 2); the baseline
        // again sits halfway between the ascent and the face height.
        expectCaption (image, withoutName, font, "MAP", (cw - b) / 2, (int) ((font.getAscent() + (float) (ch - b)) * 0.5f), black);
    }
}

//==============================================================================
TEST_P (LookTest, ProgressionCellIsASunkenInsetInItsColour)
{
    // Two translucent colours and one opaque one; the opaque white makes tinted return pure white,
    // hiding the texture.
    const juce::uint32 colours[] = { 0x18000000, 0x18ffffff, 0xffffffff };

    juce::Component cell;
    surface.addAndMakeVisible (cell);
    const int cx = 232, cy = 192;
    // An 11 x 11 cell, a plain component, so drawProgressionBar is called directly rather than
    // through paint.
    cell.setBounds (cx, cy, 11, 11);

    // The inset (2, 2, 9, 9) shows the texture under the cell moved 2 pixels
    // right and down; the bands run past the cell and are clipped.
    const BandShape top { Band::horizontal, { 0, 0 }, 11, 2, { cx, cy }, darkTint };
    // Both bands start at the cell's corner, 11 long and 2 deep, sampling from (cx, cy); the shear
    // carries them past the cell's right and bottom edges.
    const BandShape left { Band::vertical, { 0, 0 }, 11, 2, { cx, cy }, lightTint };

    for (const auto colourValue : colours)
    {
        const juce::Colour colour (colourValue);
        SCOPED_TRACE (colour.toDisplayString (true).toStdString());
        const auto image = render (cell, [&] (juce::Graphics& g) { look->drawProgressionBar (g, cell, colour); });
        // Inset pixel (2, 2) is the colour over tex (232, 192), the texture under the cell's own
        // corner.
        const auto inset = [&] (int x, int y) { return tinted (tex (cx + x - 2, cy + y - 2), colour); };

        // Clipped ends: (10, 1) has depth 1 and along 9, near the band's end that the cell's edge
        // cuts. Mitres (2, 1) and (1, 2) have along 1.
        expectPixels (image, {
                                 { "inset, top left", { 2, 2 }, inset (2, 2), blended },
                                 { "inset", { 5, 6 }, inset (5, 6), blended },
                                 { "inset, bottom right", { 10, 10 }, inset (10, 10), blended },
                                 { "top band", { 6, 0 }, bandColour (top, { 6, 0 }), band },
                                 { "top band, clipped end", { 10, 1 }, bandColour (top, { 10, 1 }), band },
                                 { "left band", { 0, 6 }, bandColour (left, { 0, 6 }), band },
                                 { "left band, clipped end", { 1, 10 }, bandColour (left, { 1, 10 }), band },
                                 { "mitre, top band", { 2, 1 }, bandColour (top, { 2, 1 }), band },
                                 { "mitre, left band", { 1, 2 }, bandColour (left, { 1, 2 }), band },
                             });
    }
}

//==============================================================================
namespace
{
    // A linear slider and the track rectangle JUCE hands the look for it.
    struct SliderCase
    {
        const char* what;
        bool vertical;
        int textBoxHeight; // 0: no text box; otherwise the box is above
        juce::Rectangle<int> bounds;
        // The track rectangle in slider coordinates, passed straight to drawLinearSlider. Worked:
        // the vertical track runs from y 9 to 102 of a 111-pixel slider; the text-box case starts
        // at y 18, under the box, with 26 = 44 - 18.
        int x, y, width, height;
    };

    const SliderCase sliderCases[] = {
        { "vertical", true, 0, { 417, 11, 40, 111 }, 0, 9, 40, 93 },
        { "horizontal", false, 0, { 6, 240, 131, 24 }, 9, 0, 113, 24 },
        { "horizontal, text box above", false, 18, { 112, 120, 228, 44 }, 9, 18, 210, 26 },
    };

    // The text box width of 45 matters only when a box is shown; setting the style before the
    // bounds lets the slider lay itself out at its final size.
    void setUp (juce::Slider& slider, const SliderCase& c)
    {
        slider.setSliderStyle (c.vertical ? juce::Slider::LinearVertical : juce::Slider::LinearHorizontal);
        if (c.textBoxHeight > 0)
            slider.setTextBoxStyle (juce::Slider::TextBoxAbove, false, 45, c.textBoxHeight);
        else
            slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        slider.setBounds (c.bounds);
    }

    // Passes position as the thumb's pixel coordinate along the track, with 0 for the minimum and
    // maximum positions.
    void drawSlider (ZvkLookAndFeel& look, juce::Graphics& g, juce::Slider& slider, const SliderCase& c, float position)
    {
        look.drawLinearSlider (g, c.x, c.y, c.width, c.height, position, 0.0f, 0.0f, slider.getSliderStyle(), slider);
    }
} // namespace

TEST_P (LookTest, ThumbCapTakesItsTextureFromTheTrackEndAtEveryValue)
{
    for (const auto& c : sliderCases)
    {
        juce::Slider slider;
        surface.addAndMakeVisible (slider);
        setUp (slider, c);
        const int cx = c.bounds.getX(), cy = c.bounds.getY();

        // A horizontal slider's name lies under the middle of the track: the
        // cap covers it there.
        slider.setName (c.vertical ? "" : "VELOCITY SENS.");
        // A position near the track's start or middle, and one 12.4 before its far end; the
        // fraction checks the look's rounding. Vertical: 29 and 89.6; horizontal: 65 and 109.6.
        const float positions[] = { c.vertical ? (float) c.y + 20.0f : (float) (c.x + c.width / 2),
                                    c.vertical ? (float) (c.y + c.height) - 12.4f : (float) (c.x + c.width) - 12.4f };

        for (const auto position : positions)
        {
            SCOPED_TRACE (std::string (c.what) + " at " + std::to_string (position));
            const auto image = render (slider, [&] (juce::Graphics& g) { drawSlider (*look, g, slider, c, position); });
            // Rounds half up: 89.6 gives p = 90 and a vertical face from row 83.
            const int p = (int) (position + 0.5f);

            // The face in drawing coordinates (the groove leaves them moved
            // by one pixel right and down) and its texture: the vertical cap
            // from the bottom end of the track, the horizontal from its left end.
            const auto face = c.vertical ? juce::Rectangle<int> (1, p - 7, c.width - 6, 11)
                                         : juce::Rectangle<int> (p - 7, c.textBoxHeight + 1, 11, c.height - 6);
            // The source does not depend on the position: for the vertical case it is (420, 108),
            // for the plain horizontal one (10, 243), so every thumb shows the same patch of the
            // track's end.
            const auto source = c.vertical ? juce::Point<int> (cx + 3, cy + c.y + c.height - 5)
                                           : juce::Point<int> (cx + c.x - 5, cy + c.textBoxHeight + 3);
            const auto faceColour = [&] (int i, int j) { return tinted (tex (source.x + i, source.y + j), thumbOverlay); };

            // Bands hang off the face's bottom and right edges, 3 deep, sampling the texture of
            // the face's last row and last column.
            const BandShape bottom { Band::horizontal, face.getBottomLeft(), face.getWidth(), 3,
                                     source + juce::Point<int> (0, face.getHeight() - 1), darkTint };
            const BandShape right { Band::vertical, face.getTopRight(), face.getHeight(), 3,
                                    source + juce::Point<int> (face.getWidth() - 1, 0), lightTint };
            // Maps face-relative (i, j) to drawing coordinates.
            const auto at = [&] (int i, int j) { return face.getTopLeft() + juce::Point<int> (i, j); };
            const auto lastI = face.getWidth() - 1, lastJ = face.getHeight() - 1;

            // Every face pixel is counted, not just samples, so one stray pixel fails the test.
            int wrongFacePixels = 0;
            for (int j = 0; j <= lastJ; ++j)
                for (int i = 0; i <= lastI; ++i)
                    if (! coloursNear (image.getPixelAt (at (i, j).x, at (i, j).y), faceColour (i, j), blended))
                        ++wrongFacePixels;

            EXPECT_EQ (wrongFacePixels, 0) << "face pixels that do not show the texture from the track's end";

            // Band samples at depth 2: bottom (3, lastJ + 2) has along 1, right (lastI + 2, 4) has
            // along 2.
            expectPixels (image, {
                                     { "face, top left", at (0, 0), faceColour (0, 0), blended },
                                     { "face, bottom right", at (lastI, lastJ), faceColour (lastI, lastJ), blended },
                                     { "bottom side", at (3, lastJ + 2), bandColour (bottom, at (3, lastJ + 2)), band },
                                     { "right side", at (lastI + 2, 4), bandColour (right, at (lastI + 2, 4)), band },
                                 });
        }
    }
}

TEST_P (LookTest, VerticalThumbCarriesTheNameInBold13)
{
    const auto& c = sliderCases[0];
    juce::Slider slider;
    surface.addAndMakeVisible (slider);
    setUp (slider, c);

    // At position 50 the face is (1, 43, 34, 11): 43 = 50 - 7 and 34 = 40 - 6.
    const float position = 50.0f;
    slider.setName ("VOL");
    const auto image = render (slider, [&] (juce::Graphics& g) { drawSlider (*look, g, slider, c, position); });
    slider.setName ({});
    const auto withoutName = render (slider, [&] (juce::Graphics& g) { drawSlider (*look, g, slider, c, position); });

    // Centred on the face (1, 43, 34, 11) in drawing coordinates.
    const juce::Font font (13.0f, juce::Font::bold);
    // x = 18, the face centre; the baseline is halfway between the ascent and the face height of
    // 11 below the face top.
    expectCaption (image, withoutName, font, "VOL", 1 + 34 / 2, 43 + (int) ((font.getAscent() + 11.0f) * 0.5f), black);
}

TEST_P (LookTest, GrooveIsEngravedInTheTrackColourAndTheNameStandsUnderTheTrack)
{
    // Opaque white, black and cyan, so the floor must match each exactly.
    const juce::uint32 colours[] = { 0xffffffff, 0xff000000, 0xff00ffff };

    for (const auto& c : sliderCases)
    {
        juce::Slider slider;
        surface.addAndMakeVisible (slider);
        setUp (slider, c);
        const int cx = c.bounds.getX(), cy = c.bounds.getY();

        // The groove, 6 pixels across, below the text box if there is one.
        const auto groove = c.vertical ? juce::Rectangle<int> (c.width / 2 - 3, c.y - 2, 6, c.height + 5)
                                       : juce::Rectangle<int> (c.x - 2, c.height / 2 - 3 + c.textBoxHeight, c.width + 5, 6);
        const int gx = groove.getX(), gy = groove.getY();
        // Swaps the axes so one (along, across) offset addresses both orientations.
        const auto alongGroove = [&] (int along, int across) { return c.vertical ? groove.getTopLeft() + juce::Point<int> (across, along)
                                                                                 : groove.getTopLeft() + juce::Point<int> (along, across); };

        for (const auto colourValue : colours)
        {
            const juce::Colour colour (colourValue);
            SCOPED_TRACE (std::string (c.what) + ", track colour " + colour.toDisplayString (true).toStdString());
            slider.setColour (juce::Slider::trackColourId, colour);

            // The thumb at the far end, out of the way of the groove's first part.
            const float end = c.vertical ? (float) (c.y + c.height) : (float) (c.x + c.width);
            const auto image = render (slider, [&] (juce::Graphics& g) { drawSlider (*look, g, slider, c, end); });

            // Floor in the colour, 1-pixel bevels tinted with the colour's
            // alpha cut to bit 7 (top) and bit 6 (left).
            const BandShape top { Band::horizontal, { gx, gy }, groove.getWidth(), 1, { cx + gx, cy + gy }, juce::Colour (colourValue & 0x80ffffff) };
            // For the opaque colours tested, the top bevel's tint has alpha 0x80 and the left's
            // 0x40.
            const BandShape left { Band::vertical, { gx, gy }, groove.getHeight(), 1, { cx + gx, cy + gy }, juce::Colour (colourValue & 0x40ffffff) };

            // The floor sits inside the 1-pixel bevels; the pixel just above the groove must keep
            // the unmoved texture.
            expectPixels (image, {
                                     { "floor, top left", { gx + 1, gy + 1 }, colour, exact },
                                     { "floor", alongGroove (20, 4), colour, exact },
                                     { "top bevel", { gx + 3, gy }, bandColour (top, { gx + 3, gy }), band },
                                     { "left bevel", { gx, gy + 3 }, bandColour (left, { gx, gy + 3 }), band },
                                     { "surface before the groove", { gx + 3, gy - 1 }, tex (cx + gx + 3, cy + gy - 1), exact },
                                 });

            // Vertical sliders are not checked for a name below the track.
            if (c.vertical)
                continue;

            // The name, centred under the track in the track colour, at height 10.
            const float start = (float) c.x;
            slider.setName ("VELOCITY SENS.");
            const auto named = render (slider, [&] (juce::Graphics& g) { drawSlider (*look, g, slider, c, start); });
            slider.setName ({});
            const auto unnamed = render (slider, [&] (juce::Graphics& g) { drawSlider (*look, g, slider, c, start); });

            // Worked: the plain horizontal case centres on x = 60 with baseline 23; the text-box
            // case on x = 109 with baseline 25.
            expectCaption (named, unnamed, juce::Font().withHeight (10.0f), "VELOCITY SENS.", 1 + c.width / 2 + 3, 1 + c.height - 2, colour);
        }
    }
}

TEST_P (LookTest, DisabledSliderShowsItsGrooveOnly)
{
    for (const auto& c : sliderCases)
    {
        SCOPED_TRACE (c.what);
        juce::Slider slider ("DYNAMIC SENS.");
        surface.addAndMakeVisible (slider);
        setUp (slider, c);
        // The track's midpoint, fractional when the length is odd, such as 53.5 for the 93-pixel
        // vertical track.
        const float middle = c.vertical ? (float) c.y + (float) c.height / 2.0f : (float) c.x + (float) c.width / 2.0f;

        // Reference image: the groove drawn alone at the same position.
        const auto grooveOnly = render (slider, [&] (juce::Graphics& g) { look->drawLinearSliderBackground (g, c.x, c.y, c.width, c.height, middle, 0.0f, 0.0f,
                                                                                                            slider.getSliderStyle(), slider); });
        const auto enabled = render (slider, [&] (juce::Graphics& g) { drawSlider (*look, g, slider, c, middle); });
        slider.setEnabled (false);
        const auto disabled = render (slider, [&] (juce::Graphics& g) { drawSlider (*look, g, slider, c, middle); });

        // A threshold of 0 counts any change in a colour channel, so even a faint thumb is seen.
        EXPECT_FALSE (differingArea (enabled, grooveOnly, 0).isEmpty()) << "an enabled slider draws its thumb";
        EXPECT_TRUE (differingArea (disabled, grooveOnly, 0).isEmpty()) << "a disabled slider draws nothing but the groove";
    }
}

//==============================================================================
TEST_P (LookTest, FontsAndTheEngravingOffsetOutliveTheCall)
{
    // One 40 x 40 image for every block; each block uses its own Graphics context, so state is
    // checked right after the call that left it.
    juce::Image image (juce::Image::ARGB, 40, 40, true);

    {
        SCOPED_TRACE ("a small button leaves the caption font at height 10, a normal one leaves it alone");
        juce::TextButton small ("S"), normal ("N");
        surface.addAndMakeVisible (small);
        surface.addAndMakeVisible (normal);
        // 23 and 24 pixels high, either side of the small-button limit.
        small.setBounds (10, 10, 40, 23);
        normal.setBounds (10, 40, 40, 24);

        juce::Graphics g (image);
        // A 17-pixel font set beforehand shows whether a call replaces it.
        g.setFont (juce::Font (17.0f));
        // The normal button goes first so its check is not hidden by the 10 the small button
        // leaves.
        look->drawButtonBackground (g, normal, black, false, false);
        EXPECT_FLOAT_EQ (g.getCurrentFont().getHeight(), 17.0f);
        look->drawButtonBackground (g, small, black, false, false);
        EXPECT_FLOAT_EQ (g.getCurrentFont().getHeight(), 10.0f);
    }

    {
        SCOPED_TRACE ("a vertical thumb leaves bold 13");
        const auto& c = sliderCases[0];
        juce::Slider slider ("VOL");
        surface.addAndMakeVisible (slider);
        setUp (slider, c);

        juce::Graphics g (image);
        // drawLinearSliderThumb alone at position 40, with a fresh context, so the bold 13 can
        // only come from the thumb.
        look->drawLinearSliderThumb (g, c.x, c.y, c.width, c.height, 40.0f, 0.0f, 0.0f, slider.getSliderStyle(), slider);
        EXPECT_FLOAT_EQ (g.getCurrentFont().getHeight(), 13.0f);
        EXPECT_TRUE (g.getCurrentFont().isBold());
    }

    for (const int thickness : { 1, 2 })
    {
        SCOPED_TRACE ("an engraved box moves what follows by its thickness " + std::to_string (thickness));
        image.clear (image.getBounds());
        juce::Graphics g (image);
        // The box lies outside the 40 x 40 image and leaves no visible pixels; only the origin it
        // leaves behind is tested.
        look->drawEngravedRectangle (g, { 50, 50, 20, 20 }, thickness, 5, 5, black);
        g.setColour (juce::Colours::red);
        // A one-pixel fill at (30, 30) lands at (30 + thickness, 30 + thickness) when the origin
        // stays moved.
        g.fillRect (30, 30, 1, 1);
        EXPECT_EQ (image.getPixelAt (30 + thickness, 30 + thickness), juce::Colours::red);
    }
}

TEST_P (LookTest, PatchReachingPastTheImageDrawsWhatLiesInsideWhereItBelongs)
{
    const int w = texture.getWidth(), h = texture.getHeight();
    const juce::Colour nothing (0x00000000);

    juce::Image image (juce::Image::ARGB, 20, 20, true);
    // Draws texture region (sx, sy, sw, sh) into the full 20 x 20 image, clearing it first so each
    // call is judged alone.
    const auto patch = [&] (int sx, int sy, int sw, int sh) {
        image.clear (image.getBounds());
        juce::Graphics g (image);
        g.setColour (black);
        look->drawBackgroundPatch (g, 0, 0, 20, 20, sx, sy, sw, sh);
    };

    // A source starting at (-5, -8) puts texture pixel (0, 0) at image (5, 8) and (14, 11) at (19,
    // 19); columns left of 5 and rows above 8 must stay transparent.
    patch (-5, -8, 20, 20);
    expectPixels (image, {
                             { "inside the image", { 5, 8 }, tex (0, 0), exact },
                             { "inside the image", { 19, 19 }, tex (14, 11), exact },
                             { "left of the image", { 4, 10 }, nothing, exact },
                             { "above the image", { 10, 7 }, nothing, exact },
                         });

    // A source ending 10 past the texture's bottom-right corner: image (9, 9) is its last pixel,
    // and everything from column or row 10 on stays empty.
    patch (w - 10, h - 10, 20, 20);
    expectPixels (image, {
                             { "inside the image", { 9, 9 }, tex (w - 1, h - 1), exact },
                             { "right of the image", { 10, 5 }, nothing, exact },
                             { "below the image", { 5, 10 }, nothing, exact },
                         });

    // Zero width, zero height, and a source starting exactly at the texture's right edge.
    for (const auto& empty : { juce::Rectangle<int> (3, 3, 0, 5), juce::Rectangle<int> (3, 3, 5, 0), juce::Rectangle<int> (w, 0, 5, 5) })
    {
        patch (empty.getX(), empty.getY(), empty.getWidth(), empty.getHeight());
        // Compared against a freshly cleared image at threshold 0; differingArea compares red,
        // green and blue only.
        EXPECT_TRUE (differingArea (image, juce::Image (juce::Image::ARGB, 20, 20, true), 0).isEmpty()) << "nothing to draw";
    }
}

// Runs every test on two textures, the coordinate texture and the editor background; SetUp skips
// the latter when the image is not valid.
INSTANTIATE_TEST_SUITE_P (Textures, LookTest, ::testing::Values (TextureKind::coordinates, TextureKind::background), textureName);
