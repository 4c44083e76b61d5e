#include "ZvkLookAndFeel.h"

#include "VorlekEditor.h"

namespace
{
    // Buttons, labels and text editors lower than this are drawn in their
    // small form: thinner borders and bevels, no top or bottom text border.
    constexpr int smallFormHeight = 24;

    const juce::Colour black { 0xff000000 };
    const juce::Colour white { 0xffffffff };
    const juce::Colour darkBandTint { 0xaa000000 };
    const juce::Colour lightBandTint { 0x55000000 };
    const juce::Colour mouseOverOverlay { 0x8000ffff };
    const juce::Colour thumbOverlay { 0x20000000 };
    const juce::Colour noOverlay { 0x00000000 };
    const juce::Colour disabledCaptionColour { 0xff808080 };
    const juce::Colour textHighlightColour { 0xffbcbcff };

    // The engraved box's bevel tints: the box colour with only bit 7 (top)
    // or bit 6 (left) of its alpha kept.
    juce::Colour topBevelTint (juce::Colour colour) { return juce::Colour (colour.getARGB() & 0x80ffffffu); }
    juce::Colour leftBevelTint (juce::Colour colour) { return juce::Colour (colour.getARGB() & 0x40ffffffu); }

    // The baseline that centres text of the current font on a box of
    // `height` pixels whose top is at `top`.
    int centredBaseline (const juce::Graphics& g, int top, int height)
    {
        return (int) ((float) top + (g.getCurrentFont().getAscent() + (float) height) * 0.5f);
    }

    // The text border that a label or text editor `height` pixels high has
    // room for: a low one has none at the top and bottom.
    juce::BorderSize<int> borderWithRoom (int height, juce::BorderSize<int> border) noexcept
    {
        if (height < smallFormHeight)
            return { 0, border.getLeft(), 0, border.getRight() };
        return border;
    }

    int textBoxAboveHeight (const juce::Slider& slider)
    {
        return slider.getTextBoxPosition() == juce::Slider::TextBoxAbove ? slider.getTextBoxHeight() : 0;
    }
} // namespace

ZvkLookAndFeel::ZvkLookAndFeel (VorlekEditor* e, const juce::Image& image)
    : backgroundImage (image), editor (e)
{
    setColour (juce::CaretComponent::caretColourId, white);
    setColour (juce::Slider::textBoxTextColourId, white);
    setColour (juce::Slider::textBoxBackgroundColourId, black);
    setColour (juce::Slider::textBoxHighlightColourId, textHighlightColour);
    setColour (juce::Slider::textBoxOutlineColourId, juce::Colour (0x00000000));
    setColour (juce::Slider::trackColourId, black);
}

ZvkLookAndFeel::~ZvkLookAndFeel() = default;

//==============================================================================
void ZvkLookAndFeel::drawBackgroundPatch (juce::Graphics& g, int dx, int dy, int dw, int dh,
                                          int sx, int sy, int sw, int sh)
{
    if (dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0)
        return;

    const juce::Rectangle<int> source (sx, sy, sw, sh);
    const auto inImage = source.getIntersection (backgroundImage.getBounds());

    if (inImage == source)
    {
        g.drawImage (backgroundImage, dx, dy, dw, dh, sx, sy, sw, sh, false);
        return;
    }

    // A source reaching past the image's edge: the part inside the image is
    // drawn where it belongs in the destination, the rest is left alone.
    if (inImage.isEmpty())
        return;

    const auto scaleX = (float) dw / (float) sw;
    const auto scaleY = (float) dh / (float) sh;
    g.drawImageTransformed (backgroundImage.getClippedImage (inImage),
                            juce::AffineTransform::scale (scaleX, scaleY)
                                .translated ((float) dx + (float) (inImage.getX() - sx) * scaleX,
                                             (float) dy + (float) (inImage.getY() - sy) * scaleY),
                            false);
}

void ZvkLookAndFeel::drawBackgroundPatch (juce::Graphics& g, juce::Rectangle<int> destination, juce::Rectangle<int> source)
{
    drawBackgroundPatch (g, destination.getX(), destination.getY(), destination.getWidth(), destination.getHeight(),
                         source.getX(), source.getY(), source.getWidth(), source.getHeight());
}

void ZvkLookAndFeel::drawBevelBand (juce::Graphics& g, BandDirection direction, juce::Point<int> corner,
                                    int length, int thickness, juce::Rectangle<int> source, juce::Colour tint)
{
    // The band as a rectangle before the shear: a horizontal band under
    // x' = x + y, a vertical one under y' = x + y, placed so that its first
    // corner lands on `corner`.
    juce::Graphics::ScopedSaveState state (g);
    juce::Rectangle<int> band;

    if (direction == BandDirection::horizontal)
    {
        g.addTransform (juce::AffineTransform::shear (1.0f, 0.0f));
        band = { corner.x - corner.y, corner.y, length, thickness };
    }
    else
    {
        g.addTransform (juce::AffineTransform::shear (0.0f, 1.0f));
        band = { corner.x, corner.y - corner.x, thickness, length };
    }

    drawBackgroundPatch (g, band, source);
    g.setColour (tint);
    g.fillRect (band);
}

juce::Point<int> ZvkLookAndFeel::getEditorPosition (const juce::Component& component) const
{
    const juce::Component* const editorComponent = editor;
    juce::Point<int> position;

    for (auto* c = &component; c != editorComponent && c->getParentComponent() != nullptr; c = c->getParentComponent())
        position += c->getPosition();

    return position;
}

//==============================================================================
void ZvkLookAndFeel::drawRaisedPanel (juce::Graphics& g, int depth, int x, int y, int width, int height,
                                      int sourceX, int sourceY, juce::Colour overlay, juce::Colour captionColour,
                                      const juce::String& caption, int captionFontHeight,
                                      const juce::String& subCaption, int subCaptionX, int subCaptionBaseline)
{
    // The slab rests on `resting` and is lifted by `depth` up and to the
    // left; its sides join the lifted face to the resting rectangle.
    const juce::Rectangle<int> resting (x, y, width, height);
    const auto face = resting.translated (-depth, -depth);

    // The sub caption first: the face drawn next covers what lies beneath it.
    if (subCaption.isNotEmpty())
    {
        g.setColour (captionColour);
        g.setFont (10.0f);
        g.drawSingleLineText (subCaption, subCaptionX, subCaptionBaseline, juce::Justification::horizontallyCentred);
    }

    // The face, in the colour of the moment (opaque in every use).
    drawBackgroundPatch (g, face, { sourceX, sourceY, width, height });

    // The overlay on the face, when there is one.
    if (overlay.getARGB() != 0)
    {
        g.setColour (overlay);
        g.fillRect (face);
    }

    // The caption, centred on the face.
    if (caption.isNotEmpty())
    {
        if (captionFontHeight != 0)
            g.setFont (juce::Font ((float) captionFontHeight, juce::Font::bold));

        g.setColour (captionColour);
        g.drawSingleLineText (caption, face.getX() + width / 2, centredBaseline (g, face.getY(), height),
                              juce::Justification::horizontallyCentred);
    }

    // The bottom side: the face's last texture row drawn out across the depth.
    g.setColour (black);
    drawBevelBand (g, BandDirection::horizontal, face.getBottomLeft(), width, depth,
                   { sourceX, sourceY + height - 1, width, 1 }, darkBandTint);

    // The right side: the face's last texture column drawn out across the depth.
    drawBevelBand (g, BandDirection::vertical, face.getTopRight(), height, depth,
                   { sourceX + width - 1, sourceY, 1, height }, lightBandTint);
}

void ZvkLookAndFeel::drawEngravedRectangle (juce::Graphics& g, juce::Rectangle<int> area, int thickness,
                                            int left, int top, juce::Colour colour)
{
    // `area` gives the texture position and the box's size; the box is drawn
    // at (left, top).
    const int t = thickness;
    const juce::Point<int> corner (left, top);

    // The floor of the box.
    g.setColour (colour);
    g.fillRect (left + t, top + t, area.getWidth() - t, area.getHeight() - t);

    // The top band, from the texture's first row.
    drawBevelBand (g, BandDirection::horizontal, corner, area.getWidth(), t,
                   { area.getX(), area.getY(), area.getWidth(), 1 }, topBevelTint (colour));

    // The left band, from the texture's first column.
    drawBevelBand (g, BandDirection::vertical, corner, area.getHeight(), t,
                   { area.getX(), area.getY(), 1, area.getHeight() }, leftBevelTint (colour));

    // Whatever the caller draws next lands inside the engraving.
    g.addTransform (juce::AffineTransform::translation ((float) t, (float) t));
}

void ZvkLookAndFeel::drawProgressionBar (juce::Graphics& g, juce::Component& cell, juce::Colour colour)
{
    const auto bounds = cell.getBounds();
    const int cx = bounds.getX(), cy = bounds.getY(), cw = bounds.getWidth(), ch = bounds.getHeight();
    const juce::Rectangle<int> inset (2, 2, cw - 2, ch - 2);

    // The texture under the cell, moved 2 pixels right and down.
    g.setColour (black);
    drawBackgroundPatch (g, inset, { cx, cy, cw - 2, ch - 2 });

    // The cell's colour over it.
    g.setColour (colour);
    g.fillRect (inset);

    // The shadow bands along the top and the left; what falls outside the
    // cell is clipped.
    g.setColour (black);
    drawBevelBand (g, BandDirection::horizontal, { 0, 0 }, cw, 2, { cx, cy, cw, 1 }, darkBandTint);
    drawBevelBand (g, BandDirection::vertical, { 0, 0 }, ch, 2, { cx, cy, 1, ch }, lightBandTint);
}

//==============================================================================
void ZvkLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& /*backgroundColour*/,
                                           bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    const auto bounds = button.getBounds();
    const int cx = bounds.getX(), cy = bounds.getY(), cw = bounds.getWidth(), ch = bounds.getHeight();

    // The border B: 3 pixels, 2 on a small button, which also gets a smaller
    // caption font.
    g.setColour (black);
    int border = 3;

    if (ch < smallFormHeight)
    {
        border = 2;
        g.setFont (10.0f);
    }

    const int b = border;

    // The caption: the component name, greyed when disabled.
    const auto enabled = button.isEnabled();
    const auto& caption = button.getName();
    const auto captionColour = enabled ? black : disabledCaptionColour;

    // Sunken while down or toggled on, raised otherwise.
    if (! (shouldDrawButtonAsDown || button.getToggleState()))
    {
        // Raised: a slab resting on (B, B, cw - B, ch - B), lifted by B.
        const auto overlay = shouldDrawButtonAsHighlighted && enabled ? mouseOverOverlay : noOverlay;
        drawRaisedPanel (g, b, b, b, cw - b, ch - b, cx + b, cy + b, overlay, captionColour, caption, 0, {}, 0, 0);
    }
    else
    {
        // Sunken: the top and left margins flush with the surface, the
        // interior moved B right and down, shadow bands along its top and left.
        drawBackgroundPatch (g, { 0, 0, cw, b }, { cx, cy, cw, b });
        drawBackgroundPatch (g, { 0, b, b, ch - b }, { cx, cy + b, b, ch - b });
        drawBackgroundPatch (g, { 2 * b, 2 * b, cw - 2 * b, ch - 2 * b }, { cx + b, cy + b, cw - 2 * b, ch - 2 * b });

        g.setColour (captionColour);
        g.drawSingleLineText (caption, 2 * b + (cw - b) / 2, centredBaseline (g, 2 * b, ch - b),
                              juce::Justification::horizontallyCentred);

        g.setColour (black);
        drawBevelBand (g, BandDirection::horizontal, { b, b }, cw - b, b, { cx + b, cy + b, cw - b, 1 }, darkBandTint);
        drawBevelBand (g, BandDirection::vertical, { b, b }, ch - b, b, { cx + b, cy + b, 1, ch - b }, lightBandTint);
    }

    // Whatever is drawn after the button starts in black.
    g.setColour (black);
}

void ZvkLookAndFeel::drawButtonText (juce::Graphics&, juce::TextButton&, bool, bool)
{
    // The caption is part of drawButtonBackground.
}

void ZvkLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button,
                                       bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    // A toggle looks like a text button: raised when off, sunken when on.
    drawButtonBackground (g, button, black, shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);
}

void ZvkLookAndFeel::fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor& textEditor)
{
    if (const auto border = borderWithRoom (textEditor.getHeight(), textEditor.getBorder()); border != textEditor.getBorder())
        textEditor.setBorder (border);

    LookAndFeel_V2::fillTextEditorBackground (g, width, height, textEditor);
}

void ZvkLookAndFeel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    const int lw = label.getWidth(), lh = label.getHeight();

    // The engraving's depth: 1 pixel on a low label, 2 on any other.
    const int t = lh < smallFormHeight ? 1 : 2;
    g.setColour (black);

    // An editable label is a black engraved box (and everything
    // below lands inside it); any other shows the surface under it.
    const auto texturePosition = getEditorPosition (label);
    const juce::Rectangle<int> area (texturePosition.x, texturePosition.y, lw, lh);

    if (label.isEditable())
        drawEngravedRectangle (g, area, t, 0, 0, black);
    else
        drawBackgroundPatch (g, { 0, 0, lw, lh }, area);

    g.setColour (black);
    if (const auto border = borderWithRoom (lh, label.getBorderSize()); border != label.getBorderSize())
        label.setBorderSize (border);

    // Background, text and outline, drawn as JUCE draws them.
    LookAndFeel_V2::drawLabel (g, label);
}

void ZvkLookAndFeel::drawLinearSliderBackground (juce::Graphics& g, int x, int y, int width, int height,
                                                 float /*sliderPos*/, float /*minSliderPos*/, float /*maxSliderPos*/,
                                                 const juce::Slider::SliderStyle, juce::Slider& slider)
{
    // The groove, 6 pixels wide, along the track.
    juce::Rectangle<int> groove = slider.isVertical() ? juce::Rectangle<int> (width / 2 - 3, y - 2, 6, height + 5)
                                                      : juce::Rectangle<int> (x - 2, height / 2 - 3, width + 5, 6);
    groove.translate (0, textBoxAboveHeight (slider));

    // Engraved in the track colour; the thumb drawn next lands
    // inside the engraving, one pixel right and down.
    const auto colour = slider.findColour (juce::Slider::trackColourId);
    drawEngravedRectangle (g, groove + slider.getPosition(), 1, groove.getX(), groove.getY(), colour);
}

void ZvkLookAndFeel::drawLinearSliderThumb (juce::Graphics& g, int x, int y, int width, int height,
                                            float sliderPos, float /*minSliderPos*/, float /*maxSliderPos*/,
                                            const juce::Slider::SliderStyle, juce::Slider& slider)
{
    // A disabled slider shows its groove only.
    if (! slider.isEnabled())
        return;

    // Black, and the cap's centre along the track (the slider position, rounded).
    g.setColour (black);
    const int p = (int) (sliderPos + 0.5f);
    const auto& name = slider.getName();
    const int cx = slider.getX(), cy = slider.getY();

    if (slider.isVertical())
    {
        // A cap 11 pixels high with the name on it; its texture always
        // comes from the bottom end of the track.
        drawRaisedPanel (g, 3, 3, p - 5, width - 6, 11, cx + 3, cy + y + height - 5,
                         thumbOverlay, black, name, 13, {}, 0, 0);
    }
    else
    {
        // A cap 11 pixels wide, the name centred under the track in the
        // track colour; its texture always comes from the left end.
        const int tb = textBoxAboveHeight (slider);
        const auto trackColour = slider.findColour (juce::Slider::trackColourId);
        drawRaisedPanel (g, 3, p - 5, tb + 3, 11, height - 6, cx + x - 5, cy + tb + 3,
                         thumbOverlay, trackColour, {}, 0, name, width / 2 + 3, height - 2);
    }
}

juce::Label* ZvkLookAndFeel::createSliderTextBox (juce::Slider& slider)
{
    auto* label = LookAndFeel_V2::createSliderTextBox (slider);
    label->setFont (juce::Font (12.0f));
    label->setColour (juce::TextEditor::textColourId, white);
    label->setColour (juce::TextEditor::backgroundColourId, black);
    label->setColour (juce::TextEditor::highlightColourId, textHighlightColour);
    return label;
}
