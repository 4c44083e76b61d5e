#include "VorlekEditorWidgets.h"

namespace
{
    constexpr int countdownStep = 25; // ms per step of every countdown

    // The light's colour for x ms left of a flash lasting d ms: the code's RGB
    // at alpha x * 255 / d (truncated), kept within 0..255.
    juce::Colour lightColour (std::uint32_t rgb, int x, int d) noexcept
    {
        const int alpha = x <= 0 ? 0 : (x >= d ? 255 : x * 255 / d);
        return juce::Colour (((std::uint32_t) alpha << 24) | rgb);
    }
} // namespace

//==============================================================================
void VorlekEditor::ProgressionBar::paint (juce::Graphics& g)
{
    if (auto* zvk = dynamic_cast<ZvkLookAndFeel*> (&getLookAndFeel()))
        zvk->drawProgressionBar (g, *this, juce::Colour (colour.load (std::memory_order_relaxed)));
}

void VorlekEditor::ProgressionBar::handleAsyncUpdate()
{
    repaint();
}

//==============================================================================
VorlekEditor::FlashLight::FlashLight()
    : juce::Thread ("Flash Light Thread")
{
    // The thread lives as long as the light and sleeps between countdowns,
    // so starting a countdown never creates a thread.
    startThread();
}

VorlekEditor::FlashLight::~FlashLight()
{
    countdown.stopThread (*this);
}

int VorlekEditor::FlashLight::durationOf (int lightCode) noexcept
{
    return flashLightDurations[lightCode >= 0 && lightCode < 6 ? lightCode : 0];
}

void VorlekEditor::FlashLight::startCountdown (int newCode) noexcept
{
    code.store (newCode, std::memory_order_relaxed);
    countdown.request();
}

void VorlekEditor::FlashLight::rearm (int newCode) noexcept
{
    code.store (newCode, std::memory_order_relaxed);
    remaining.store (durationOf (newCode), std::memory_order_relaxed);
    countdown.request();
}

void VorlekEditor::FlashLight::run()
{
    countdown.runThread (*this, [this] {
        remaining.store (durationOf (code.load (std::memory_order_relaxed)), std::memory_order_relaxed);

        for (;;)
        {
            countdown.takeRequest();

            if (remaining.load (std::memory_order_relaxed) <= 0)
                break;

            triggerAsyncUpdate();
            wait (countdownStep);
            if (threadShouldExit())
                return false;
            remaining.fetch_sub (countdownStep, std::memory_order_relaxed);
        }

        triggerAsyncUpdate(); // finds the light dark and hides it

        // Again from the full duration when a re-arm came after the last test
        // and set `remaining` to the duration (a re-arm that left only its
        // request is found by runThread).
        return remaining.load (std::memory_order_relaxed) == durationOf (code.load (std::memory_order_relaxed));
    });
}

void VorlekEditor::FlashLight::handleAsyncUpdate()
{
    if (remaining.load (std::memory_order_relaxed) < 1)
    {
        setVisible (false);
    }
    else
    {
        setVisible (true);
        repaint();
    }
}

void VorlekEditor::FlashLight::paint (juce::Graphics& g)
{
    remainingAtPaint = remaining.load (std::memory_order_relaxed);
    const int t = remainingAtPaint;
    const int c = code.load (std::memory_order_relaxed);
    const int d = durationOf (c);
    const auto rgb = flashLightColours[c >= 0 && c < 6 ? c : 0];

    if (c != 0)
    {
        if (t > 100)
        {
            // Eight 1-pixel lines around and between the dots.
            g.setColour (lightColour (rgb, t - 100, d));
            for (int o : { 1, 6, 11, 16 })
            {
                g.fillRect (2, o, 14, 1);
                g.fillRect (o, 2, 1, 14);
            }
        }

        if (t > 200)
        {
            // The frame and its corner pixels.
            g.setColour (lightColour (rgb, t - 200, d));
            g.fillRect (0, 2, 1, 14);
            g.fillRect (17, 2, 1, 14);
            g.fillRect (2, 0, 14, 1);
            g.fillRect (2, 17, 14, 1);
            g.fillRect (1, 1, 1, 1);
            g.fillRect (17, 1, 1, 1);
            g.fillRect (17, 17, 1, 1);
            g.fillRect (1, 17, 1, 1);
        }
    }

    // Nine 4 x 4 dots.
    g.setColour (lightColour (rgb, t, d));
    for (int y : { 2, 7, 12 })
        for (int x : { 2, 7, 12 })
            g.fillRect (x, y, 4, 4);
}

//==============================================================================
VorlekEditor::FlashSlider::FlashSlider (const juce::String& name)
    : juce::Slider (name),
      juce::Thread ("FlashSlider thread")
{
    // As for the lights: one thread for the slider's life, asleep between
    // flashes.
    startThread();
}

VorlekEditor::FlashSlider::~FlashSlider()
{
    countdown.stopThread (*this);
}

void VorlekEditor::FlashSlider::flash (bool isCombined) noexcept
{
    combined.store (isCombined, std::memory_order_relaxed);
    remaining.store (flashDuration, std::memory_order_relaxed);
    countdown.request();
}

void VorlekEditor::FlashSlider::run()
{
    countdown.runThread (*this, [this] {
        remaining.store (flashDuration, std::memory_order_relaxed);

        do
        {
            triggerAsyncUpdate();
            wait (countdownStep);
            if (threadShouldExit())
                return false;
            remaining.fetch_sub (countdownStep, std::memory_order_relaxed);
            countdown.takeRequest();
        } while (remaining.load (std::memory_order_relaxed) > 0);

        triggerAsyncUpdate(); // shows the final black

        // Never again by itself: runThread starts over only for a flash that
        // came after the last test.
        return false;
    });
}

void VorlekEditor::FlashSlider::handleAsyncUpdate()
{
    const int r = juce::jmin (remaining.load (std::memory_order_relaxed), flashDuration);
    auto colour = juce::Colour (0xff000000);

    if (r > 0)
    {
        const auto b = (juce::uint8) (r * 255 / flashDuration);
        colour = combined.load (std::memory_order_relaxed) ? juce::Colour::fromRGB (0, (juce::uint8) (b / 2), b)
                                                           : juce::Colour::fromRGB (b, b, b);
    }

    setColour (juce::Slider::trackColourId, colour);
    repaint();
}
