// Once prepared, the bass accompanist's block processing touches no heap.

#include "../common/AllocationCounter.h"
#include "BassTestSupport.h"

#include <random>

namespace
{
    // The host's block MIDI, with the storage JUCE's VST 2 client reserves.
    constexpr size_t hostMidiReserve = 2048;

    struct DenseBlocks
    {
        std::mt19937 random { 7 };
        int pick (int lo, int hi) { return std::uniform_int_distribution<int> (lo, hi) (random); }

        // Chords pressed and released at random, with the pedal, controllers,
        // pitch bend, SysEx, all-notes-off and an occasional switch click.
        void fill (juce::MidiBuffer& midi, ZirpolAudioProcessor& bass, int numSamples)
        {
            midi.clear();
            bass.allNotesOffPending = pick (0, 40) == 0;
            const int chords = pick (1, 4);
            for (int c = 0; c < chords; ++c)
            {
                const int at = pick (0, numSamples - 1);
                const int root = pick (28, 70);
                for (int interval : { 0, 4, 7, 11, 14 })
                {
                    const bool press = pick (0, 2) != 0;
                    const juce::uint8 bytes[] = { (juce::uint8) (press ? 0x90 : 0x80), (juce::uint8) (root + interval), (juce::uint8) pick (1, 127) };
                    midi.addEvent (bytes, 3, at + pick (0, 3));
                }
            }
            const juce::uint8 pedal[] = { 0xB0, 64, (juce::uint8) (pick (0, 1) * 127) };
            midi.addEvent (pedal, 3, pick (0, numSamples - 1));
            const juce::uint8 bend[] = { 0xE0, 0, (juce::uint8) pick (0, 127) };
            midi.addEvent (bend, 3, pick (0, numSamples - 1));
            if (pick (0, 30) == 0)
            {
                const juce::uint8 allOff[] = { 0xB0, 123, 0 };
                midi.addEvent (allOff, 3, pick (0, numSamples - 1));
            }
            if (pick (0, 20) == 0)
            {
                const juce::uint8 sysex[] = { 0xF0, 0x7D, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0xF7 };
                midi.addEvent (sysex, (int) sizeof (sysex), pick (0, numSamples - 1));
            }
        }
    };
} // namespace

TEST (Realtime, counterSeesHeapCalls)
{
    if (! AllocationCounter::available)
        GTEST_SKIP() << "heap calls are not counted in this build";

    juce::MidiBuffer growing;
    const juce::uint8 bytes[] = { 0x90, 60, 100 };
    AllocationCounter::start();
    for (int i = 0; i < 100; ++i)
        growing.addEvent (bytes, 3, i);
    EXPECT_GT (AllocationCounter::stop(), 0);
}

TEST (Realtime, blocksOfDenseChordsAllocateNothing)
{
    if (! AllocationCounter::available)
        GTEST_SKIP() << "heap calls are not counted in this build";

    for (const double rate : { 44100.0, 192000.0 })
    {
        ZirpolAudioProcessor bass;
        bass.prepareForHost (rate, 512);

        juce::AudioBuffer<float> audio (2, 512);
        juce::MidiBuffer midi;
        midi.ensureSize (hostMidiReserve);
        DenseBlocks dense;

        long heapCalls = 0;
        int bassNotes = 0;
        for (int b = 0; b < 1000; ++b)
        {
            dense.fill (midi, bass, 512);
            AllocationCounter::start();
            bass.processBlock (audio, midi);
            heapCalls += AllocationCounter::stop();
            for (const auto meta : midi)
                bassNotes += meta.data[0] == 0x90 ? 1 : 0;
        }
        EXPECT_EQ (heapCalls, 0) << rate;
        EXPECT_GT (bassNotes, 500) << "the blocks really played bass notes";
    }
}

TEST (Realtime, floodedBlocksAllocateNothingAndEndTheirNotes)
{
    if (! AllocationCounter::available)
        GTEST_SKIP() << "heap calls are not counted in this build";

    ZirpolAudioProcessor bass;
    bass.prepareForHost (44100.0, 4096);
    juce::AudioBuffer<float> audio (2, 4096);
    juce::MidiBuffer midi;

    for (int round = 0; round < 3; ++round)
    {
        // 1500 presses and releases of alternating keys: more records than
        // the queue holds and more bass MIDI than the output holds, plus
        // a stream of controllers to pass through.
        midi.clear();
        for (int i = 0; i < 1500; ++i)
        {
            const int key = i % 2 == 0 ? 48 : 50;
            const juce::uint8 press[] = { 0x90, (juce::uint8) key, 100 };
            const juce::uint8 release[] = { 0x80, (juce::uint8) key, 0 };
            const juce::uint8 control[] = { 0xB0, 1, (juce::uint8) (i & 0x7F) };
            midi.addEvent (press, 3, i * 2);
            midi.addEvent (control, 3, i * 2);
            midi.addEvent (release, 3, i * 2 + 1);
        }

        AllocationCounter::start();
        bass.processBlock (audio, midi);
        EXPECT_EQ (AllocationCounter::stop(), 0);

        EXPECT_LE ((size_t) midi.data.size(), ZirpolAudioProcessor::generatedMidiCapacity);
        int sounding = -1;
        int notesOn = 0;
        for (const auto& ev : eventsOf (midi))
        {
            if (ev.bytes[0] == 0x90)
            {
                ASSERT_EQ (sounding, -1);
                sounding = ev.bytes[1];
                ++notesOn;
            }
            else if (ev.bytes[0] == 0x80 && ev.bytes[1] == sounding)
            {
                sounding = -1;
            }
        }
        EXPECT_GT (notesOn, 50);
        EXPECT_EQ (sounding, -1) << "every written bass note is ended";
        EXPECT_EQ (bass.lastBassNote, -1);
    }
}
