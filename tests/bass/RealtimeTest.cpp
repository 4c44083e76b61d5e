// Once prepared, the bass accompanist's block processing touches no heap.

#include "../common/AllocationCounter.h"
#include "../common/DenseMidi.h"
#include "BassTestSupport.h"

namespace
{
    // The host's block MIDI, with the storage JUCE's VST 2 client reserves.
    constexpr size_t hostMidiReserve = 2048;
} // namespace

// A MidiBuffer with nothing reserved must grow while 100 events are added, so a working counter
// reports some calls. The zero counts in the other tests mean something only if this passes.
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
    // With counting unavailable, stop always returns 0, so the zero expectation below would pass
    // without proving anything.
    if (! AllocationCounter::available)
        GTEST_SKIP() << "heap calls are not counted in this build";

    // Each rate gets a new processor prepared for 512-sample blocks, so nothing carries over from
    // one run to the other.
    for (const double rate : { 44100.0, 192000.0 })
    {
        ZirpolAudioProcessor bass;
        bass.prepareForHost (rate, 512);

        juce::AudioBuffer<float> audio (2, 512);
        juce::MidiBuffer midi;
        // With this reserve, the count reflects only what processBlock adds beyond the host's
        // storage, not the buffer's first growth.
        midi.ensureSize (hostMidiReserve);
        // A fixed seed gives the same 1000 blocks on every run.
        DenseMidi dense (7);

        long heapCalls = 0;
        int bassNotes = 0;
        for (int b = 0; b < 1000; ++b)
        {
            // Dense playing, and now and then a click on the switch.
            dense.fill (midi, 512);
            // Set in about one block in 40, drawn from the same sequence so the run repeats
            // exactly.
            bass.allNotesOffPending = dense.oneIn (40);
            // Only processBlock is counted. Filling the buffer and walking the result stay outside
            // the count.
            AllocationCounter::start();
            bass.processBlock (audio, midi);
            heapCalls += AllocationCounter::stop();
            // After processBlock the buffer holds the output. Events whose status byte is exactly
            // 0x90 are counted as bass notes.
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
    // Press and control events sit at 2i and releases at 2i+1, so the last event, at 2999, falls
    // inside a 4096-sample block.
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

        // The raw bytes written back must not exceed the processor's fixed output capacity.
        EXPECT_LE ((size_t) midi.data.size(), ZirpolAudioProcessor::generatedMidiCapacity);
        int sounding = -1;
        int notesOn = 0;
        // At most one bass note may sound at a time: a second note-on before the sounding note's
        // note-off fails the assert.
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
        // The processor's own record of the last note must also be cleared, matching the output.
        EXPECT_EQ (bass.lastBassNote, -1);
    }
}
