#pragma once

// Shared set-up of the editor tests: a processor that records its auditions,
// an editor opened for it the way the host wrapper opens one, and JUCE's
// message loop stepped by hand (the test thread is the message thread).

#include "../../src/editor/MidiDrumMapComponent.h"
#include "../../src/editor/VorlekEditor.h"
#include "../../src/editor/VorlekEditorWidgets.h"
#include "../../src/processor/VorlekAudioProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <utility>
#include <vector>

namespace juce
{
    // JUCE's own step of the message loop (declared in its messaging code).
    bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace editortest
{
    // Records every playHit with the block offset it met.
    struct RecordingProcessor : VorlekAudioProcessor
    {
        struct Hit
        {
            int piece, velocity;
            bool operator== (const Hit& o) const { return piece == o.piece && velocity == o.velocity; }
        };

        std::vector<Hit> hits;
        bool recordHits = true;

        void playHit (int piece, int velocity) override
        {
            if (recordHits)
                hits.push_back ({ piece, velocity });
            VorlekAudioProcessor::playHit (piece, velocity);
        }
    };

    // Runs every message already queued (and those they queue), then returns.
    inline void runMessages()
    {
        while (juce::dispatchNextMessageOnSystemQueue (true))
        {
        }
    }

    // Steps the message loop until the condition holds or the time is up.
    inline bool runMessagesUntil (const std::function<bool()>& condition, int timeoutMs = 5000)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);
        while (! condition())
        {
            if (std::chrono::steady_clock::now() > end)
                return false;
            runMessages();
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
        return true;
    }

    struct EditorTest : ::testing::Test
    {
        juce::ScopedJuceInitialiser_GUI juce;
        std::unique_ptr<RecordingProcessor> processor = std::make_unique<RecordingProcessor>();
        VorlekEditor* editor = nullptr;

        // Opens the editor as the host wrapper does: built on the message
        // thread (it publishes itself to the processor) and registered as
        // JUCE's active editor.
        VorlekEditor& openEditor()
        {
            editor = dynamic_cast<VorlekEditor*> (processor->createEditorIfNeeded());
            EXPECT_NE (editor, nullptr);
            return *editor;
        }

        void closeEditor()
        {
            if (editor == nullptr)
                return;
            processor->editorBeingDeleted (editor);
            delete std::exchange (editor, nullptr);
        }

        void TearDown() override
        {
            closeEditor();
            runMessages();
        }
    };

    // Runs `action` on this thread while another thread holds the processor's
    // callback lock, as a block in progress does, for 50 ms; `whileHeld`
    // runs on that other thread just before it lets go. True when the action
    // returned only after the lock was let go.
    template <typename Action, typename Check>
    bool waitsForABlockInProgress (VorlekAudioProcessor& p, Action&& action, Check&& whileHeld)
    {
        std::atomic<bool> holding { false }, released { false }, actionDone { false }, doneWhileHeld { false };
        std::thread block ([&] {
            const juce::ScopedLock lock (p.getCallbackLock());
            holding = true;
            std::this_thread::sleep_for (std::chrono::milliseconds (50));
            whileHeld();
            doneWhileHeld = actionDone.load();
            released = true;
        });
        while (! holding)
            std::this_thread::yield();

        action();
        actionDone = true;
        block.join();
        return released && ! doneWhileHeld;
    }

    // Paints a component (with its children) into an ARGB image.
    inline juce::Image snapshot (juce::Component& c)
    {
        return c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f);
    }
} // namespace editortest
