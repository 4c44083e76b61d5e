// The "MIDI Drum Map" window and its content: the rows, the note items, the
// edits and their auditions, "Reset Default", and the window's keys.

#include "EditorTestKit.h"

using namespace editortest;

namespace
{
    using Hit = RecordingProcessor::Hit;

    // Row names in row order; each row's name label must read pieceNames at the same index, from
    // Snare in row 0 to lTom in row 9.
    const char* const pieceNames[] = { "Snare", "Kick", "CHH", "OHH", "ride", "crash", "crash2", "hTom", "mTom", "lTom" };
    // Each row's default note; the row's box shows it as item id note + 1, so the kick's 36 is
    // selected as id 37.
    const int defaultNotes[] = { 38, 36, 42, 46, 51, 49, 50, 45, 43, 41 };

    struct DrumMapTest : EditorTest
    {
        // Opens the editor only on the first call, so a test can set processor fields before the
        // map is built and the map shows them, as the kick row's note 40 below does.
        MidiDrumMapComponent& map()
        {
            if (editor == nullptr)
                openEditor();
            return *editor->drumMapComponent;
        }
    };
} // namespace

TEST_F (DrumMapTest, theWindowHoldsTheMapHidden)
{
    auto& e = openEditor();
    auto& window = e.drumMapWindow;

    EXPECT_EQ (window.getName(), "MIDI Drum Map");
    EXPECT_EQ (window.getBackgroundColour(), juce::Colour (0xff00ff00));
    EXPECT_EQ (window.getDesktopWindowStyleFlags() & juce::ComponentPeer::windowHasMaximiseButton, juce::ComponentPeer::windowHasMaximiseButton);
    EXPECT_EQ (window.getDesktopWindowStyleFlags() & juce::ComponentPeer::windowHasCloseButton, juce::ComponentPeer::windowHasCloseButton);
    EXPECT_EQ (window.getDesktopWindowStyleFlags() & juce::ComponentPeer::windowHasMinimiseButton, 0);
    EXPECT_TRUE (window.isUsingNativeTitleBar());
    EXPECT_FALSE (window.isVisible());
    EXPECT_EQ (window.getContentComponent(), e.drumMapComponent);
    EXPECT_EQ (e.drumMapComponent->getLocalBounds(), juce::Rectangle<int> (0, 0, 521, 424));

    // No display here: the window stays off the desktop, and showing it
    // waits for one.
    EXPECT_FALSE (window.isOnDesktop());
    // Calling show() without a display must leave the window hidden rather than fail.
    window.show();
    EXPECT_FALSE (window.isVisible());
}

TEST_F (DrumMapTest, rowsNamePiecesAndOfferEveryNote)
{
    auto& m = map();

    EXPECT_EQ (m.volumeLabel->getText(), "Volume");
    EXPECT_EQ (m.volumeLabel->getBounds(), juce::Rectangle<int> (350, 20, 71, 24));
    EXPECT_EQ (m.resetButton->getName(), "Reset Default");
    EXPECT_EQ (m.resetButton->getButtonText(), "Reset Default");
    EXPECT_EQ (m.resetButton->getBounds(), juce::Rectangle<int> (240, 350, 150, 24));

    for (int i = 0; i < MidiDrumMapComponent::numRows; ++i)
    {
        SCOPED_TRACE (pieceNames[i]);
        // Rows are 30 pixels apart from y 50, so row 3 sits at y 140 and row 9 at y 320.
        const int y = 50 + 30 * i;
        auto& label = *m.nameLabels[(size_t) i];
        auto& box = *m.noteBoxes[(size_t) i];
        auto& slider = *m.scaleSliders[(size_t) i];

        EXPECT_EQ (label.getText(), pieceNames[i]);
        EXPECT_EQ (label.getBounds(), juce::Rectangle<int> (100, y, 100, 24));
        EXPECT_EQ (box.getBounds(), juce::Rectangle<int> (200, y, 100, 24));
        EXPECT_EQ (slider.getBounds(), juce::Rectangle<int> (350, y, 71, 24));
        EXPECT_EQ (slider.getMinimum(), 0.0);
        EXPECT_EQ (slider.getMaximum(), 1.0);
        EXPECT_EQ (slider.getInterval(), 0.01);
        EXPECT_EQ (box.getNumItems(), 128);
        EXPECT_EQ (box.getSelectedId(), defaultNotes[i] + 1);
        EXPECT_EQ (slider.getValue(), 1.0);
    }

    // Pairs of item id and text; getItemText takes index id - 1, and only notes that are multiples
    // of 12 carry an octave name, running from C-2 at note 0 to C8 at note 120.
    const std::pair<int, const char*> items[] = {
        { 1, "0(C-2)" },
        { 2, "1" },
        { 12, "11" },
        { 13, "12(C-1)" },
        { 25, "24(C0)" },
        { 61, "60(C3)" },
        { 121, "120(C8)" },
        { 128, "127" },
    };
    for (const auto& [id, text] : items)
        EXPECT_EQ (m.noteBoxes[0]->getItemText (id - 1), juce::String (text)) << id;
}

TEST_F (DrumMapTest, editsStoreAndAuditionThePiece)
{
    // 36(C1) in the kick row (moved away from it first: choosing the item
    // already shown changes nothing), at its factor of 1.0.
    processor->drumMapNote[1] = 40;
    auto& m = map();
    // Id 37 is note 36, so the kick row stores 36 and auditions at velocity 127.
    m.noteBoxes[1]->setSelectedId (37, juce::sendNotificationSync);
    EXPECT_EQ (processor->drumMapNote[1].load(), 36);

    struct Case
    {
        int row;
        double factor;
        int velocity;
    };
    // Each velocity is 127 times the factor with the fraction dropped: 0.5 gives 63.5, so 63; 0.99
    // gives 125.73, so 125; 0.01 gives 1.27, so 1; 0.0 still auditions, at 0.
    const Case factors[] = { { 3, 0.5, 63 }, { 5, 0.0, 0 }, { 9, 0.01, 1 }, { 0, 0.99, 125 } };
    for (const auto& c : factors)
    {
        m.scaleSliders[(size_t) c.row]->setValue (c.factor, juce::sendNotificationSync);
        EXPECT_FLOAT_EQ (processor->drumMapVelocityScale[(size_t) c.row].load(), (float) c.factor) << c.row;
    }

    // The first entry is the kick row's note change at full velocity, then one entry for each
    // slider change in the order of the cases.
    const std::vector<Hit> expected = { { 1, 127 }, { 3, 63 }, { 5, 0 }, { 9, 1 }, { 0, 125 } };
    EXPECT_EQ (processor->hits, expected);

    // A new note in a row with a lowered factor auditions at that factor.
    processor->hits.clear();
    // Id 50 is note 49; row 3 still holds the factor 0.5 set above, so its velocity is 63.
    m.noteBoxes[3]->setSelectedId (50, juce::sendNotificationSync);
    EXPECT_EQ (processor->hits, (std::vector<Hit> { { 3, 63 } }));
}

TEST_F (DrumMapTest, anAuditionWaitsForABlockInProgress)
{
    auto& m = map();
    // Prepared so that a block can be held in progress while the note is chosen.
    processor->prepareToPlay (44100.0, 512);

    // The first function makes the choice while a block runs; the second runs during that block
    // and finds no audition yet.
    EXPECT_TRUE (waitsForABlockInProgress (
        *processor, [&] { m.noteBoxes[2]->setSelectedId (44, juce::sendNotificationSync); },
        [&] { EXPECT_TRUE (processor->hits.empty()); }));
    EXPECT_EQ (processor->hits, (std::vector<Hit> { { 2, 127 } }));
    EXPECT_EQ (processor->drumMapNote[2].load(), 43);
}

TEST_F (DrumMapTest, resetDefaultRestoresTheMapSilently)
{
    auto& m = map();
    for (size_t i = 0; i < 10; ++i)
    {
        // Notes 100 to 109 and a scale of 0.25 in every row, all different from the defaults.
        processor->drumMapNote[i] = 100 + (int) i;
        processor->drumMapVelocityScale[i] = 0.25f;
    }
    // Refreshing updates the boxes without auditioning anything.
    m.refreshFromProcessor();
    EXPECT_EQ (m.noteBoxes[0]->getText(), "100");
    EXPECT_TRUE (processor->hits.empty());

    // Calls the handler directly, so it is tested without a real click.
    m.buttonClicked (m.resetButton.get());

    // Only 36 is a multiple of 12, so the kick row alone shows an octave name.
    const char* shown[] = { "38", "36(C1)", "42", "46", "51", "49", "50", "45", "43", "41" };
    for (size_t i = 0; i < 10; ++i)
    {
        EXPECT_EQ (processor->drumMapNote[i].load(), defaultNotes[i]) << i;
        EXPECT_EQ (processor->drumMapVelocityScale[i].load(), 1.0f) << i;
        EXPECT_EQ (m.noteBoxes[i]->getText(), juce::String (shown[i])) << i;
        EXPECT_EQ (m.scaleSliders[i]->getValue(), 1.0) << i;
    }
    EXPECT_TRUE (processor->hits.empty());

    // Other buttons change nothing.
    processor->drumMapNote[0] = 77;
    // A null button stands for any button other than reset.
    m.buttonClicked (nullptr);
    EXPECT_EQ (processor->drumMapNote[0].load(), 77);
}

TEST_F (DrumMapTest, aNoteOutsideTheItemsShowsNothing)
{
    // Notes below 0 and above 127, including INT_MIN, have no item, so the box has nothing
    // selected and shows no text.
    for (int note : { -1, 128, 1000, INT_MIN })
    {
        processor->drumMapNote[4] = note;
        // The editor opened on the first pass is reused; each refresh reads the new note without
        // auditioning.
        map().refreshFromProcessor();
        EXPECT_EQ (map().noteBoxes[4]->getSelectedId(), 0) << note;
        EXPECT_TRUE (map().noteBoxes[4]->getText().isEmpty()) << note;
        EXPECT_TRUE (processor->hits.empty());
    }
}

TEST_F (DrumMapTest, escapeAloneClosesTheWindow)
{
    auto& window = openEditor().drumMapWindow;

    struct Case
    {
        int keyCode;
        juce::ModifierKeys modifiers;
        bool closes;
    };
    const Case cases[] = {
        { juce::KeyPress::escapeKey, {}, true },
        { juce::KeyPress::escapeKey, juce::ModifierKeys::shiftModifier, false },
        { juce::KeyPress::escapeKey, juce::ModifierKeys::ctrlModifier, false },
        { juce::KeyPress::escapeKey, juce::ModifierKeys::altModifier, false },
        { juce::KeyPress::returnKey, {}, false },
        { 'q', {}, false },
    };

    for (const auto& c : cases)
    {
        // Shown again before each key, because a key that closes the window leaves it hidden.
        window.setVisible (true);
        // keyPressed reports the key as handled only when it closes the window, which is only
        // Escape with no modifiers.
        const bool handled = window.keyPressed (juce::KeyPress (c.keyCode, c.modifiers, 0));
        EXPECT_EQ (handled, c.closes) << c.keyCode << " " << c.modifiers.getRawFlags();
        EXPECT_EQ (window.isVisible(), ! c.closes) << c.keyCode << " " << c.modifiers.getRawFlags();
    }

    // The close button hides it too; the content stays.
    auto* content = window.getContentComponent();
    window.setVisible (true);
    // The close button hides the window; its content component stays the same.
    window.closeButtonPressed();
    EXPECT_FALSE (window.isVisible());
    EXPECT_EQ (window.getContentComponent(), content);
}
