#include "ZvkLookAndFeel.h"

#include "VorlekEditor.h"

ZvkLookAndFeel::ZvkLookAndFeel (VorlekEditor* e, const juce::Image& image)
    : backgroundImage (image), editor (e)
{
}

ZvkLookAndFeel::~ZvkLookAndFeel() = default;

void ZvkLookAndFeel::drawBackgroundPatch (juce::Graphics&, int, int, int, int, int, int, int, int) {}
void ZvkLookAndFeel::drawRaisedPanel (juce::Graphics&, int, int, int, int, int, int, int, juce::Colour, juce::Colour,
                                      const juce::String&, int, const juce::String&, int, int) {}
void ZvkLookAndFeel::drawEngravedRectangle (juce::Graphics&, juce::Rectangle<int>, int, int, int, juce::Colour) {}
void ZvkLookAndFeel::drawProgressionBar (juce::Graphics&, juce::Component&, juce::Colour) {}

void ZvkLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& b, const juce::Colour& c, bool h, bool d)
{
    LookAndFeel_V2::drawButtonBackground (g, b, c, h, d);
}
void ZvkLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& b, bool h, bool d) { LookAndFeel_V2::drawButtonText (g, b, h, d); }
void ZvkLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& b, bool h, bool d) { LookAndFeel_V2::drawToggleButton (g, b, h, d); }
void ZvkLookAndFeel::fillTextEditorBackground (juce::Graphics& g, int w, int h, juce::TextEditor& t) { LookAndFeel_V2::fillTextEditorBackground (g, w, h, t); }
void ZvkLookAndFeel::drawLabel (juce::Graphics& g, juce::Label& l) { LookAndFeel_V2::drawLabel (g, l); }
void ZvkLookAndFeel::drawLinearSliderBackground (juce::Graphics& g, int x, int y, int w, int h, float p, float mn, float mx,
                                                 const juce::Slider::SliderStyle s, juce::Slider& sl)
{
    LookAndFeel_V2::drawLinearSliderBackground (g, x, y, w, h, p, mn, mx, s, sl);
}
void ZvkLookAndFeel::drawLinearSliderThumb (juce::Graphics& g, int x, int y, int w, int h, float p, float mn, float mx,
                                            const juce::Slider::SliderStyle s, juce::Slider& sl)
{
    LookAndFeel_V2::drawLinearSliderThumb (g, x, y, w, h, p, mn, mx, s, sl);
}
juce::Label* ZvkLookAndFeel::createSliderTextBox (juce::Slider& s) { return LookAndFeel_V2::createSliderTextBox (s); }
