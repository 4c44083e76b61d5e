/*
 * Builds the drum-map editor's content: ten rows, each with a piece's name, a combo box of MIDI
 * notes 0 to 127 and a velocity-factor slider, plus a reset button. The constructor places every
 * child at fixed pixel positions and then fills the controls from the processor. A note or factor
 * change writes that row's atomic in the processor and then plays the piece. Reset restores the
 * processor's defaults and reads them back. Each handler finds the sender's row by pointer, and
 * returns early when the processor cast failed or the sender is none of the rows.
 */
#include "MidiDrumMapComponent.h"

#include "SafeMath.h"
#include "processor/Kit.h"
#include "processor/VorlekAudioProcessor.h"

namespace
{
    // Row i sits at rowTop + rowPitch * i: row 0 at 50 and row 9 at 320 (bottom 344), with 6
    // pixels between the 24-pixel rows.
    constexpr int rowTop = 50;
    constexpr int rowPitch = 30;
    constexpr int rowHeight = 24;
    constexpr int nameX = 100, nameWidth = 100;
    constexpr int noteX = 200, noteWidth = 100;
    constexpr int scaleX = 350, scaleWidth = 71;
    constexpr int numNotes = 128;

    const juce::Colour opaqueBlack (0xff000000);
    const juce::Colour transparent (0x00000000);

    // A piece's row label: its internal-kit resource name up to its first "_".
    juce::String pieceName (int piece)
    {
        // With no "_" in the name, the whole name is kept.
        return juce::String (kitResourceNames[piece]).upToFirstOccurrenceOf ("_", false, false);
    }

    // "60(C3)": the note number, with its octave on every C.
    juce::String noteItemText (int note)
    {
        juce::String text (note);
        // Each C gets its octave as note / 12 - 2: note 60 gives "60(C3)" and note 0 gives
        // "0(C-2)".
        if (note % 12 == 0)
            text << "(C" << (note / 12 - 2) << ")";
        return text;
    }

    void setUpPlainLabel (juce::Label& label)
    {
        label.setFont (juce::Font (15.0f, juce::Font::plain));
        label.setJustificationType (juce::Justification::centredLeft);
        label.setEditable (false, false, false);
    }

    // The row whose control of one column is `control`, or -1 when it is none of them.
    template <typename Control, std::size_t rows>
    int rowOf (const std::array<std::unique_ptr<Control>, rows>& column, const Control* control) noexcept
    {
        for (std::size_t i = 0; i < rows; ++i)
            if (column[i].get() == control)
                return (int) i;
        return -1;
    }
} // namespace

MidiDrumMapComponent::MidiDrumMapComponent (juce::AudioProcessor& p)
    : processor (dynamic_cast<VorlekAudioProcessor*> (&p))
{
    resetButton = std::make_unique<juce::TextButton> ("Reset Default");
    addAndMakeVisible (*resetButton);
    resetButton->addListener (this);
    resetButton->setBounds (240, 24, 150, 24);

    volumeLabel = std::make_unique<juce::Label> ("new label", TRANS ("Volume"));
    addAndMakeVisible (*volumeLabel);
    setUpPlainLabel (*volumeLabel);
    volumeLabel->setColour (juce::TextEditor::textColourId, opaqueBlack);
    volumeLabel->setColour (juce::TextEditor::backgroundColourId, transparent);
    volumeLabel->setBounds (350, 20, 71, 24);
    volumeLabel->setColour (juce::Label::textColourId, opaqueBlack);
    volumeLabel->setColour (juce::Label::backgroundColourId, transparent);

    for (int i = 0; i < numRows; ++i)
    {
        auto& label = nameLabels[(size_t) i];
        label = std::make_unique<juce::Label> ("new label", TRANS ("label text"));
        addAndMakeVisible (*label);
        setUpPlainLabel (*label);
        label->setColour (juce::Label::textColourId, opaqueBlack);
        label->setColour (juce::Label::backgroundColourId, transparent);
        label->setText (pieceName (i), juce::dontSendNotification);

        auto& slider = scaleSliders[(size_t) i];
        slider = std::make_unique<juce::Slider> ("new slider");
        addAndMakeVisible (*slider);
        slider->setRange (0.0, 1.0, 0.01);
        slider->setSliderStyle (juce::Slider::LinearHorizontal);
        slider->setTextBoxStyle (juce::Slider::NoTextBox, false, 80, 20);
        // A drag reports one change, when the mouse is released.
        slider->setChangeNotificationOnlyOnRelease (true);
        slider->addListener (this);

        auto& box = noteBoxes[(size_t) i];
        box = std::make_unique<juce::ComboBox> ("new combo box");
        addAndMakeVisible (*box);
        box->setEditableText (false);
        box->setJustificationType (juce::Justification::centredLeft);
        box->setTextWhenNothingSelected (juce::String());
        box->setTextWhenNoChoicesAvailable (TRANS ("(no choices)"));
        // Item ids are note + 1 because a JUCE ComboBox id of 0 means no selection.
        // refreshFromProcessor adds the 1 and comboBoxChanged removes it.
        for (int note = 0; note < numNotes; ++note)
            box->addItem (noteItemText (note), note + 1);
        box->addListener (this);

        const int y = rowTop + rowPitch * i;
        label->setBounds (nameX, y, nameWidth, rowHeight);
        box->setBounds (noteX, y, noteWidth, rowHeight);
        slider->setBounds (scaleX, y, scaleWidth, rowHeight);
    }

    // Moved below the last row (bottom 344), keeping its x of 240.
    resetButton->setTopLeftPosition (resetButton->getX(), 350);

    // 421 + 100 wide and 374 + 50 high gives 521 x 424.
    setSize (volumeLabel->getRight() + 100, resetButton->getBottom() + 50);

    refreshFromProcessor();
}

MidiDrumMapComponent::~MidiDrumMapComponent()
{
    resetButton.reset();
    volumeLabel.reset();
    for (int i = numRows; --i >= 0;)
        scaleSliders[(size_t) i].reset();
    for (int i = numRows; --i >= 0;)
        nameLabels[(size_t) i].reset();
    for (int i = numRows; --i >= 0;)
        noteBoxes[(size_t) i].reset();
}

void MidiDrumMapComponent::refreshFromProcessor()
{
    if (processor == nullptr)
        return;

    for (size_t i = 0; i < (size_t) numRows; ++i)
    {
        // dontSendNotification keeps these updates from reaching the handlers, so refreshing
        // neither writes back nor plays each piece.
        noteBoxes[i]->setSelectedId (processor->drumMapNote[i].load (std::memory_order_relaxed) + 1, juce::dontSendNotification);
        scaleSliders[i]->setValue (processor->drumMapVelocityScale[i].load (std::memory_order_relaxed), juce::dontSendNotification);
    }
}

void MidiDrumMapComponent::audition (int piece, float factor)
{
    // The audition writes the voices and the outgoing MIDI that a block
    // uses: never during a block.
    const int velocity = SafeMath::truncToInt (factor * 127.0f);
    // processor is dereferenced unchecked; both callers return earlier when it is null.
    const juce::ScopedLock lock (processor->getCallbackLock());
    processor->playHit (piece, velocity);
}

void MidiDrumMapComponent::comboBoxChanged (juce::ComboBox* box)
{
    const int row = rowOf (noteBoxes, box);
    if (processor == nullptr || row < 0)
        return;

    processor->drumMapNote[(size_t) row].store (box->getSelectedId() - 1, std::memory_order_relaxed);
    // The new note is played at the row's current factor.
    audition (row, processor->drumMapVelocityScale[(size_t) row].load (std::memory_order_relaxed));
}

void MidiDrumMapComponent::sliderValueChanged (juce::Slider* slider)
{
    const int row = rowOf (scaleSliders, slider);
    if (processor == nullptr || row < 0)
        return;

    // Since the slider reports only on release, a drag stores and plays once, at its final value.
    const auto factor = (float) slider->getValue();
    processor->drumMapVelocityScale[(size_t) row].store (factor, std::memory_order_relaxed);
    audition (row, factor);
}

void MidiDrumMapComponent::buttonClicked (juce::Button* button)
{
    if (processor == nullptr || button != resetButton.get())
        return;

    // The refresh that follows sends no notifications, so a reset plays nothing.
    processor->resetDrumMap();
    refreshFromProcessor();
}
