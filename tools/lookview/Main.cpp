// lookview OUTPUT.png
//
// Paints a sampler of the editor's textured controls onto the real
// background and writes it as a PNG: buttons raised, sunken, under the
// mouse, disabled and small; labels; bar-position cells; vertical and
// horizontal sliders at several values, flashing and disabled; the tempo-like
// slider with its text box; the timing lights over the logo. Each panel is
// 480 x 295 like the editor and paints the background at (0, 0) as the editor
// does, so every control finds its texture where the editor would give it.

#include "../../src/editor/VorlekEditorWidgets.h"
#include "../../src/editor/ZvkLookAndFeel.h"

#include <VorlekResources.h>

#include <iostream>
#include <memory>
#include <vector>

namespace
{
    constexpr int panelWidth = 480;
    constexpr int panelHeight = 295;
    constexpr int headingHeight = 20;

    // A stand-in for the editor: the background (and, if asked, the logo)
    // painted as the editor paints them, the controls on top.
    class Panel : public juce::Component
    {
    public:
        // The look-and-feel must outlive the panel, and so must both images, because the panel
        // keeps references to them. Setting the bounds here gives every panel the editor's 480 x
        // 295 area before any child is placed.
        Panel (ZvkLookAndFeel& look, const juce::Image& backgroundImage, const juce::Image& logoImage, const juce::String& headingText)
            : background (backgroundImage), logo (logoImage), heading (headingText)
        {
            setBounds (0, 0, panelWidth, panelHeight);
            // Before any child exists, so that every child is built with it
            // (a slider's text box comes from the look-and-feel).
            setLookAndFeel (&look);
        }

        // The children are destroyed first, while the panel still points at the look-and-feel, and
        // only then is the pointer cleared. Each child therefore goes before the panel stops using
        // the look.
        ~Panel() override
        {
            children.clear();
            setLookAndFeel (nullptr);
        }

        void paint (juce::Graphics& g) override
        {
            // JUCE draws images at the opacity of the current colour, so an opaque colour is set
            // first to draw the background at full strength.
            g.setColour (juce::Colours::black);
            g.drawImageAt (background, 0, 0);

            // The logo is drawn once for each stored position, centred within a 331 x 56 box at
            // that position. Only the lights panel fills logoPositions, so the other two panels
            // show the background alone.
            for (const auto position : logoPositions)
                g.drawImageWithin (logo, position.x, position.y, 331, 56, juce::RectanglePlacement::centred, false);
        }

        // The panel builds, shows, places and owns each child. The returned reference stays valid
        // for the panel's lifetime, because growing the vector moves the unique_ptrs, not the
        // components they point to.
        template <typename ComponentType, typename... Args>
        ComponentType& add (juce::Rectangle<int> bounds, Args&&... args)
        {
            auto child = std::make_unique<ComponentType> (std::forward<Args> (args)...);
            auto& c = *child;
            addAndMakeVisible (c);
            c.setBounds (bounds);
            children.push_back (std::move (child));
            return c;
        }

        // A small tag that says what a control shows, drawn over the panel.
        void note (int x, int y, const juce::String& text) { notes.push_back ({ { x, y }, text }); }

        // Notes are not components. main calls this after paintEntireComponent, so each tag lands
        // on top of the controls. The box is the text width rounded up plus 4 (2 px padding each
        // side), 11 px high, in translucent dark grey. For example, text measuring 30.2 px gets a
        // 35 px box, with the baseline 9 px down.
        void drawNotes (juce::Graphics& g) const
        {
            const juce::Font font (9.0f);
            g.setFont (font);

            for (const auto& n : notes)
            {
                const auto width = (int) std::ceil (font.getStringWidthFloat (n.text)) + 4;
                g.setColour (juce::Colour (0xc0202020));
                g.fillRect (n.at.x, n.at.y, width, 11);
                g.setColour (juce::Colours::white);
                g.drawSingleLineText (n.text, n.at.x + 2, n.at.y + 9);
            }
        }

        const juce::Image& background;
        const juce::Image& logo;
        const juce::String heading;
        // Top-left corners for paint() to draw the logo at, filled by fillLightPanel.
        std::vector<juce::Point<int>> logoPositions;

    private:
        struct Note
        {
            juce::Point<int> at;
            juce::String text;
        };

        std::vector<std::unique_ptr<juce::Component>> children;
        std::vector<Note> notes;
    };

    // setState forces the button's mouse state, so "under the mouse" or "held down" shows without
    // any real mouse. The toggle state is set without notification, so no listener runs.
    juce::ToggleButton& addToggle (Panel& panel, juce::Rectangle<int> bounds, const juce::String& name, bool on,
                                   juce::Button::ButtonState mouse, bool enabled)
    {
        auto& button = panel.add<juce::ToggleButton> (bounds, name);
        button.setToggleState (on, juce::dontSendNotification);
        button.setState (mouse);
        button.setEnabled (enabled);
        return button;
    }

    void addCell (Panel& panel, juce::Rectangle<int> bounds, juce::uint32 colour)
    {
        // ProgressionBar is constructed with no arguments; only its colour member is set, as
        // 0xAARRGGBB.
        panel.add<VorlekEditor::ProgressionBar> (bounds).colour = colour;
    }

    // The range is 0 to 1 with interval 0, so any value is kept exactly. There is no text box, and
    // the value is set without notification. The slider is returned so that a caller can chain
    // setEnabled.
    juce::Slider& setUpSlider (juce::Slider& slider, juce::Slider::SliderStyle style, double value)
    {
        slider.setSliderStyle (style);
        slider.setRange (0.0, 1.0, 0.0);
        slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 80, 20);
        slider.setValue (value, juce::dontSendNotification);
        return slider;
    }

    // Buttons in every state, the small form, labels and bar-position cells.
    void fillButtonPanel (Panel& panel)
    {
        // Columns sit at x 10, 147 and 284: 127 px buttons with 10 px gaps. Each note goes 2 px
        // below its row (y + 26).
        const auto normal = juce::Button::buttonNormal, over = juce::Button::buttonOver, down = juce::Button::buttonDown;

        addToggle (panel, { 10, 8, 127, 24 }, "START", false, normal, true);
        addToggle (panel, { 147, 8, 127, 24 }, "STOP", true, normal, true);
        addToggle (panel, { 284, 8, 127, 24 }, "START", false, over, true);
        panel.note (10, 34, "off");
        panel.note (147, 34, "on");
        panel.note (284, 34, "off, under the mouse");

        addToggle (panel, { 10, 50, 127, 24 }, "START", true, over, true);
        addToggle (panel, { 147, 50, 127, 24 }, "START", false, over, false);
        addToggle (panel, { 284, 50, 127, 24 }, "STOP", true, normal, false);
        panel.note (10, 76, "on, under the mouse");
        panel.note (147, 76, "off, disabled, mouse over");
        panel.note (284, 76, "on, disabled");

        auto& drumMap = panel.add<juce::TextButton> ({ 10, 94, 146, 24 }, "MIDI Drum Map");
        // The constructor's string becomes both the component's name and its text. Only the text
        // is replaced here, so the name stays "MIDI Drum Map".
        drumMap.setButtonText ("button text, not shown");
        auto& held = panel.add<juce::TextButton> ({ 166, 94, 146, 24 }, "MIDI Drum Map");
        held.setState (down);
        addToggle (panel, { 322, 92, 73, 28 }, "Zirpol", false, normal, true);
        addToggle (panel, { 402, 92, 73, 28 }, "Zirpol", true, normal, true);
        panel.note (10, 120, "text button");
        panel.note (166, 120, "held down");
        panel.note (322, 122, "73 x 28 off / on");

        addToggle (panel, { 10, 140, 60, 18 }, "small", false, normal, true);
        addToggle (panel, { 80, 140, 60, 18 }, "small", true, normal, true);
        addToggle (panel, { 150, 140, 60, 18 }, "small", false, over, true);
        addToggle (panel, { 220, 138, 70, 23 }, "23 px", false, normal, true);
        addToggle (panel, { 300, 137, 70, 24 }, "24 px", false, normal, true);
        panel.note (10, 162, "18 px: off, on, over; 23 px; 24 px");

        auto& specialEvents = panel.add<juce::Label> ({ 10, 184, 93, 13 }, "new label", "SPECIAL EVENTS");
        specialEvents.setFont (juce::Font (13.0f, juce::Font::plain).withTypefaceStyle ("Regular"));
        specialEvents.setJustificationType (juce::Justification::centredLeft);
        auto& disabledEvents = panel.add<juce::Label> ({ 120, 184, 93, 13 }, "new label", "SPECIAL EVENTS");
        // The disabled label copies the first label's font, so the two differ only in their
        // enabled state.
        disabledEvents.setFont (specialEvents.getFont());
        disabledEvents.setJustificationType (juce::Justification::centredLeft);
        disabledEvents.setEnabled (false);
        auto& editable = panel.add<juce::Label> ({ 230, 181, 45, 18 }, "editable", "120");
        editable.setEditable (true);
        editable.setJustificationType (juce::Justification::centred);
        editable.setColour (juce::Label::textColourId, juce::Colours::white);
        panel.note (10, 200, "13 px label, disabled label, editable 18 px label");

        // The cell colours (off, dim, lit) at the three widths.
        const juce::uint32 cellColours[] = { 0x18000000, 0x18ffffff, 0xffffffff };
        // Each width's step is its width plus 5 px: 16 for 11, 28 for 23 and 52 for 47. Index i
        // picks off, dim and lit in that order.
        for (int i = 0; i < 3; ++i)
        {
            addCell (panel, { 10 + 16 * i, 222, 11, 11 }, cellColours[i]);
            addCell (panel, { 70 + 28 * i, 222, 23, 11 }, cellColours[i]);
            addCell (panel, { 160 + 52 * i, 222, 47, 11 }, cellColours[i]);
        }
        panel.note (10, 236, "cells off / dim / lit, 11, 23 and 47 wide");

        // A row of 16 as the editor shows it: the second beat's cells dim,
        // its third step lit.
        const int rowX[] = { 232, 244, 256, 268, 288, 300, 312, 324, 344, 356, 368, 380, 400, 412, 424, 436 };
        // The cells are 12 px apart, with 20 px between groups of four. i / 4 == 1 selects cells 4
        // to 7, the second beat, which are dim. Cell 6, that beat's third step, is lit; all the
        // others are off.
        for (int i = 0; i < 16; ++i)
            addCell (panel, { rowX[i], 260, 11, 11 }, i == 6 ? 0xffffffff : (i / 4 == 1 ? 0x18ffffff : 0x18000000));
        panel.note (232, 274, "a row of 16: second beat, third step");
    }

    // Vertical and horizontal sliders at several values, flashing, disabled,
    // without a name, and the tempo-like slider with its text box.
    void fillSliderPanel (Panel& panel)
    {
        const double verticalValues[] = { 0.0, 0.5, 1.0 };
        // The vertical sliders stand at x 10, 58 and 106, 48 px apart. The disabled one follows at
        // 154.
        for (int i = 0; i < 3; ++i)
            setUpSlider (panel.add<juce::Slider> ({ 10 + 48 * i, 8, 40, 111 }, "VOL"), juce::Slider::LinearVertical, verticalValues[i]);
        setUpSlider (panel.add<juce::Slider> ({ 154, 8, 40, 111 }, "VOL"), juce::Slider::LinearVertical, 0.5).setEnabled (false);
        panel.note (10, 120, "0, 0.5, 1, disabled");

        const double horizontalValues[] = { 0.0, 0.3, 0.7, 1.0 };
        // The horizontal sliders are stacked every 26 px from y 4: 4, 30, 56 and 82.
        for (int i = 0; i < 4; ++i)
            setUpSlider (panel.add<juce::Slider> ({ 205, 4 + 26 * i, 131, 24 }, "VELOCITY SENS."), juce::Slider::LinearHorizontal, horizontalValues[i]);
        panel.note (205, 108, "0, 0.3, 0.7, 1");

        // Flashing sliders, as their own countdown colours them: white at the
        // start of a flash, grey half way, blue for the combined flash.
        struct Flash
        {
            int remaining;
            bool combined;
        };

        const Flash flashes[] = { { 2000, false }, { 1000, false }, { 2000, true } };
        for (int i = 0; i < 3; ++i)
        {
            auto& slider = panel.add<VorlekEditor::FlashSlider> ({ 343, 4 + 26 * i, 131, 24 }, "DYNAMIC SENS.");
            setUpSlider (slider, juce::Slider::LinearHorizontal, 0.4);
            slider.combined = flashes[i].combined;
            slider.remaining = flashes[i].remaining;
            // handleAsyncUpdate is called directly, so whatever the slider does with remaining and
            // combined happens before painting. No message loop runs in this program to deliver an
            // asynchronous update.
            slider.handleAsyncUpdate();
        }
        // The disabled slider takes the fourth row (y 82) under the three flashing ones.
        setUpSlider (panel.add<juce::Slider> ({ 343, 82, 131, 24 }, "DYNAMIC SENS."), juce::Slider::LinearHorizontal, 0.4).setEnabled (false);
        panel.note (343, 108, "flash white, grey, blue; disabled");

        setUpSlider (panel.add<juce::Slider> ({ 205, 126, 131, 24 }), juce::Slider::LinearHorizontal, 0.6);
        panel.note (205, 152, "no name");

        for (const bool enabled : { true, false })
        {
            // The enabled tempo slider goes at y 146 and the disabled one at y 200. Both have a 30
            // to 240 range in steps of 1 and show 120 in a 45 x 18 box above the track.
            auto& tempo = panel.add<juce::Slider> ({ 10, enabled ? 146 : 200, 228, 44 });
            tempo.setRange (30.0, 240.0, 1.0);
            tempo.setSliderStyle (juce::Slider::LinearHorizontal);
            tempo.setTextBoxStyle (juce::Slider::TextBoxAbove, false, 45, 18);
            tempo.setValue (120.0, juce::dontSendNotification);
            tempo.setEnabled (enabled);
        }
        panel.note (240, 170, "tempo, text box above");
        panel.note (240, 224, "tempo, disabled");

        // The two sensitivity sliders where the editor has them.
        setUpSlider (panel.add<juce::Slider> ({ 6, 240, 131, 24 }, "VELOCITY SENS."), juce::Slider::LinearHorizontal, 0.5);
        setUpSlider (panel.add<juce::Slider> ({ 6, 260, 131, 24 }, "DYNAMIC SENS."), juce::Slider::LinearHorizontal, 0.8);
    }

    // The timing lights over the logo, drawn three times: each row holds two
    // lights per light code, at two remaining times; the light positions lie
    // on the logo's 5-pixel dot grid, as the editor's do.
    void fillLightPanel (Panel& panel)
    {
        // Each row uses times[row] for a code's first light and times[row + 3] for its second. Row
        // 0 gets 500 and 200, row 1 gets 400 and 100, row 2 gets 300 and 25. Codes 4 and 5 take
        // the short times instead.
        const int longTimes[] = { 500, 400, 300, 200, 100, 25 };
        const int shortTimes[] = { 100, 75, 50, 25, 10, 1 };

        for (int row = 0; row < 3; ++row)
        {
            // The logo rows are 90 px apart, at y 28, 118 and 208, all at x 140.
            const juce::Point<int> logo (140, 28 + 90 * row);
            panel.logoPositions.push_back (logo);
            panel.note (4, logo.y + 20, juce::String (longTimes[row]) + ", " + juce::String (longTimes[row + 3]) + " ms");
            panel.note (4, logo.y + 32, juce::String (shortTimes[row]) + ", " + juce::String (shortTimes[row + 3]) + " ms (4, 5)");

            for (int code = 0; code < 6; ++code)
            {
                const auto* times = code < 4 ? longTimes : shortTimes;

                for (int k = 0; k < 2; ++k)
                {
                    const int column = code * 2 + k;
                    // The lights are 25 px apart, a multiple of 5, so each stays on the dot grid.
                    // Code 3's second light, for example, is column 7, at x 140 + 5 + 175 = 320.
                    // The last column, 11, ends at 438, inside the 480 px panel.
                    auto& light = panel.add<VorlekEditor::FlashLight> ({ logo.x + 5 + 25 * column, logo.y + 20, 18, 18 });
                    light.code = code;
                    light.remaining = times[row + 3 * k];
                }

                // The code tags go only over the first row, 20 px above the logo, at each code's
                // first light (50 * code = 25 * its first column).
                if (row == 0)
                    panel.note (logo.x + 5 + 50 * code, logo.y - 20, "code " + juce::String (code));
            }
        }
    }

    bool writePng (const juce::Image& image, const juce::File& file)
    {
        // A JUCE FileOutputStream writes on at the end of an existing file, so the file is deleted
        // first to get a fresh PNG. The result is false when the stream cannot open or encoding
        // fails.
        file.deleteFile();
        juce::FileOutputStream stream (file);
        juce::PNGImageFormat png;
        return stream.openedOk() && png.writeImageToStream (image, stream);
    }
} // namespace

int main (int argc, char* argv[])
{
    // Exactly one argument, the output path, is accepted; anything else prints the usage and exits
    // with 2.
    if (argc != 2)
    {
        std::cerr << "usage: lookview OUTPUT.png\n";
        return 2;
    }

    // JUCE's GUI side must be initialised before images, fonts and components are used, and it
    // stays up until main returns.
    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    const auto& background = VorlekEditor::getBackgroundImage();
    const auto logo = juce::ImageCache::getFromMemory (VorlekResources::logo_png, VorlekResources::logo_pngSize);

    if (! background.isValid())
    {
        std::cerr << "lookview: the background image did not decode\n";
        return 1;
    }

    // The look-and-feel is declared before the panels, so it is destroyed after them, as Panel
    // requires.
    ZvkLookAndFeel look (nullptr, background);

    Panel buttons (look, background, logo, "Buttons (raised, sunken, under the mouse, disabled, small), labels, cells");
    Panel sliders (look, background, logo, "Sliders: vertical, horizontal, flashing, disabled, unnamed, tempo-like");
    Panel lights (look, background, logo, "Timing lights over the logo: every light code at six remaining times");
    fillButtonPanel (buttons);
    fillSliderPanel (sliders);
    fillLightPanel (lights);

    Panel* panels[] = { &buttons, &sliders, &lights };
    // The canvas holds the three panels stacked, each under a 20 px heading strip: 480 x 3 * (20 +
    // 295) = 945.
    juce::Image canvas (juce::Image::RGB, panelWidth, 3 * (headingHeight + panelHeight), true);

    {
        juce::Graphics g (canvas);
        g.fillAll (juce::Colour (0xff303030));
        int y = 0;

        for (auto* panel : panels)
        {
            g.setColour (juce::Colours::white);
            g.setFont (12.0f);
            g.drawSingleLineText (panel->heading, 6, y + 14);
            y += headingHeight;

            // The saved state undoes the origin and the clip after each panel. setOrigin makes the
            // panel paint at its own (0, 0), as in the editor. The clip keeps it out of the next
            // heading. The notes are drawn in the same shifted space.
            juce::Graphics::ScopedSaveState state (g);
            g.setOrigin (0, y);
            g.reduceClipRegion (0, 0, panelWidth, panelHeight);
            panel->paintEntireComponent (g, false);
            panel->drawNotes (g);
            y += panelHeight;
        }
    }

    // getChildFile resolves a relative path against the working directory and keeps an absolute
    // one as it is.
    const auto output = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);

    if (! writePng (canvas, output))
    {
        std::cerr << "lookview: cannot write " << output.getFullPathName() << "\n";
        return 1;
    }

    // On success the full path of the written file is printed, and the exit code is 0.
    std::cout << output.getFullPathName() << "\n";
    return 0;
}
