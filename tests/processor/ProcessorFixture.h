#pragma once

#include "../../src/processor/VorlekAudioProcessor.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

// An editor that only records the events the processor sends it. Like the
// real editor, it publishes itself to the processor when it is complete
// (unless told not to) and withdraws first when it goes.
struct RecordingEditor : juce::AudioProcessorEditor
{
    struct Event
    {
        int code;
        bool highlighted;
        bool hostSynced; // the processor's hostSynced as the event arrived
    };

    explicit RecordingEditor (VorlekAudioProcessor& p, bool publish = true) : juce::AudioProcessorEditor (p), vorlek (p)
    {
        setSize (480, 295);
        if (publish)
            vorlek.publishEditor (*this);
    }
    ~RecordingEditor() override { vorlek.withdrawEditor (*this); }

    VorlekAudioProcessor& vorlek;
    void setControlHighlight (ParameterControlHighlightInfo info) override { events.push_back ({ info.parameterIndex, info.isHighlighted, vorlek.hostSynced.load() }); }

    std::vector<Event> events;
};

// The processor with its scheduler's calls into the engine recorded.
struct RecordingProcessor : VorlekAudioProcessor
{
    struct Call
    {
        enum Kind
        {
            note,
            grid
        } kind;
        int time;     // the note's time, or the offset at which the grid event ran
        int velocity; // notes only
        bool operator== (const Call& o) const { return kind == o.kind && time == o.time && velocity == o.velocity; }
    };

    std::vector<Call> calls;
    bool useRecordingEditor = true;
    bool publishRecordingEditor = true;

    void dispatchNoteOn (int velocity, int time) override
    {
        EXPECT_EQ (currentEventOffset, time);
        calls.push_back ({ Call::note, time, velocity });
        VorlekAudioProcessor::dispatchNoteOn (velocity, time);
    }

    void dispatchGridEvent() override
    {
        calls.push_back ({ Call::grid, currentEventOffset, 0 });
        VorlekAudioProcessor::dispatchGridEvent();
    }

    juce::AudioProcessorEditor* createEditor() override
    {
        if (useRecordingEditor)
            return new RecordingEditor (*this, publishRecordingEditor);
        return VorlekAudioProcessor::createEditor();
    }

    std::vector<Call> notes() const
    {
        std::vector<Call> r;
        for (const auto& c : calls)
            if (c.kind == Call::note)
                r.push_back (c);
        return r;
    }

    void prepare (double rate = 44100.0, int block = 512)
    {
        setRateAndBufferSizeDetails (rate, block);
        prepareToPlay (rate, block);
    }

    // What START does.
    void start()
    {
        resetEngine();
        running = true;
    }

    // One block; returns the MIDI the block leaves behind.
    juce::MidiBuffer block (int n, const juce::MidiBuffer& input = {}, juce::AudioBuffer<float>* audio = nullptr)
    {
        juce::AudioBuffer<float> local (2, n);
        auto& buffer = audio != nullptr ? *audio : local;
        buffer.setSize (2, n, false, false, true);
        juce::MidiBuffer midi (input);
        processBlock (buffer, midi);
        return midi;
    }
};

// How gtest shows a call in a failure.
inline void PrintTo (const RecordingProcessor::Call& c, std::ostream* os)
{
    if (c.kind == RecordingProcessor::Call::note)
        *os << "note " << c.velocity << " at " << c.time;
    else
        *os << "grid event at " << c.time;
}

inline juce::MidiBuffer midiOf (std::initializer_list<std::pair<int, juce::MidiMessage>> events)
{
    juce::MidiBuffer b;
    for (const auto& [time, message] : events)
        b.addEvent (message, time);
    return b;
}

// A host transport under the test's control.
struct FakePlayHead : juce::AudioPlayHead
{
    bool reports = true;
    juce::AudioPlayHead::PositionInfo info;

    FakePlayHead()
    {
        info.setBpm (120.0);
        info.setTimeSignature (juce::AudioPlayHead::TimeSignature { 4, 4 });
        info.setPpqPosition (0.0);
        info.setIsPlaying (true);
    }

    juce::Optional<PositionInfo> getPosition() const override
    {
        if (! reports)
            return {};
        return info;
    }
};

struct ProcessorTest : ::testing::Test
{
    juce::ScopedJuceInitialiser_GUI juce;
};
