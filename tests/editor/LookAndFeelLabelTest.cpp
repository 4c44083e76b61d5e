// The textured look for labels and text editors: where a label finds its
// texture (inside the editor and outside it), the engraved box of an editable
// label, and the 24-pixel rule for borders.

#include "../../src/processor/VorlekAudioProcessor.h"
#include "LookTestSupport.h"

using namespace looktest;

namespace
{
    struct LabelLookTest : LookTest
    {
        // The label drawn by the look under test over the surface beneath it.
        juce::Image drawLabel (juce::Label& label, ZvkLookAndFeel& lookAndFeel)
        {
            return render (label, [&] (juce::Graphics& g) { lookAndFeel.drawLabel (g, label); });
        }

        // Every pixel of `image` is the texture at `texturePosition` + (x, y).
        void expectTextureFrom (const juce::Image& image, juce::Point<int> texturePosition)
        {
            int wrong = 0;
            for (int y = 0; y < image.getHeight(); ++y)
                for (int x = 0; x < image.getWidth(); ++x)
                    if (image.getPixelAt (x, y) != tex (texturePosition.x + x, texturePosition.y + y))
                        ++wrong;

            EXPECT_EQ (wrong, 0) << "pixels that are not the texture of (" << texturePosition.x << ", " << texturePosition.y << ") onwards";
        }
    };
} // namespace

TEST_P (LabelLookTest, LabelOutsideTheEditorTakesItsPositionBelowItsTopmostAncestor)
{
    // A window-like top component (its own position does not count), a
    // group inside it, the label inside the group.
    juce::Component top, group;
    juce::Label label ("label", {});
    top.setBounds (300, 200, 400, 250);
    top.addAndMakeVisible (group);
    group.setBounds (10, 20, 200, 100);
    group.addAndMakeVisible (label);
    label.setBounds (7, 9, 60, 13);

    expectTextureFrom (drawLabel (label, *look), { 17, 29 });
}

TEST_P (LabelLookTest, LabelInsideTheEditorClimbsToTheEditorOnly)
{
    VorlekAudioProcessor processor;
    VorlekEditor editor (processor);

    // The editor inside a host's component at an offset, a group of ours
    // inside the editor, the label in the group: the texture position is the
    // label's position on the editor.
    juce::Component host, group;
    juce::Label label ("label", {});
    host.setBounds (0, 0, 700, 500);
    host.addAndMakeVisible (editor);
    editor.setTopLeftPosition (100, 50);
    editor.addAndMakeVisible (group);
    group.setBounds (30, 40, 200, 100);
    group.addAndMakeVisible (label);
    label.setBounds (5, 6, 60, 18);

    ZvkLookAndFeel editorLook (&editor, texture);
    expectTextureFrom (drawLabel (label, editorLook), { 35, 46 });

    // The same label with a look-and-feel of another editor climbs to the top.
    expectTextureFrom (drawLabel (label, *look), { 135, 96 });
}

TEST_P (LabelLookTest, EditableLabelIsABlackEngravedBox)
{
    struct Case
    {
        int height, thickness;
    };

    juce::Label label ("label", {});
    label.setEditable (true);
    label.setColour (juce::Label::textColourId, juce::Colours::white);
    surface.addAndMakeVisible (label);

    for (const auto c : { Case { 18, 1 }, Case { 24, 2 } })
    {
        SCOPED_TRACE ("height " + std::to_string (c.height));
        const int cx = 150, cy = 100, t = c.thickness;
        label.setBounds (cx, cy, 45, c.height);
        const auto image = drawLabel (label, *look);

        const BandShape top { Band::horizontal, { 0, 0 }, 45, t, { cx, cy }, juce::Colour (0x80000000) };
        const BandShape left { Band::vertical, { 0, 0 }, c.height, t, { cx, cy }, juce::Colour (0x40000000) };

        // The label's own drawing lands inside the box: its text t pixels
        // right of and below where a plain label has it.
        label.setText ("120", juce::dontSendNotification);
        const auto editableWithText = drawLabel (label, *look);
        label.setEditable (false);
        const auto plainWithText = drawLabel (label, *look);
        label.setText ({}, juce::dontSendNotification);
        const auto plainWithoutText = drawLabel (label, *look);
        label.setEditable (true);

        const auto plainInk = differingArea (plainWithText, plainWithoutText);
        ASSERT_FALSE (plainInk.isEmpty());
        EXPECT_EQ (differingArea (editableWithText, image), plainInk.translated (t, t));

        expectPixels (image, {
                                 { "floor", { t, t }, juce::Colours::black, 0 },
                                 { "floor", { 40, c.height - 1 }, juce::Colours::black, 0 },
                                 { "top bevel", { 20, 0 }, bandColour (top, { 20, 0 }), 3 },
                                 { "top bevel, last row", { 20, t - 1 }, bandColour (top, { 20, t - 1 }), 3 },
                                 { "left bevel", { 0, 9 }, bandColour (left, { 0, 9 }), 3 },
                                 { "left bevel, last column", { t - 1, 9 }, bandColour (left, { t - 1, 9 }), 3 },
                             });
    }
}

TEST_P (LabelLookTest, LowLabelsAndTextEditorsLoseTheirTopAndBottomBorder)
{
    struct Case
    {
        int height;
        bool keepsBorder;
    };

    const Case cases[] = { { 13, false }, { 23, false }, { 24, true }, { 30, true } };
    const juce::BorderSize<int> border (3, 4, 5, 6);

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("height " + std::to_string (c.height));
        const auto expected = c.keepsBorder ? border : juce::BorderSize<int> (0, 4, 0, 6);

        juce::Label label ("label", "SPECIAL EVENTS");
        surface.addAndMakeVisible (label);
        label.setBounds (27, 227, 93, c.height);
        label.setBorderSize (border);
        drawLabel (label, *look);
        EXPECT_EQ (label.getBorderSize(), expected) << "label";

        juce::TextEditor editor;
        surface.addAndMakeVisible (editor);
        editor.setBounds (27, 100, 93, c.height);
        editor.setBorder (border);
        render (editor, [&] (juce::Graphics& g) { look->fillTextEditorBackground (g, editor.getWidth(), editor.getHeight(), editor); });
        EXPECT_EQ (editor.getBorder(), expected) << "text editor";
    }
}

INSTANTIATE_TEST_SUITE_P (Textures, LabelLookTest, ::testing::Values (TextureKind::coordinates, TextureKind::background), textureName);
