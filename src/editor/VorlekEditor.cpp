// The editor window: its children, their places and set-up, the images, and
// the order of construction and destruction. What the controls do is in
// VorlekEditorHandlers.cpp, how the processor's events reach them in
// VorlekEditorEvents.cpp and VorlekEditorUpdaters.cpp.

#include "VorlekEditor.h"

#include "MidiDrumMapComponent.h"
#include "VorlekEditorUpdaters.h"
#include "VorlekEditorWidgets.h"
#include "processor/VorlekAudioProcessor.h"

#include <VorlekResources.h>

namespace
{
    // The bar-position cells: all on one strip, three overlapping rows (4, 8
    // and 16 cells, one per resolution); each beat starts 56 pixels after the
    // one before.
    constexpr int cellY = 192;
    constexpr int cellHeight = 11;

    struct CellRow
    {
        int firstCell, numCells, width;
        int x[16];
    };

    constexpr CellRow cellRows[3] = {
        { 0, 4, 47, { 232, 288, 344, 400 } },
        { 4, 8, 23, { 232, 256, 288, 312, 344, 368, 400, 424 } },
        { 12, 16, 11, { 232, 244, 256, 268, 288, 300, 312, 324, 344, 356, 368, 380, 400, 412, 424, 436 } },
    };

    constexpr int lightSize = 18;

    constexpr juce::uint32 comboButtonColour = 0xffa0a000;

    juce::Image decodeImage (const char* data, int size)
    {
        return juce::ImageCache::getFromMemory (data, size);
    }

    bool isDisplayAvailable()
    {
        return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
    }

    template <typename ChildType, typename... Args>
    std::unique_ptr<ChildType> makeChild (juce::Component& parent, Args&&... args)
    {
        auto child = std::make_unique<ChildType> (std::forward<Args> (args)...);
        parent.addAndMakeVisible (*child);
        return child;
    }

    void setUpSlider (juce::Slider& slider, double minimum, double maximum, double interval,
                      juce::Slider::SliderStyle style, juce::Slider::TextEntryBoxPosition textBox,
                      int textBoxWidth, int textBoxHeight)
    {
        slider.setRange (minimum, maximum, interval);
        slider.setSliderStyle (style);
        slider.setTextBoxStyle (textBox, false, textBoxWidth, textBoxHeight);
    }

    void setUpComboBox (juce::ComboBox& box)
    {
        box.setEditableText (false);
        box.setJustificationType (juce::Justification::centredLeft);
    }
} // namespace

//==============================================================================
VorlekEditor::MidiDrumMapWindow::MidiDrumMapWindow()
    : juce::DocumentWindow ("MIDI Drum Map", juce::Colour (0xff00ff00),
                            juce::DocumentWindow::maximiseButton | juce::DocumentWindow::closeButton,
                            false)
{
    // The native title bar is chosen before the window goes onto the desktop:
    // switching it on a window already there recreates the native window and
    // brings it to the front, which on X11 maps it although it is hidden.
    setUsingNativeTitleBar (true);

    // Without a display there is no desktop to go on (JUCE's native windows
    // need one); the window then goes there when it is first shown.
    if (isDisplayAvailable())
        placeOnDesktop();
}

void VorlekEditor::MidiDrumMapWindow::placeOnDesktop()
{
    addToDesktop();
    centreWithSize (getWidth(), getHeight());
}

void VorlekEditor::MidiDrumMapWindow::show()
{
    if (! isOnDesktop())
    {
        if (! isDisplayAvailable())
            return;
        placeOnDesktop();
    }

    setVisible (true);
    toFront (true);
}

bool VorlekEditor::MidiDrumMapWindow::keyPressed (const juce::KeyPress& key)
{
    const auto heldModifiers = juce::ModifierKeys::shiftModifier | juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::altModifier;

    if (key.getKeyCode() == juce::KeyPress::escapeKey && ! key.getModifiers().testFlags (heldModifiers))
    {
        closeButtonPressed();
        return true;
    }

    return false;
}

void VorlekEditor::MidiDrumMapWindow::closeButtonPressed()
{
    setVisible (false);
}

//==============================================================================
juce::Image& VorlekEditor::getBackgroundImage()
{
    // Decoded on the first call (a static's initialisation is safe against
    // concurrent first calls) and released when the module is unloaded.
    static juce::Image background = decodeImage (VorlekResources::background_png, VorlekResources::background_pngSize);
    return background;
}

VorlekAudioProcessor& VorlekEditor::getVorlekProcessor() const noexcept
{
    return static_cast<VorlekAudioProcessor&> (processor);
}

VorlekEditor::VorlekEditor (VorlekAudioProcessor& p)
    : juce::AudioProcessorEditor (p),
      texturedLookAndFeel (this, getBackgroundImage())
{
    // The children, in stacking order: each one added, set up, given its
    // listener and its bounds.
    volumeSlider = makeChild<juce::Slider> (*this, "VOL");
    setUpSlider (*volumeSlider, 0.0, 1.0, 0.0, juce::Slider::LinearVertical, juce::Slider::NoTextBox, 80, 20);
    volumeSlider->addListener (this);
    volumeSlider->setBounds (417, 11, 40, 111);

    tempoSlider = makeChild<juce::Slider> (*this, juce::String());
    setUpSlider (*tempoSlider, 30.0, 240.0, 1.0, juce::Slider::LinearHorizontal, juce::Slider::TextBoxAbove, 45, 18);
    tempoSlider->addListener (this);
    tempoSlider->setBounds (112, 120, 228, 44);

    hiHatComboBox = makeChild<juce::ComboBox> (*this, "new combo box");
    setUpComboBox (*hiHatComboBox);
    hiHatComboBox->addItem (TRANS ("4"), 1);
    hiHatComboBox->addItem (TRANS ("8"), 2);
    hiHatComboBox->addItem (TRANS ("16"), 3);
    hiHatComboBox->addListener (this);
    hiHatComboBox->setBounds (112, 184, 102, 24);

    startButton = makeChild<juce::ToggleButton> (*this, "START");
    startButton->setRadioGroupId (1);
    startButton->addListener (this);
    startButton->setBounds (16, 4, 127, 24);

    stopButton = makeChild<juce::ToggleButton> (*this, "STOP");
    stopButton->setRadioGroupId (1);
    stopButton->addListener (this);
    stopButton->setToggleState (true, juce::dontSendNotification);
    stopButton->setBounds (157, 4, 127, 24);

    for (const auto& row : cellRows)
    {
        for (int c = 0; c < row.numCells; ++c)
        {
            auto& cell = cells[(size_t) (row.firstCell + c)];
            cell = makeChild<ProgressionBar> (*this);
            cell->setName ("new component");
            cell->setBounds (row.x[c], cellY, row.width, cellHeight);
        }
    }

    for (int i = 0; i < numLights; ++i)
    {
        auto& light = lights[(size_t) i];
        light = makeChild<FlashLight> (*this);
        light->setBounds (lightPositions[i].x, lightPositions[i].y, lightSize, lightSize);
    }

    drumKitComboBox = makeChild<juce::ComboBox> (*this, "drum kit box");
    setUpComboBox (*drumKitComboBox);
    drumKitComboBox->addListener (this);
    drumKitComboBox->setBounds (130, 47, 166, 24);

    drumMapButton = makeChild<juce::TextButton> (*this, "MIDI Drum Map");
    drumMapButton->addListener (this);
    drumMapButton->setBounds (129, 75, 146, 24);

    velocitySensitivitySlider = makeChild<FlashSlider> (*this, "VELOCITY SENS.");
    setUpSlider (*velocitySensitivitySlider, 0.0, 1.0, 0.0, juce::Slider::LinearHorizontal, juce::Slider::NoTextBox, 80, 20);
    velocitySensitivitySlider->addListener (this);
    velocitySensitivitySlider->setBounds (6, 240, 131, 24);

    dynamicSensitivitySlider = makeChild<FlashSlider> (*this, "DYNAMIC SENS.");
    setUpSlider (*dynamicSensitivitySlider, 0.0, 1.0, 0.0, juce::Slider::LinearHorizontal, juce::Slider::NoTextBox, 80, 20);
    dynamicSensitivitySlider->addListener (this);
    dynamicSensitivitySlider->setBounds (6, 260, 131, 24);

    bassToggle = makeChild<juce::ToggleButton> (*this, "Zirpol");
    bassToggle->addListener (this);
    bassToggle->setBounds (379, 142, 73, 28);

    specialEventsLabel = makeChild<juce::Label> (*this, "new label", TRANS ("SPECIAL EVENTS"));
    specialEventsLabel->setFont (juce::Font (13.0f, juce::Font::plain).withTypefaceStyle ("Regular"));
    specialEventsLabel->setJustificationType (juce::Justification::centredLeft);
    specialEventsLabel->setEditable (false, false, false);
    specialEventsLabel->setBounds (27, 227, 93, 13);

    autoKickToggle = makeChild<juce::ToggleButton> (*this, "auto kick");
    autoKickToggle->addListener (this);
    autoKickToggle->setBounds (307, 88, 88, 18);

    autoSnareToggle = makeChild<juce::ToggleButton> (*this, "auto snare");
    autoSnareToggle->addListener (this);
    autoSnareToggle->setBounds (307, 105, 88, 18);

    logoImage = decodeImage (VorlekResources::logo_png, VorlekResources::logo_pngSize);
    hiHatCaptionImage = decodeImage (VorlekResources::hihat_png, VorlekResources::hihat_pngSize);
    tempoCaptionImage = decodeImage (VorlekResources::tempo_png, VorlekResources::tempo_pngSize);
    drumKitCaptionImage = decodeImage (VorlekResources::drumkit_png, VorlekResources::drumkit_pngSize);

    setSize (480, 295);

    specialEventsLabel->setEnabled (false);

    setLookAndFeel (&texturedLookAndFeel);
    for (juce::Component* plain : { (juce::Component*) hiHatComboBox.get(), (juce::Component*) drumKitComboBox.get(),
                                    (juce::Component*) autoKickToggle.get(), (juce::Component*) autoSnareToggle.get() })
        plain->setLookAndFeel (&plainLookAndFeel);

    for (size_t i = 0; i < cells.size(); ++i)
        progressionBars[i] = cells[i].get();
    for (size_t r = 0; r < progressionBarRows.size(); ++r)
        progressionBarRows[r] = &progressionBars[(size_t) cellRows[r].firstCell];
    for (size_t i = 0; i < lights.size(); ++i)
        flashLights[i] = lights[i].get();

    for (auto* light : flashLights)
        light->setVisible (false);

    hiHatComboBox->setColour (juce::ComboBox::buttonColourId, juce::Colour (comboButtonColour));
    drumKitComboBox->setColour (juce::ComboBox::buttonColourId, juce::Colour (comboButtonColour));

    auto& vorlek = getVorlekProcessor();
    drumKitComboBox->addItem ("Internal drum kit", KitMode::internalKit);
    if (vorlek.wrapperType != juce::AudioProcessor::wrapperType_AudioUnit)
    {
        drumKitComboBox->addSeparator();
        drumKitComboBox->addItem (juce::String ("MIDI Output") + " (Ch. 10)", KitMode::midiOutput);
    }

    drumMapComponent = new MidiDrumMapComponent (vorlek);
    drumMapWindow.setContentOwned (drumMapComponent, true);

    // Last: events reach the editor from here on, and what happened while it
    // was built is read from the processor.
    startEventChannel();
}

VorlekEditor::~VorlekEditor()
{
    // No event may reach a child once deletion starts: the processor stops
    // sending to this editor and waits for a sender already inside it.
    stopEventChannel();

    // The children, in stacking order; each pointer is cleared before its
    // object goes. A flashing light or slider ends its countdown at once.
    volumeSlider.reset();
    tempoSlider.reset();
    hiHatComboBox.reset();
    startButton.reset();
    stopButton.reset();
    for (auto& cell : cells)
        cell.reset();
    for (auto& light : lights)
        light.reset();
    drumKitComboBox.reset();
    drumMapButton.reset();
    velocitySensitivitySlider.reset();
    dynamicSensitivitySlider.reset();
    bassToggle.reset();
    specialEventsLabel.reset();
    autoKickToggle.reset();
    autoSnareToggle.reset();

    setLookAndFeel (nullptr);
}

void VorlekEditor::paint (juce::Graphics& g)
{
    const juce::Colour opaqueBlack (0xff000000);

    g.setColour (opaqueBlack);
    const auto& background = getBackgroundImage();
    g.drawImage (background, 0, 0, background.getWidth(), background.getHeight(),
                 0, 0, background.getWidth(), background.getHeight());

    g.setColour (opaqueBlack);
    g.drawImageWithin (logoImage, logoPosition.x, logoPosition.y, 331, 56, juce::RectanglePlacement::centred, false);

    g.setColour (opaqueBlack);
    g.drawImageAt (hiHatCaptionImage, 20, 180);
    g.setColour (opaqueBlack);
    g.drawImageAt (tempoCaptionImage, 12, 139);
    g.setColour (opaqueBlack);
    g.drawImageAt (drumKitCaptionImage, 4, 44);
}

VorlekEditor::ProgressionBar* const* VorlekEditor::getProgressionBarRow (int resolution) const noexcept
{
    switch (resolution)
    {
        case 1: return progressionBarRows[0];
        case 2: return progressionBarRows[1];
        case 4: return progressionBarRows[2];
        default: return nullptr;
    }
}
