// No block allocates once the processor is prepared.

#include "../common/AllocationCounter.h"
#include "../common/DenseMidi.h"
#include "ProcessorFixture.h"

namespace
{
    // Each block refills the input with dense MIDI and then measures only processBlock, so setting
    // up the buffers and refilling them are never counted. The loop fails at the first block that
    // allocates, and names that block.
    void expectNoAllocations (RecordingProcessor& p, int blocks, int n)
    {
        DenseMidi dense (7);
        juce::AudioBuffer<float> audio (2, n);
        juce::MidiBuffer midi;
        // The space is reserved before any counting starts, so the buffer need not grow while
        // processBlock works on it.
        midi.ensureSize (4096);

        for (int b = 0; b < blocks; ++b)
        {
            dense.fill (midi, n);
            AllocationCounter::start();
            p.processBlock (audio, midi);
            const long count = AllocationCounter::stop();
            ASSERT_EQ (count, 0) << "block " << b;
        }
    }
} // namespace

struct AllocationTest : ProcessorTest
{
    void SetUp() override
    {
        // Where the counter cannot hook the allocator, the tests are skipped rather than failed.
        if (! AllocationCounter::available)
            GTEST_SKIP() << "allocation counting needs the plain Linux allocator";
    }
};

TEST_F (AllocationTest, runningGridWithDenseInputAllocatesNothing)
{
    for (int mode : { KitMode::internalKit, KitMode::midiOutput })
    {
        RecordingProcessor p;
        p.prepare (44100.0, 512);
        p.kitMode = mode;
        p.autoKick = true;
        p.autoSnare = true;
        // The recording override pushes one Call for each note and each grid event. Reserving
        // about a million entries keeps the test's own vector from growing inside a counted block.
        p.calls.reserve (1 << 20);
        p.start();
        expectNoAllocations (p, 1000, 512);
    }
}

TEST_F (AllocationTest, theBassAccompanistWithDenseChordsAllocatesNothing)
{
    RecordingProcessor p;
    p.prepare (44100.0, 512);
    p.kitMode = KitMode::midiOutput;
    p.bassEnabled = true;
    // With this flag set, the first counted block also goes through the bass accompanist's pending
    // all-notes-off.
    p.bassProcessor.allNotesOffPending = true;
    p.calls.reserve (1 << 20);
    p.start();
    expectNoAllocations (p, 1000, 512);
}

TEST_F (AllocationTest, followingTheHostAllocatesNothing)
{
    RecordingProcessor p;
    p.prepare (44100.0, 512);
    p.kitMode = KitMode::midiOutput;
    FakePlayHead head;
    p.setPlayHead (&head);
    p.calls.reserve (1 << 20);

    DenseMidi dense (3);
    juce::AudioBuffer<float> audio (2, 512);
    juce::MidiBuffer midi;
    midi.ensureSize (4096);
    // At 120 bpm, a block of 512 samples moves the position by 512/44100 × 2 ≈ 0.0232 quarter
    // notes; at 90 bpm it moves by 1.5 quarter notes per second instead. By block 500 the position
    // is near 11.6, so setting it to 4.0 is a jump back. From block 700 the tempo is 90, which
    // makes the processor rescale.
    double ppq = 0.0;
    for (int b = 0; b < 1000; ++b)
    {
        if (b == 500)
            ppq = 4.0; // a loop back
        head.info.setPpqPosition (ppq);
        head.info.setBpm (b < 700 ? 120.0 : 90.0);
        dense.fill (midi, 512);
        AllocationCounter::start();
        p.processBlock (audio, midi);
        ASSERT_EQ (AllocationCounter::stop(), 0) << "block " << b;
        ppq += 512 / 44100.0 * (b < 700 ? 2.0 : 1.5);
    }
    // This check proves that the counted blocks ran the host-synced path and not the free-running
    // one.
    EXPECT_TRUE (p.hostSynced.load());
}

TEST_F (AllocationTest, stoppedGridWithDenseInputAllocatesNothing)
{
    RecordingProcessor p;
    p.prepare (44100.0, 512);
    // The processor is never started, so the grid stays stopped while it still takes in the dense
    // input.
    expectNoAllocations (p, 1000, 512);
}

TEST_F (AllocationTest, counterSeesEveryKindOfAllocation)
{
    // These three kinds of allocation, a plain new, a JUCE HeapBlock (malloc rather than new) and
    // a MidiBuffer growing over 1000 events, must add up to at least three counts. The int is
    // deleted only after stop.
    AllocationCounter::start();
    auto* a = new int (3);
    juce::HeapBlock<char> block (100);
    juce::MidiBuffer grown;
    for (int i = 0; i < 1000; ++i)
        grown.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 1), i);
    const long count = AllocationCounter::stop();
    delete a;
    EXPECT_GE (count, 3);
}
