// The editor as built: its children, their places, set-up and stacking, the
// cells and lights, the opening states, the images it paints, and its
// lifetime against events from another thread. No display is needed.

#include "EditorTestKit.h"

#include <VorlekResources.h>

#include <atomic>
#include <deque>
#include <typeinfo>

using namespace editortest;

namespace
{
    enum class Look
    {
        textured, // none of its own: draws with the editor's look-and-feel
        plain     // the plain look-and-feel
    };

    struct ChildRow
    {
        const std::type_info& type;
        const char* name;
        juce::Rectangle<int> bounds;
        Look look;
    };

    // The editor's children other than cells and lights, in stacking order.
    const ChildRow controls[] = {
        { typeid (juce::Slider), "VOL", { 417, 11, 40, 111 }, Look::textured },
        { typeid (juce::Slider), "", { 112, 120, 228, 44 }, Look::textured },
        { typeid (juce::ComboBox), "new combo box", { 112, 184, 102, 24 }, Look::plain },
        { typeid (juce::ToggleButton), "START", { 16, 4, 127, 24 }, Look::textured },
        { typeid (juce::ToggleButton), "STOP", { 157, 4, 127, 24 }, Look::textured },
        // 28 cells and 26 lights stand here.
        { typeid (juce::ComboBox), "drum kit box", { 130, 47, 166, 24 }, Look::plain },
        { typeid (juce::TextButton), "MIDI Drum Map", { 129, 75, 146, 24 }, Look::textured },
        { typeid (VorlekEditor::FlashSlider), "VELOCITY SENS.", { 6, 240, 131, 24 }, Look::textured },
        { typeid (VorlekEditor::FlashSlider), "DYNAMIC SENS.", { 6, 260, 131, 24 }, Look::textured },
        { typeid (juce::ToggleButton), "Zirpol", { 379, 142, 73, 28 }, Look::textured },
        { typeid (juce::Label), "new label", { 27, 227, 93, 13 }, Look::textured },
        { typeid (juce::ToggleButton), "auto kick", { 307, 88, 88, 18 }, Look::plain },
        { typeid (juce::ToggleButton), "auto snare", { 307, 105, 88, 18 }, Look::plain },
    };
    constexpr int controlsBeforeCells = 5;

    // Cells by row: resolution, first entry, width, x of each cell.
    struct CellRow
    {
        int resolution, first, width;
        std::vector<int> x;
    };

    const CellRow cellRows[] = {
        { 1, 0, 47, { 232, 288, 344, 400 } },
        { 2, 4, 23, { 232, 256, 288, 312, 344, 368, 400, 424 } },
        { 4, 12, 11, { 232, 244, 256, 268, 288, 300, 312, 324, 344, 356, 368, 380, 400, 412, 424, 436 } },
    };

    const juce::Point<int> lightPositions[] = {
        { 145, 229 },
        { 145, 244 },
        { 145, 259 },
        { 175, 234 },
        { 210, 229 },
        { 210, 244 },
        { 210, 259 },
        { 245, 229 },
        { 245, 244 },
        { 245, 259 },
        { 300, 229 },
        { 300, 244 },
        { 300, 259 },
        { 330, 234 },
        { 355, 224 },
        { 355, 239 },
        { 355, 254 },
        { 385, 224 },
        { 385, 239 },
        { 385, 254 },
        { 410, 229 },
        { 410, 244 },
        { 410, 259 },
        { 450, 229 },
        { 450, 244 },
        { 450, 259 },
    };
} // namespace

TEST_F (EditorTest, childrenStandInTheirPlacesInStackingOrder)
{
    auto& e = openEditor();
    EXPECT_EQ (e.getBounds(), juce::Rectangle<int> (0, 0, 480, 295));

    const auto children = e.getChildren();
    ASSERT_EQ (children.size(), 67);

    // The controls before the cells, then after the lights.
    for (int row = 0; row < (int) std::size (controls); ++row)
    {
        const int index = row < controlsBeforeCells ? row : row + VorlekEditor::numCells + VorlekEditor::numLights;
        auto* child = children[index];
        const auto& expected = controls[row];
        SCOPED_TRACE (juce::String ("child ") + juce::String (index) + " " + expected.name);

        EXPECT_EQ (typeid (*child), expected.type);
        EXPECT_EQ (child->getName(), juce::String (expected.name));
        EXPECT_EQ (child->getBounds(), expected.bounds);
        EXPECT_EQ (&child->getLookAndFeel(), expected.look == Look::plain ? (juce::LookAndFeel*) &e.plainLookAndFeel
                                                                          : (juce::LookAndFeel*) &e.texturedLookAndFeel);
        // The drum map button shows only with MIDI output (here: the internal kit).
        EXPECT_EQ (child->isVisible(), child != e.drumMapButton.get());
    }

    // The owning pointers name the same children.
    const juce::Component* owned[] = { e.volumeSlider.get(), e.tempoSlider.get(), e.hiHatComboBox.get(), e.startButton.get(),
                                       e.stopButton.get(), e.drumKitComboBox.get(), e.drumMapButton.get(),
                                       e.velocitySensitivitySlider.get(), e.dynamicSensitivitySlider.get(), e.bassToggle.get(),
                                       e.specialEventsLabel.get(), e.autoKickToggle.get(), e.autoSnareToggle.get() };
    for (int row = 0; row < (int) std::size (owned); ++row)
        EXPECT_EQ (owned[row], children[row < controlsBeforeCells ? row : row + 54]) << row;

    // Only "SPECIAL EVENTS" is disabled (the lights are hidden: see the lights' table).
    for (auto* child : children)
        EXPECT_EQ (child->isEnabled(), child != e.specialEventsLabel.get()) << child->getName();
    EXPECT_FALSE (e.specialEventsLabel->isEnabled());
    EXPECT_EQ (e.specialEventsLabel->getText(), "SPECIAL EVENTS");
    EXPECT_EQ (e.specialEventsLabel->getFont().getHeight(), 13.0f);
}

TEST_F (EditorTest, controlsAreSetUpAsTheyAreUsed)
{
    auto& e = openEditor();

    struct SliderRow
    {
        juce::Slider* slider;
        double minimum, maximum, interval;
        juce::Slider::SliderStyle style;
        juce::Slider::TextEntryBoxPosition textBox;
    };
    const SliderRow sliders[] = {
        { e.volumeSlider.get(), 0.0, 1.0, 0.0, juce::Slider::LinearVertical, juce::Slider::NoTextBox },
        { e.tempoSlider.get(), 30.0, 240.0, 1.0, juce::Slider::LinearHorizontal, juce::Slider::TextBoxAbove },
        { e.velocitySensitivitySlider.get(), 0.0, 1.0, 0.0, juce::Slider::LinearHorizontal, juce::Slider::NoTextBox },
        { e.dynamicSensitivitySlider.get(), 0.0, 1.0, 0.0, juce::Slider::LinearHorizontal, juce::Slider::NoTextBox },
    };
    for (const auto& row : sliders)
    {
        SCOPED_TRACE (row.slider->getName());
        EXPECT_EQ (row.slider->getMinimum(), row.minimum);
        EXPECT_EQ (row.slider->getMaximum(), row.maximum);
        EXPECT_EQ (row.slider->getInterval(), row.interval);
        EXPECT_EQ (row.slider->getSliderStyle(), row.style);
        EXPECT_EQ (row.slider->getTextBoxPosition(), row.textBox);
    }
    EXPECT_FALSE (e.tempoSlider->isTextBoxEditable() == false);
    EXPECT_EQ (e.tempoSlider->getTextBoxWidth(), 45);
    EXPECT_EQ (e.tempoSlider->getTextBoxHeight(), 18);

    // The hi-hat items and the kit items (no kit-folder item).
    ASSERT_EQ (e.hiHatComboBox->getNumItems(), 3);
    const char* hiHatTexts[] = { "4", "8", "16" };
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ (e.hiHatComboBox->getItemText (i), hiHatTexts[i]);
        EXPECT_EQ (e.hiHatComboBox->getItemId (i), i + 1);
    }
    ASSERT_EQ (e.drumKitComboBox->getNumItems(), 2);
    EXPECT_EQ (e.drumKitComboBox->getItemText (0), "Internal drum kit");
    EXPECT_EQ (e.drumKitComboBox->getItemId (0), KitMode::internalKit);
    EXPECT_EQ (e.drumKitComboBox->getItemText (1), "MIDI Output (Ch. 10)");
    EXPECT_EQ (e.drumKitComboBox->getItemId (1), KitMode::midiOutput);

    for (auto* box : { e.hiHatComboBox.get(), e.drumKitComboBox.get() })
    {
        EXPECT_FALSE (box->isTextEditable());
        EXPECT_EQ (box->getJustificationType().getFlags(), juce::Justification::centredLeft);
        EXPECT_EQ (box->findColour (juce::ComboBox::buttonColourId), juce::Colour (0xffa0a000));
    }

    EXPECT_EQ (e.startButton->getRadioGroupId(), 1);
    EXPECT_EQ (e.stopButton->getRadioGroupId(), 1);
    for (juce::Button* b : { (juce::Button*) e.startButton.get(), (juce::Button*) e.stopButton.get(), (juce::Button*) e.bassToggle.get(),
                             (juce::Button*) e.drumMapButton.get(), (juce::Button*) e.autoKickToggle.get(),
                             (juce::Button*) e.autoSnareToggle.get() })
        EXPECT_EQ (b->getButtonText(), b->getName());

    EXPECT_EQ (&e.getLookAndFeel(), &e.texturedLookAndFeel);
    EXPECT_EQ (e.texturedLookAndFeel.editor, &e);
    EXPECT_EQ (&e.texturedLookAndFeel.backgroundImage, &VorlekEditor::getBackgroundImage());
}

TEST_F (EditorTest, cellsAndLightsFollowTheirTables)
{
    auto& e = openEditor();
    const auto children = e.getChildren();

    for (const auto& row : cellRows)
    {
        auto* const* first = e.getProgressionBarRow (row.resolution);
        ASSERT_NE (first, nullptr);
        EXPECT_EQ (first, &e.progressionBars[(size_t) row.first]);

        for (int c = 0; c < (int) row.x.size(); ++c)
        {
            auto* cell = e.progressionBars[(size_t) (row.first + c)];
            SCOPED_TRACE ("cell " + std::to_string (row.first + c));
            EXPECT_EQ (cell, children[controlsBeforeCells + row.first + c]);
            EXPECT_EQ (cell->getBounds(), juce::Rectangle<int> (row.x[(size_t) c], 192, row.width, 11));
            EXPECT_EQ (cell->getName(), "new component");
            EXPECT_EQ (cell->colour.load(), 0x18000000u);
            EXPECT_EQ (&cell->getLookAndFeel(), &e.texturedLookAndFeel);
        }
    }
    EXPECT_EQ (e.progressionBarRows[0], &e.progressionBars[0]);
    EXPECT_EQ (e.progressionBarRows[1], &e.progressionBars[4]);
    EXPECT_EQ (e.progressionBarRows[2], &e.progressionBars[12]);
    for (int resolution : { 0, 3, 5, 8, -1 })
        EXPECT_EQ (e.getProgressionBarRow (resolution), nullptr) << resolution;

    const juce::Point<int> logo { 140, 224 };
    for (int i = 0; i < VorlekEditor::numLights; ++i)
    {
        auto* light = e.flashLights[(size_t) i];
        SCOPED_TRACE ("light " + std::to_string (i));
        EXPECT_EQ (light, children[controlsBeforeCells + VorlekEditor::numCells + i]);
        EXPECT_EQ (light->getBounds(), juce::Rectangle<int> (lightPositions[i].x, lightPositions[i].y, 18, 18));
        EXPECT_TRUE (light->getName().isEmpty());
        // Hidden and idle: the logo shows whole after construction.
        EXPECT_FALSE (light->isVisible());
        EXPECT_FALSE (light->isCountingDown());

        // Its dots lie on the logo's dot grid.
        const auto offset = lightPositions[i] - logo;
        EXPECT_EQ (offset.x % 5, 0);
        EXPECT_EQ (offset.y % 5, 0);
        EXPECT_TRUE (juce::Rectangle<int> (0, 0, 331, 56).contains (light->getBounds() - logo));
    }
}

TEST_F (EditorTest, openingStateFollowsTheTransport)
{
    struct Case
    {
        bool hostSynced, running;
        bool startOn, stopOn, transportEnabled;
    };
    const Case cases[] = {
        { true, false, false, true, false }, // the host drives: START, STOP and tempo disabled, STOP on
        { true, true, false, true, false },  // host sync takes precedence over running
        { false, true, true, false, true },  // running on its own tempo: START on
        { false, false, false, true, true }, // neither: STOP on
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "hostSynced " << c.hostSynced << " running " << c.running);
        processor->hostSynced = c.hostSynced;
        processor->running = c.running;
        auto& e = openEditor();

        EXPECT_EQ (e.startButton->getToggleState(), c.startOn);
        EXPECT_EQ (e.stopButton->getToggleState(), c.stopOn);
        EXPECT_EQ (e.startButton->isEnabled(), c.transportEnabled);
        EXPECT_EQ (e.stopButton->isEnabled(), c.transportEnabled);
        EXPECT_EQ (e.tempoSlider->isEnabled(), c.transportEnabled);

        // Soon only the row of cells for the resolution shows, without a
        // beat start (no block runs here).
        const int resolution = processor->resolution.load();
        EXPECT_TRUE (runMessagesUntil ([&] {
            for (int r : { 1, 2, 4 })
                for (int cell = 0; cell < 4 * r; ++cell)
                    if (e.getProgressionBarRow (r)[cell]->isVisible() != (r == resolution))
                        return false;
            return true;
        }));
        closeEditor();
    }
}

TEST_F (EditorTest, anAudioUnitHostGetsOnlyTheInternalKit)
{
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_AudioUnit);
    processor = std::make_unique<RecordingProcessor>();
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);

    auto& e = openEditor();
    ASSERT_EQ (e.drumKitComboBox->getNumItems(), 1);
    EXPECT_EQ (e.drumKitComboBox->getItemText (0), "Internal drum kit");
    EXPECT_EQ (e.drumKitComboBox->getItemId (0), KitMode::internalKit);
}

TEST_F (EditorTest, paintDrawsTheBackgroundLogoAndCaptionsAtTheirPlaces)
{
    auto& e = openEditor();

    // The editor's own paint, without its children.
    juce::Image painted (juce::Image::ARGB, 480, 295, true);
    {
        juce::Graphics g (painted);
        e.paint (g);
    }

    // The expected picture, composed from the images themselves.
    auto decode = [] (const char* data, int size) { return juce::ImageFileFormat::loadFrom (data, (size_t) size); };
    const auto background = decode (VorlekResources::background_png, VorlekResources::background_pngSize);
    struct Placed
    {
        juce::Image image;
        juce::Point<int> at;
    };
    const Placed overlays[] = {
        { decode (VorlekResources::logo_png, VorlekResources::logo_pngSize), { 140, 224 } },
        { decode (VorlekResources::hihat_png, VorlekResources::hihat_pngSize), { 20, 180 } },
        { decode (VorlekResources::tempo_png, VorlekResources::tempo_pngSize), { 12, 139 } },
        { decode (VorlekResources::drumkit_png, VorlekResources::drumkit_pngSize), { 4, 44 } },
    };
    ASSERT_EQ (background.getBounds(), juce::Rectangle<int> (0, 0, 480, 295));
    EXPECT_EQ (overlays[0].image.getBounds(), juce::Rectangle<int> (0, 0, 331, 56));

    juce::Image expected = background.convertedToFormat (juce::Image::ARGB);
    for (const auto& o : overlays)
    {
        ASSERT_TRUE (o.image.isValid());
        for (int y = 0; y < o.image.getHeight(); ++y)
            for (int x = 0; x < o.image.getWidth(); ++x)
            {
                const auto under = expected.getPixelAt (o.at.x + x, o.at.y + y);
                expected.setPixelAt (o.at.x + x, o.at.y + y, under.overlaidWith (o.image.getPixelAt (x, y)));
            }
    }

    int differing = 0;
    for (int y = 0; y < 295; ++y)
        for (int x = 0; x < 480; ++x)
        {
            const auto a = painted.getPixelAt (x, y), b = expected.getPixelAt (x, y);
            const int worst = std::max ({ std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                                          std::abs (a.getBlue() - b.getBlue()), std::abs (a.getAlpha() - b.getAlpha()) });
            if (worst > 2 && ++differing <= 5)
                ADD_FAILURE() << "pixel " << x << ", " << y << ": " << a.toDisplayString (true) << " instead of " << b.toDisplayString (true);
        }
    EXPECT_EQ (differing, 0);
}

TEST_F (EditorTest, theBackgroundIsDecodedOncePerModule)
{
    const auto* first = VorlekEditor::getBackgroundImage().getPixelData();
    ASSERT_NE (first, nullptr);

    openEditor();
    closeEditor();
    openEditor();

    EXPECT_EQ (&editor->texturedLookAndFeel.backgroundImage, &VorlekEditor::getBackgroundImage());
    EXPECT_EQ (VorlekEditor::getBackgroundImage().getPixelData(), first);
}

namespace
{
    // What reached one editor of the race below: every event, and those that
    // were still inside it or came in once its withdrawal was over.
    struct EventTally
    {
        std::atomic<long> arrived { 0 }, late { 0 };
    };

    // The editor, counting the events that reach it. Its destructor takes the
    // editor's own first step (the withdrawal, which ~VorlekEditor then
    // repeats with nothing left to wait for) while the counting override is
    // still in place, and keeps watching for a moment after it.
    struct CountingEditor : VorlekEditor
    {
        CountingEditor (VorlekAudioProcessor& p, EventTally& t) : VorlekEditor (p), tally (t) {}

        ~CountingEditor() override
        {
            getVorlekProcessor().withdrawEditor (*this);
            withdrawn.store (true);
            tally.late.fetch_add (inside.load());
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }

        void setControlHighlight (ParameterControlHighlightInfo info) override
        {
            inside.fetch_add (1);
            if (withdrawn.load())
                tally.late.fetch_add (1);
            VorlekEditor::setControlHighlight (info);
            tally.arrived.fetch_add (1);
            inside.fetch_sub (1);
        }

        EventTally& tally;
        std::atomic<int> inside { 0 };
        std::atomic<bool> withdrawn { false };
    };

    struct CountingProcessor : RecordingProcessor
    {
        std::deque<EventTally> tallies; // one per editor, in order

        juce::AudioProcessorEditor* createEditor() override { return new CountingEditor (*this, tallies.emplace_back()); }
    };
} // namespace

// Events from another thread at full rate while editors are open and while
// they close: each editor gets events while it is open, and none once its
// withdrawal is over, so none reaches a part of it that is being deleted
// (the address sanitizer stage also turns any such access into a failure).
//
// The sender pauses while an editor is built: VorlekEditor's constructor
// publishes the editor before the counting override is in place. Events
// racing the opening are the opening tests' and the stress test's part.
TEST_F (EditorTest, eventsRacingTheEditorsLifetimeNeverReachADeletedEditor)
{
    constexpr int numEditors = 20;
    constexpr long eventsPerEditor = 200;

    auto counting = std::make_unique<CountingProcessor>();
    auto& tallies = counting->tallies;
    processor = std::move (counting);

    std::atomic<bool> stop { false }, sending { false }, inSend { false };
    std::thread sender ([&] {
        int code = 0;
        while (! stop.load())
        {
            inSend = true;
            if (sending.load())
            {
                switch (code++ % 6)
                {
                    case 0: processor->onGridPosition (code % 32, 2); break;
                    case 1: processor->onTimingLight (code % 6); break;
                    case 2: processor->onFillCountdown (code % 4); break;
                    case 3: processor->onFlashAll(); break;
                    case 4: processor->onSensitivityFlash (code % 3); break;
                    default: processor->onResolutionChanged(); break;
                }
            }
            inSend = false;
        }
    });

    for (int i = 0; i < numEditors; ++i)
    {
        // Either the sender sees the pause, or this sees it inside a send.
        sending = false;
        while (inSend.load())
            std::this_thread::yield();
        openEditor();
        sending = true;

        const auto& tally = tallies.back();
        EXPECT_TRUE (runMessagesUntil ([&] { return tally.arrived.load() >= eventsPerEditor; })) << "editor " << i;
        closeEditor();
    }

    stop = true;
    sender.join();

    ASSERT_EQ (tallies.size(), (size_t) numEditors);
    for (int i = 0; i < numEditors; ++i)
    {
        EXPECT_GE (tallies[(size_t) i].arrived.load(), eventsPerEditor) << "editor " << i;
        EXPECT_EQ (tallies[(size_t) i].late.load(), 0) << "editor " << i;
    }
}
