#pragma once

#include "VorlekEditor.h"

// Placeholder: the widgets are being written.
class VorlekEditor::ProgressionBar : public juce::Component,
                                     public juce::AsyncUpdater
{
public:
    ProgressionBar() = default;
    void handleAsyncUpdate() override { repaint(); }
    std::atomic<std::uint32_t> colour { 0x18000000 };
};

class VorlekEditor::FlashLight : public juce::Component,
                                 public juce::AsyncUpdater,
                                 public juce::Thread
{
public:
    FlashLight() : juce::Thread ("Flash Light Thread") {}
    void handleAsyncUpdate() override {}
    void run() override {}
    std::atomic<int> remaining { 0 };
    int remainingAtPaint = 0;
    std::atomic<int> code { 0 };
};

class VorlekEditor::FlashSlider : public juce::Slider,
                                  public juce::AsyncUpdater,
                                  public juce::Thread
{
public:
    explicit FlashSlider (const juce::String& name) : juce::Slider (name), juce::Thread ("FlashSlider thread") {}
    void handleAsyncUpdate() override {}
    void run() override {}
    std::atomic<bool> combined { false };
    std::atomic<int> remaining { 0 };
};
