#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class VorlekEditor;

// The editor's textured look: buttons, labels, text boxes and linear sliders
// drawn as pieces cut out of the editor's background image, either raised
// (the texture moved up and left, with shaded sides below and to the right)
// or sunk into the surface (the texture moved down and right, with shadow
// bands along the top and left).
//
// Everything rests on the editor painting the background at (0, 0) in its
// natural size: a widget at editor position (x, y) finds its texture at image
// position (x, y).
//
// Message thread only (inside painting).
class ZvkLookAndFeel : public juce::LookAndFeel_V2
{
public:
    ZvkLookAndFeel (VorlekEditor* editor, const juce::Image& backgroundImage);
    ~ZvkLookAndFeel() override;

    // Draws the source rectangle of the background image into the destination
    // rectangle, scaled to fit, in the current colour's opacity.
    void drawBackgroundPatch (juce::Graphics& g, int dx, int dy, int dw, int dh,
                              int sx, int sy, int sw, int sh);

    // A slab of texture resting on (x, y, width, height), lifted by `depth` up
    // and to the left, with its caption and an optional sub caption.
    void drawRaisedPanel (juce::Graphics& g, int depth, int x, int y, int width, int height,
                          int sourceX, int sourceY, juce::Colour overlay, juce::Colour captionColour,
                          const juce::String& caption, int captionFontHeight,
                          const juce::String& subCaption, int subCaptionX, int subCaptionBaseline);

    // An engraved box at (left, top). Leaves the Graphics translated by
    // (thickness, thickness) on purpose: the caller draws inside the box next.
    void drawEngravedRectangle (juce::Graphics& g, juce::Rectangle<int> area, int thickness,
                                int left, int top, juce::Colour colour);

    // One cell of the bar-position display: a sunken inset filled with `colour`.
    void drawProgressionBar (juce::Graphics& g, juce::Component& cell, juce::Colour colour);

    //==============================================================================
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&,
                         bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&,
                           bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawLabel (juce::Graphics&, juce::Label&) override;
    void drawLinearSliderBackground (juce::Graphics&, int x, int y, int width, int height,
                                     float sliderPos, float minSliderPos, float maxSliderPos,
                                     const juce::Slider::SliderStyle, juce::Slider&) override;
    void drawLinearSliderThumb (juce::Graphics&, int x, int y, int width, int height,
                                float sliderPos, float minSliderPos, float maxSliderPos,
                                const juce::Slider::SliderStyle, juce::Slider&) override;
    juce::Label* createSliderTextBox (juce::Slider&) override;

    const juce::Image& backgroundImage;
    VorlekEditor* editor;

private:
    // Which way a bevel band runs: along the top or bottom of a box
    // (horizontal) or along its left or right side (vertical).
    enum class BandDirection
    {
        horizontal,
        vertical
    };

    // A bevel band of `thickness` pixels whose parallelogram starts at
    // `corner` and runs `length` pixels along the box; each further row (or
    // column) of the band lies one pixel further along, so two bands of a box
    // meet along a 45-degree mitre. Drawn as the one-pixel strip of texture
    // `source` stretched across the thickness (in the current colour's
    // opacity), then tinted with `tint`. Leaves the Graphics as it found it.
    void drawBevelBand (juce::Graphics& g, BandDirection direction, juce::Point<int> corner,
                        int length, int thickness, juce::Rectangle<int> source, juce::Colour tint);

    void drawBackgroundPatch (juce::Graphics& g, juce::Rectangle<int> destination, juce::Rectangle<int> source);

    // Where a component lies on the editor (and so on the texture): its
    // position plus that of each ancestor below the editor, or below the
    // topmost ancestor when it is not inside the editor.
    juce::Point<int> getEditorPosition (const juce::Component& component) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZvkLookAndFeel)
};
