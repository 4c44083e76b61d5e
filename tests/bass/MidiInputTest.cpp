// The MIDI input base: which hook each message reaches, and the note records.

#include "BassTestSupport.h"

#include <sstream>
#include <string>

namespace
{
    // Logs every hook call as text.
    class Recorder : public ZvkMidiInput
    {
    public:
        // One string per hook call, in call order.
        std::vector<std::string> calls;

        void noteOn (int note, int velocity, int time) override { log ("on", note, velocity, time); }
        // Passing −1 makes log leave out the velocity field.
        void noteOff (int note, int time) override { log ("off", note, -1, time); }
        // Only the call is logged, not its arguments.
        void addHeldNote (int, int, int, int) override { calls.push_back ("addHeldNote"); }
        void sustainReleased (int time) override
        {
            // The pedal must already read as up during the call.
            log (sustainPedalDown ? "pedalUp(still down)" : "pedalUp", -1, -1, time);
        }
        // Raw bytes are logged in hex, then the time in decimal. std::dec resets the stream before
        // the time is written.
        void handleOtherMessage (const juce::MidiMessage& message, int time) override
        {
            std::ostringstream s;
            s << "other";
            for (int i = 0; i < message.getRawDataSize(); ++i)
                s << " " << std::hex << (int) message.getRawData()[i];
            s << " @" << std::dec << time;
            calls.push_back (s.str());
        }

    private:
        // A negative value means the field is absent and is left out of the text.
        void log (const char* what, int a, int b, int time)
        {
            std::ostringstream s;
            s << what;
            if (a >= 0)
                s << " " << a;
            if (b >= 0)
                s << " " << b;
            s << " @" << time;
            calls.push_back (s.str());
        }
    };
} // namespace

TEST (MidiInput, dispatchesEachMessageToOneHook)
{
    struct Case
    {
        const char* what;
        std::vector<int> bytes;
        bool pedalBefore;
        std::vector<std::string> expected;
        bool pedalAfter;
    };
    // Expected rules: velocity 0 counts as a note-off, channels are ignored, pedal values of 64
    // and above mean down and 63 and below mean up, and pedal-up is reported only after a down.
    // For example, volume 100 prints as "64" in hex.
    const Case cases[] = {
        { "note-on", { 0x90, 60, 100 }, false, { "on 60 100 @7" }, false },
        { "note-on with velocity 0 is a note-off", { 0x90, 60, 0 }, false, { "off 60 @7" }, false },
        { "note-off with release velocity", { 0x80, 60, 64 }, false, { "off 60 @7" }, false },
        { "note-on on channel 16", { 0x9F, 60, 100 }, false, { "on 60 100 @7" }, false },
        { "note-off on channel 16", { 0x8F, 61, 0 }, false, { "off 61 @7" }, false },
        { "pedal 64 is down", { 0xB0, 64, 64 }, false, {}, true },
        { "pedal 63 while up", { 0xB0, 64, 63 }, false, {}, false },
        { "pedal 63 after down", { 0xB0, 64, 63 }, true, { "pedalUp @7" }, false },
        { "pedal up on channel 16", { 0xBF, 64, 0 }, true, { "pedalUp @7" }, false },
        { "pedal down repeated", { 0xB0, 64, 127 }, true, {}, true },
        { "volume controller", { 0xB0, 7, 100 }, false, { "other b0 7 64 @7" }, false },
        { "pitch bend", { 0xE0, 0x00, 0x40 }, false, { "other e0 0 40 @7" }, false },
        { "program change", { 0xC3, 5 }, false, { "other c3 5 @7" }, false },
        { "key pressure", { 0xA0, 60, 10 }, false, { "other a0 3c a @7" }, false },
        { "sysex", { 0xF0, 0x7E, 0x01, 0xF7 }, false, { "other f0 7e 1 f7 @7" }, false },
    };

    for (const auto& c : cases)
    {
        Recorder r;
        r.sustainPedalDown = c.pedalBefore;
        // The event's position is dropped, and 7 is the time every expected string carries.
        r.processMidiMessage (messageOf ({ 0, c.bytes }), 7);
        EXPECT_EQ (r.calls, c.expected) << c.what;
        EXPECT_EQ (r.sustainPedalDown, c.pedalAfter) << c.what;
    }
}

TEST (MidiInput, onlyTheFirstPedalUpAfterDownReleases)
{
    Recorder r;
    // Each message's time is its own value, so a log entry shows which message caused it. 0 from
    // up does nothing, 127 goes down, 10 goes up, and 0 and 63 stay up. 64 goes down again, and
    // the last 0 goes up.
    for (int value : { 0, 127, 100, 10, 0, 63, 64, 0 })
        r.processMidiMessage (messageOf (cc (0, 64, value)), value);
    EXPECT_EQ (r.calls, (std::vector<std::string> { "pedalUp @10", "pedalUp @0" }));
}

TEST (MidiInput, allNotesOffIs128AscendingNoteOffsAtTheMessageTime)
{
    // Controller 123 gives note-offs 0 to 127 in order, all at the message's time, on either
    // channel.
    for (int channel : { 1, 16 })
    {
        Recorder r;
        r.processMidiMessage (messageOf (cc (0, 123, 0, channel)), 42);
        ASSERT_EQ (r.calls.size(), 128u);
        for (int n = 0; n < 128; ++n)
            EXPECT_EQ (r.calls[(size_t) n], "off " + std::to_string (n) + " @42");
    }
}

TEST (MidiInput, makeNoteRecordValues)
{
    struct Case
    {
        int note, velocity, octave;
        double velocityOut, keyboardPosition;
    };
    // Expected values: velocity / 127, and keyboard position (note − 12 × octave − 21) / 88,
    // clamped to keys 0 through 87. Note 60 at octave 1 gives 27 / 88.
    const Case cases[] = {
        { 60, 127, 0, 1.0, 39.0 / 88.0 },
        { 60, 1, 0, 1.0 / 127.0, 39.0 / 88.0 },
        { 10, 64, 0, 64.0 / 127.0, 0.0 }, // below the keyboard
        { 21, 64, 0, 64.0 / 127.0, 0.0 }, // its first key
        { 108, 64, 0, 64.0 / 127.0, 87.0 / 88.0 },
        { 127, 64, 0, 64.0 / 127.0, 87.0 / 88.0 }, // above: the last key
        { 60, 64, 1, 64.0 / 127.0, 27.0 / 88.0 },
        { 60, 64, -1, 64.0 / 127.0, 51.0 / 88.0 },
    };
    for (const auto& c : cases)
    {
        Recorder r;
        HeldNote out;
        // These fields are preset to values that differ from what the call must write, so the
        // assertions show which fields are overwritten and that startTime is kept.
        out.state = NoteState::released;
        out.heldByHoldLastNote = true;
        out.startTime = 77;
        r.makeNoteRecord (out, c.note, c.velocity, 123, c.octave);

        EXPECT_EQ (out.time, 123);
        EXPECT_EQ (out.state, NoteState::on);
        EXPECT_FALSE (out.heldByHoldLastNote);
        EXPECT_TRUE (out.isNew);
        EXPECT_EQ (out.note, c.note);
        EXPECT_DOUBLE_EQ (out.velocity, c.velocityOut) << c.note;
        EXPECT_DOUBLE_EQ (out.keyboardPosition, c.keyboardPosition) << c.note << " octave " << c.octave;
        EXPECT_EQ (out.startTime, 77) << "fields outside the record stay";
    }
}

TEST (MidiInput, latestRecordIsTheQueueTailOrTheLastHandled)
{
    Recorder r;
    // Comparing addresses shows it returns a reference to the member itself while the queue is
    // empty, and the queue's last element once entries exist.
    EXPECT_EQ (&r.latestNoteRecord(), &r.lastNoteRecord);
    EXPECT_EQ (r.lastNoteRecord.state, NoteState::none);
    r.noteQueue.push_back ({});
    r.noteQueue.push_back ({});
    EXPECT_EQ (&r.latestNoteRecord(), &r.noteQueue.back());
}
