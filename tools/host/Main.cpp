// vorlek-host: the project's own VST 2 host on the command line.
//
//   vorlek-host info PLUGIN
//       loads the plug-in and prints what it reports to a host.
//   vorlek-host render PLUGIN [options]
//       plays a Standard MIDI File (or a built-in performance) through the
//       plug-in with a running host transport, and writes the audio to a WAV
//       file and the plug-in's MIDI output to a MIDI file.
//   vorlek-host editor PLUGIN [options]
//       opens the plug-in's editor in a window of its own while blocks run,
//       reports how long the first complete paint took, keeps it open for a
//       while, writes a screenshot, and closes it.
//   vorlek-host editor-cycles PLUGIN [options]
//       opens and closes the editor many times while an audio thread plays
//       dense input in real time, and reports what that did to the audio
//       thread's blocks and how long the editor calls took on the UI thread.

#include "AudioThread.h"
#include "EditorWindow.h"
#include "VstHost.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_core/juce_core.h>

#include <aeffectx.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace
{
    // Prints the summary of all four commands and returns 2, the status main gives for an unknown
    // command, a stray or incomplete option, and out-of-range values.
    int usage()
    {
        std::puts ("usage: vorlek-host info PLUGIN\n"
                   "       vorlek-host render PLUGIN [--midi FILE.mid] [--tempo BPM] [--rate HZ] [--block N]\n"
                   "                                 [--out FILE.wav|-] [--midi-out FILE.mid|-] [--midi-output]\n"
                   "                                 [--no-auto-kick] [--no-auto-snare]\n"
                   "       vorlek-host editor PLUGIN [--screenshot FILE.png] [--seconds S] [--play] [--tempo BPM]\n"
                   "       vorlek-host editor-cycles PLUGIN [--cycles N] [--open-ms MS] [--tempo BPM] [--stopped]\n"
                   "\n"
                   "editor: opens the editor in a window (an X display is needed on Linux) while blocks\n"
                   "run at 44.1 kHz, with the host transport stopped or, with --play, playing at the\n"
                   "tempo (default 120); keeps it open for S seconds (default 2), writes the window's\n"
                   "picture at the end, closes the editor.\n"
                   "\n"
                   "editor-cycles: a benchmark. Blocks of 512 at 44.1 kHz run back to back in real time\n"
                   "with dense note input, the host transport playing at the tempo (default 120) unless\n"
                   "--stopped, while the editor is opened and closed N times (default 50), each time\n"
                   "idled for MS ms (default 400). Prints the blocks' times in the plug-in, the slow\n"
                   "ones and the editor calls they fell in, and the times of effEditGetRect,\n"
                   "effEditOpen and effEditClose.");
        return 2;
    }

    // Spells a 32-bit ID as its four bytes, most significant first, so 0x41424344 gives "ABCD"; a
    // zero byte is kept in the string, but printf's %s stops at it.
    std::string fourCharacters (int id)
    {
        std::string s;
        for (int shift = 24; shift >= 0; shift -= 8)
            s += (char) ((id >> shift) & 0xFF);
        return s;
    }

    // On failure the loader's message goes to stderr and null comes back, so callers only test for
    // null and return 1.
    std::unique_ptr<vsthost::Plugin> loadOrReport (const std::string& path)
    {
        std::string error;
        auto plugin = vsthost::Plugin::load (path, error);
        if (plugin == nullptr)
            std::fprintf (stderr, "vorlek-host: %s\n", error.c_str());
        return plugin;
    }

    // The plug-in is opened before any query, then every line is one field of the effect or one
    // dispatcher answer; nothing is resumed or processed.
    int info (const std::string& path)
    {
        auto plugin = loadOrReport (path);
        if (plugin == nullptr)
            return 1;

        plugin->open();
        auto& fx = plugin->effect();
        std::printf ("plug-in:    %s\n", path.c_str());
        std::printf ("name:       %s\n", plugin->getString (effGetEffectName).c_str());
        std::printf ("vendor:     %s\n", plugin->getString (effGetVendorString).c_str());
        std::printf ("product:    %s\n", plugin->getString (effGetProductString).c_str());
        std::printf ("unique ID:  '%s' (0x%08X)\n", fourCharacters (fx.uniqueID).c_str(), (unsigned) fx.uniqueID);
        std::printf ("version:    0x%X (vendor version 0x%X)\n", (unsigned) fx.version, (unsigned) plugin->dispatch (effGetVendorVersion));
        // Only the synth category is told apart; every other answer prints "other".
        std::printf ("category:   %s\n", plugin->dispatch (effGetPlugCategory) == kPlugCategSynth ? "synth" : "other");
        // The hex value shows every flag bit, while the words after it name only four of them.
        std::printf ("flags:      0x%X%s%s%s%s\n", (unsigned) fx.flags,
                     (fx.flags & effFlagsIsSynth) ? " synth" : "",
                     (fx.flags & effFlagsHasEditor) ? " editor" : "",
                     (fx.flags & effFlagsCanReplacing) ? " replacing" : "",
                     (fx.flags & effFlagsProgramChunks) ? " chunks" : "");
        std::printf ("audio:      %d in, %d out; %d program(s), %d parameter(s)\n", fx.numInputs, fx.numOutputs, fx.numPrograms, fx.numParams);
        // Each canDo answer is printed as an integer, so a plug-in's -1 or 0 or 1 shows as it was
        // given.
        std::printf ("MIDI:       receive %d, send %d, time info %d\n",
                     (int) plugin->canDo ("receiveVstMidiEvent"), (int) plugin->canDo ("sendVstMidiEvent"), (int) plugin->canDo ("receiveVstTimeInfo"));
        return 0;
    }

    //==============================================================================
    // A note of the performance, in quarter notes from the start.
    struct Note
    {
        // Start and length are in quarter notes; note and velocity are MIDI numbers that render
        // masks and clamps before use.
        double start, length;
        int note, velocity;
    };

    // Eight bars of piano-like playing: chords on the beats, a syncopated
    // line, a loud run into bar 6 and an accent on its downbeat.
    std::vector<Note> builtInPerformance()
    {
        // The performance ends with the bar-7 chords on beat three at quarter 30, lasting 1.8, so
        // its last note ends at quarter 31.8.
        std::vector<Note> notes;
        // Four chords of three MIDI notes, used in turn as bar % 4 (bars 0 and 4 share the first).
        const int chords[4][3] = { { 48, 55, 64 }, { 45, 52, 60 }, { 41, 48, 57 }, { 43, 50, 59 } };

        for (int bar = 0; bar < 8; ++bar)
        {
            const auto& chord = chords[bar % 4];
            const double b = bar * 4.0;

            // Each chord is struck on beats one and two-and-a-half positions 0.0 and 2.0 of the
            // bar, the downbeat at velocity 84 and the second strike at 72; at 1.8 quarters each
            // ends just before the next strike.
            for (double beat : { 0.0, 2.0 })
                for (int n : chord)
                    notes.push_back ({ b + beat, 1.8, n, beat == 0.0 ? 84 : 72 });

            // Syncopated line: the "and" of two, the fourth sixteenth of three.
            notes.push_back ({ b + 1.5, 0.4, chord[2] + 12, 70 });
            // The second syncopated note is the middle chord note an octave up, two tenths of a
            // quarter long.
            notes.push_back ({ b + 2.75, 0.2, chord[1] + 12, 66 });
            // Beat four carries the chord's top note an octave and a whole tone up.
            notes.push_back ({ b + 3.0, 0.5, chord[2] + 14, 74 });
        }

        // A loud eighth-note run through the second half of bar 5...
        for (int i = 0; i < 4; ++i)
            notes.push_back ({ 5 * 4.0 + 2.0 + i * 0.5, 0.4, 72 + 2 * i, 118 + (i % 2) * 6 });
        // ...that lands on the downbeat of bar 6 with an accent.
        notes.push_back ({ 6 * 4.0, 2.0, 84, 127 });
        // The notes are not in time order (the run and the accent come after all eight bars),
        // which is why render sorts the events it builds from them.
        return notes;
    }

    // On a failed read the error is set and the list is empty; a readable file with no note-ons
    // also gives an empty list, but with no error, so render then plays only silence.
    std::vector<Note> notesFromMidiFile (const juce::File& file, juce::String& error)
    {
        juce::FileInputStream in (file);
        juce::MidiFile midiFile;
        if (! in.openedOk() || ! midiFile.readFrom (in))
        {
            error = "cannot read MIDI file " + file.getFullPathName();
            return {};
        }

        // JUCE gives a positive time format as ticks per quarter note and a non-positive one for
        // SMPTE timing, in which case the timestamps are turned into seconds first.
        const int ticksPerQuarter = midiFile.getTimeFormat();
        if (ticksPerQuarter <= 0)
            midiFile.convertTimestampTicksToSeconds();

        // All tracks are merged into one sequence at offset 0, and matching pairs links each
        // note-on to its note-off so noteOffObject can be read below.
        juce::MidiMessageSequence all;
        for (int t = 0; t < midiFile.getNumTracks(); ++t)
            all.addSequence (*midiFile.getTrack (t), 0.0);
        all.updateMatchedPairs();

        // Times in quarter notes: from ticks, or from seconds at 120 BPM for
        // SMPTE-timed files.
        const auto toQuarters = [ticksPerQuarter] (double t) { return ticksPerQuarter > 0 ? t / ticksPerQuarter : t * 2.0; };

        std::vector<Note> notes;
        for (const auto* e : all)
        {
            // JUCE's isNoteOn() is false for a note-on of velocity 0 by default, so those count as
            // note-offs, not as notes.
            if (! e->message.isNoteOn())
                continue;
            const double start = toQuarters (e->message.getTimeStamp());
            // A note-on with no matched note-off is given half a quarter.
            const double end = e->noteOffObject != nullptr ? toQuarters (e->noteOffObject->message.getTimeStamp()) : start + 0.5;
            // The length is at least 0.01 quarters, so a note-off at the same time as its note-on
            // still gives a note render can place.
            notes.push_back ({ start, std::max (0.01, end - start), e->message.getNoteNumber(), e->message.getVelocity() });
        }
        return notes;
    }

    // Overwrites the value of one record of the plug-in's settings chunk.
    void setChunkRecord (std::vector<std::uint8_t>& chunk, const char* tag, std::int32_t value)
    {
        // The chunk is read as 8-byte records, a 4-byte tag then a 4-byte value, scanned only at
        // multiples of 8; a trailing partial record, an empty chunk or an absent tag leaves the
        // chunk untouched, and only the first matching record is changed.
        for (size_t p = 0; p + 8 <= chunk.size(); p += 8)
        {
            if (std::equal (tag, tag + 4, chunk.begin() + (long) p))
            {
                for (int i = 0; i < 4; ++i)
                    chunk[p + 4 + (size_t) i] = (std::uint8_t) ((std::uint32_t) value >> (8 * i));
                return;
            }
        }
    }

    // An empty midiFile means the built-in performance; an empty output file (given as "-") means
    // that file is not written.
    struct RenderOptions
    {
        juce::File midiFile;
        juce::File outWav = juce::File::getCurrentWorkingDirectory().getChildFile ("vorlek-render.wav");
        juce::File outMidi = juce::File::getCurrentWorkingDirectory().getChildFile ("vorlek-render.mid");
        double tempo = 120.0, rate = 44100.0;
        int block = 512;
        bool midiOutput = false, autoKick = true, autoSnare = true;
    };

    // Notes are gathered before the plug-in is loaded, so a bad MIDI file is reported without
    // loading anything; then the plug-in is set up, the notes become timed events, and blocks run
    // over the whole length with the transport playing.
    int render (const std::string& path, const RenderOptions& options)
    {
        juce::String error;
        // Only notesFromMidiFile sets the error, so the built-in performance can never fail here.
        const auto notes = options.midiFile == juce::File() ? builtInPerformance() : notesFromMidiFile (options.midiFile, error);
        if (error.isNotEmpty())
        {
            std::fprintf (stderr, "vorlek-host: %s\n", error.toRawUTF8());
            return 1;
        }

        auto plugin = loadOrReport (path);
        if (plugin == nullptr)
            return 1;

        // Sample rate and block size are set after open and before resume, the order a VST 2
        // plug-in expects before processing starts.
        plugin->open();
        plugin->setSampleRate (options.rate);
        plugin->setBlockSize (options.block);

        // The settings chunk is read, three records patched and written back only if the plug-in
        // gave one, so a plug-in with no chunk keeps its own settings.
        auto chunk = plugin->getChunk();
        setChunkRecord (chunk, "AKIC", options.autoKick ? 1 : 0);
        setChunkRecord (chunk, "ASNA", options.autoSnare ? 1 : 0);
        // The DRMK record is touched only with --midi-output; otherwise it keeps the plug-in's
        // value.
        if (options.midiOutput)
            setChunkRecord (chunk, "DRMK", -1);
        if (! chunk.empty())
            plugin->setChunk (chunk);
        plugin->resume();

        // Input events at absolute sample times.
        const double samplesPerQuarter = options.rate * 60.0 / options.tempo;
        std::vector<vsthost::MidiEvent> input;
        double lastQuarter = 0.0;
        for (const auto& n : notes)
        {
            // Start and end are rounded to whole samples; at 22050 samples a quarter, quarter 1.5
            // lands on sample 33075.
            const int on = (int) std::llround (n.start * samplesPerQuarter);
            const int off = (int) std::llround ((n.start + n.length) * samplesPerQuarter);
            // All notes go on channel 1; the velocity is clamped to 1..127 because a note-on of
            // velocity 0 would be read as a note-off.
            input.push_back (vsthost::MidiEvent::make (on, 0x90, n.note & 0x7F, std::clamp (n.velocity, 1, 127)));
            // The note-off falls at least one sample after its note-on, so a note rounded to zero
            // length still sounds and still ends.
            input.push_back (vsthost::MidiEvent::make (std::max (off, on + 1), 0x80, n.note & 0x7F, 0));
            lastQuarter = std::max (lastQuarter, n.start + n.length);
        }
        // A stable sort keeps events of equal time in the order pushed, so each note's note-on
        // stays ahead of its own note-off and ties between notes keep the notes' order.
        std::stable_sort (input.begin(), input.end(), [] (const auto& a, const auto& b) { return a.time < b.time; });

        // Whole bars, plus one to let the last hits ring.
        const int bars = (int) std::ceil (lastQuarter / 4.0) + 1;
        // The sample count is rounded up, so fractional samples a quarter never cut the last bar
        // short.
        const long long total = (long long) std::ceil (bars * 4.0 * samplesPerQuarter);

        // The transport is written directly here, before any block runs, starting at the song's
        // beginning.
        plugin->transport.playing = true;
        plugin->transport.tempo = options.tempo;
        plugin->transport.ppq = 0.0;

        // Each call of session.block is given a block length and its input events and fills left,
        // right and out, which are read right after it.
        vsthost::Session session (*plugin);
        // The whole render is kept in memory, two channels of total samples, and written out at
        // the end.
        juce::AudioBuffer<float> audio (2, (int) total);
        juce::MidiMessageSequence output;
        std::vector<float> left, right;
        std::vector<vsthost::MidiEvent> out;
        // The index of the first input event not yet delivered; since events are sorted, each
        // block takes the next run of them.
        size_t next = 0;
        int lastBarShown = -1;

        // The last block is shortened to what remains, so the audio ends exactly at total.
        for (long long start = 0; start < total; start += options.block)
        {
            const int n = (int) std::min<long long> (options.block, total - start);
            std::vector<vsthost::MidiEvent> blockInput;
            // Events before the block's end are given block-relative times; with blocks of 512,
            // the event at sample 33075 goes to the block starting at 32768 at offset 307.
            for (; next < input.size() && input[next].time < start + n; ++next)
            {
                auto e = input[next];
                e.time = (int) (e.time - start);
                blockInput.push_back (e);
            }

            session.block (n, blockInput, left, right, out);
            audio.copyFrom (0, (int) start, left.data(), n);
            audio.copyFrom (1, (int) start, right.data(), n);
            for (const auto& e : out)
                output.addEvent (juce::MidiMessage (e.bytes[0], e.bytes[1], e.bytes[2], (start + e.time) / samplesPerQuarter * 960.0));

            // Bars count from 1, and the progress line is rewritten in place with a carriage
            // return only when the bar changes.
            const int bar = (int) (start / (4.0 * samplesPerQuarter)) + 1;
            if (bar != lastBarShown)
            {
                std::fprintf (stderr, "\rrendering bar %d of %d", bar, bars);
                lastBarShown = bar;
            }
        }
        std::fprintf (stderr, "\n");

        if (options.outWav != juce::File())
        {
            // The old file is deleted first because a JUCE FileOutputStream opened on an existing
            // file appends to it.
            options.outWav.deleteFile();
            // 32-bit float, as the plug-in delivers it: accents that sum above
            // full scale are kept, not clipped.
            juce::WavAudioFormat wav;
            // The writer is given a new stream on the output file: two channels at the render
            // rate, 32-bit samples, no metadata.
            std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::FileOutputStream (options.outWav), options.rate, 2, 32, {}, 0));
            if (writer == nullptr || ! writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()))
            {
                std::fprintf (stderr, "vorlek-host: cannot write %s\n", options.outWav.getFullPathName().toRawUTF8());
                return 1;
            }
            // Destroying the writer finishes the file before the summary reports on it.
            writer.reset();
        }

        if (options.outMidi != juce::File())
        {
            juce::MidiFile midiOut;
            // 960 ticks a quarter, the same unit the output timestamps were made in.
            midiOut.setTicksPerQuarterNote (960);
            // Matching pairs before the track is added links each note-on with its note-off in the
            // written file.
            output.updateMatchedPairs();
            midiOut.addTrack (output);
            // Deleted first for the same appending reason as the WAV file.
            options.outMidi.deleteFile();
            juce::FileOutputStream midiStream (options.outMidi);
            if (! midiStream.openedOk() || ! midiOut.writeTo (midiStream))
            {
                std::fprintf (stderr, "vorlek-host: cannot write %s\n", options.outMidi.getFullPathName().toRawUTF8());
                return 1;
            }
        }

        // The peak is the largest magnitude over both channels, floored at -120 dB so silence
        // still prints a number; when a file is not written, its empty path prints as nothing.
        std::printf ("rendered %d bars at %.1f BPM, %.0f Hz: audio peak %.2f dBFS%s%s, %d MIDI events%s%s\n",
                     bars, options.tempo, options.rate,
                     juce::Decibels::gainToDecibels (audio.getMagnitude (0, audio.getNumSamples()), -120.0f),
                     options.outWav != juce::File() ? " in " : "", options.outWav.getFullPathName().toRawUTF8(),
                     output.getNumEvents(),
                     options.outMidi != juce::File() ? " in " : "", options.outMidi.getFullPathName().toRawUTF8());
        return 0;
    }

    //==============================================================================
    struct EditorOptions
    {
        // An empty file means no screenshot is written.
        juce::File screenshot;
        double seconds = 2.0, tempo = 120.0;
        bool play = false;
    };

    // The editor commands' plug-in: loaded, open and resumed at 44.1 kHz in
    // blocks of 512, with the host transport at the start of the song in
    // 4/4, playing or stopped. Null (reported) when it does not load.
    std::unique_ptr<vsthost::Plugin> loadForEditor (const std::string& path, bool playing, double tempo)
    {
        auto plugin = loadOrReport (path);
        if (plugin == nullptr)
            return nullptr;

        plugin->open();
        plugin->setSampleRate (44100.0);
        plugin->setBlockSize (512);
        plugin->resume();
        plugin->updateTransport ([&] (vsthost::Transport& t) {
            t.playing = playing;
            t.tempo = tempo;
            t.numerator = 4;
            t.denominator = 4;
            t.ppq = 0.0;
        });
        return plugin;
    }

    // Every window system error of the run, counted by kind. Without a
    // window manager JUCE's BadAtom errors on atom 0 are expected (it names
    // the window manager's atoms, which then do not exist); any other is a
    // fault of the plug-in's or of this host's.
    void reportWindowSystemErrors()
    {
        // The count and the breakdown from countByKind are printed on one line, even when there
        // were none.
        const auto errors = vsthost::EditorWindow::errors();
        std::printf ("X errors:    %d%s\n", (int) errors.size(), vsthost::countByKind (errors).c_str());
    }

    // The audio thread starts before the editor opens and is stopped only after it closes, so
    // blocks run during every editor call.
    int editor (const std::string& path, const EditorOptions& options)
    {
        auto plugin = loadForEditor (path, options.play, options.tempo);
        if (plugin == nullptr)
            return 1;

        vsthost::AudioThread audio (*plugin);
        audio.start();

        vsthost::EditorWindow window (*plugin);
        std::string error;
        if (! window.open (error))
        {
            std::fprintf (stderr, "vorlek-host: %s\n", error.c_str());
            return 1;
        }
        // The stay is measured from when open returns.
        const auto opened = juce::Time::getMillisecondCounterHiRes();
        std::printf ("editor:      %d x %d (effEditGetRect), transport %s\n", window.getWidth(), window.getHeight(),
                     options.play ? "playing" : "stopped");

        // However short the stay, the first paint is waited for (10 s at most).
        const double paintMs = window.idleUntilPainted (10000);
        if (paintMs >= 0.0)
            std::printf ("first paint: %.1f ms from effEditOpen to the first complete paint (no host ground left)\n", paintMs);
        else
            std::printf ("first paint: the editor left part of its window unpainted for 10 s\n");

        // The paint wait counts toward the stay: with --seconds 2 and a 300 ms paint, 1700 ms of
        // idling remain; if the paint took longer than the stay, there is no more idling.
        const double remainingMs = options.seconds * 1000.0 - (juce::Time::getMillisecondCounterHiRes() - opened);
        if (remainingMs > 0.0)
            window.idleFor ((int) remainingMs);

        // Status 1 when the first paint never completed or the screenshot could not be written;
        // the editor is still closed and the audio reported.
        int status = paintMs >= 0.0 ? 0 : 1;
        if (options.screenshot != juce::File())
        {
            const auto shot = window.screenshot();
            // The screenshot's folder is created first, so a path into a new folder works.
            options.screenshot.getParentDirectory().createDirectory();
            if (! vsthost::writePng (shot, options.screenshot.getFullPathName().toStdString(), error))
            {
                std::fprintf (stderr, "vorlek-host: screenshot: %s\n", error.c_str());
                status = 1;
            }
            else
            {
                std::printf ("screenshot:  %s (%d x %d)\n", options.screenshot.getFullPathName().toRawUTF8(), shot.width, shot.height);
            }
        }

        // The editor is closed while blocks are still running, then the audio thread is stopped
        // and its output taken.
        window.close();
        audio.stop();
        const auto output = audio.take();
        float peak = 0.0f;
        // The peak is taken over both channels, which are read at the same indexes.
        for (size_t i = 0; i < output.left.size(); ++i)
            peak = std::max ({ peak, std::abs (output.left[i]), std::abs (output.right[i]) });
        std::printf ("closed:      %.1f s of audio processed (peak %.2f dBFS), %d MIDI events out\n",
                     (double) audio.getPosition() / 44100.0, juce::Decibels::gainToDecibels (peak, -120.0f), (int) output.midi.size());
        reportWindowSystemErrors();
        return status;
    }

    //==============================================================================
    // Blocks of plugin.blockSize run back to back in real time on a thread of
    // their own, each with dense note input (note-offs and note-ons at many
    // positions, velocities all over the range), and each block's calls into
    // the plug-in (effProcessEvents and processReplacing) timed on the steady
    // clock. Between the two clock readings only the plug-in runs (and the
    // host callback it calls): the events, buffers and the record of times
    // are all made before the thread starts.
    class TimedBlocks
    {
    public:
        struct Block
        {
            double startMs, endMs; // the steady clock, as EditorWindow::clockMs

            // The time the block spent in the plug-in, in milliseconds.
            double ms() const { return endMs - startMs; }
        };

        static constexpr int notesPerBlock = 8; // each with the previous note's note-off

        // Everything run() touches is allocated here; the event storage holds a VstEvents header
        // plus pointers for two events a part (a note-off and a note-on) and one spare.
        TimedBlocks (vsthost::Plugin& p, size_t capacity)
            : plugin (p),
              blockSize (std::max (1, p.blockSize)),
              left ((size_t) blockSize),
              right ((size_t) blockSize),
              silence ((size_t) blockSize),
              eventStorage (sizeof (VstEvents) + (size_t) (2 * notesPerBlock + 1) * sizeof (VstEvent*)),
              midiEvents ((size_t) (2 * notesPerBlock))
        {
            // At least two outputs are given; left and right serve channels 0 and 1, and the
            // remaining channels point into extraOutputs.
            const int outputs = std::max (plugin.effect().numOutputs, 2);
            extraOutputs.assign ((size_t) outputs, std::vector<float> ((size_t) blockSize));
            outs.resize ((size_t) outputs);
            outs[0] = left.data();
            outs[1] = right.data();
            for (size_t c = 2; c < outs.size(); ++c)
                outs[c] = extraOutputs[c].data();
            // Every input channel, at least one, points to the same zeroed buffer.
            ins.assign ((size_t) std::max (plugin.effect().numInputs, 1), silence.data());
            // -1 means the part holds no note, so the first block sends only note-ons.
            held.fill (-1);
            // run() only appends while there is reserved room, so the record never reallocates in
            // the timed loop; blocks beyond the capacity are just counted.
            records.reserve (capacity);
        }

        ~TimedBlocks() { stop(); }

        // The thread is started afresh, so start must come after construction or after stop(),
        // never while a thread still runs.
        void start()
        {
            stopRequested = false;
            thread = std::thread ([this] { run(); });
        }

        // Joining only a running thread lets the destructor call stop() again after an explicit
        // one.
        void stop()
        {
            stopRequested = true;
            if (thread.joinable())
                thread.join();
        }

        // After stop(): every block's times, in order, and how many blocks
        // found the record full.
        const std::vector<Block>& blocks() const { return records; }
        long long unrecorded() const { return overflow; }

    private:
        // A 32-bit xorshift with shifts 13, 17 and 5; a nonzero state never becomes zero, and the
        // same start gives the same input every run.
        std::uint32_t nextRandom()
        {
            randomState ^= randomState << 13;
            randomState ^= randomState >> 17;
            randomState ^= randomState << 5;
            return randomState;
        }

        // This block's events: in each of notesPerBlock equal parts of the
        // block, at a position of its own, the part's previous note ends and
        // a new one starts.
        VstEvents* makeEvents()
        {
            // One list in the preallocated storage is refilled for every block.
            auto* list = reinterpret_cast<VstEvents*> (eventStorage.data());
            // With blocks of 512 each of the eight parts is 64 samples; blocks shorter than eight
            // samples get parts of one sample and fewer notes.
            const int part = std::max (1, blockSize / notesPerBlock);
            int count = 0;
            for (int i = 0; i < notesPerBlock && i * part < blockSize; ++i)
            {
                // Part i's position is i × part plus a random offset within the part, kept inside
                // the block: for part 3 of 64, somewhere in 192..255.
                const int at = std::min (blockSize - 1, i * part + (int) (nextRandom() % (std::uint32_t) part));
                // Notes span 36..96 and velocities 1..127.
                const int note = 36 + (int) (nextRandom() % 61u);
                const int velocity = 1 + (int) (nextRandom() % 127u);
                // The part's previous note ends at the same position just before its new note, so
                // a block carries at most 2 × notesPerBlock events.
                if (held[(size_t) i] >= 0)
                    setMidi (count++, at, 0x80, held[(size_t) i], 0);
                setMidi (count++, at, 0x90, note, velocity);
                held[(size_t) i] = note;
            }
            // Every pointer is set again each block to the matching event slot.
            list->numEvents = count;
            for (int i = 0; i < count; ++i)
                list->events[i] = reinterpret_cast<VstEvent*> (&midiEvents[(size_t) i]);
            return list;
        }

        // The event is zeroed first, so fields left unset here are zero rather than last block's
        // values.
        void setMidi (int index, int time, int status, int note, int velocity)
        {
            auto& e = midiEvents[(size_t) index];
            e = {};
            e.type = kVstMidiType;
            e.byteSize = (int) sizeof (VstMidiEvent);
            e.deltaFrames = time;
            e.midiData[0] = (char) status;
            e.midiData[1] = (char) note;
            e.midiData[2] = (char) velocity;
        }

        // Each pass: transport position, events, the timed plug-in calls, the record, transport
        // advance, discard of MIDI output, then a sleep to the block's real-time slot.
        void run()
        {
            using Clock = std::chrono::steady_clock;
            const auto began = Clock::now();
            auto& fx = plugin.effect();

            while (! stopRequested)
            {
                // The sample position is set before the block, so the plug-in sees where this
                // block starts.
                plugin.updateTransport ([this] (vsthost::Transport& t) { t.samplePosition = (double) position; });
                auto* events = makeEvents();

                const double startMs = vsthost::EditorWindow::clockMs();
                fx.dispatcher (&fx, effProcessEvents, 0, 0, events, 0.0f);
                fx.processReplacing (&fx, ins.data(), outs.data(), blockSize);
                const double endMs = vsthost::EditorWindow::clockMs();

                // With the record full, the block is only counted, so nothing is allocated in the
                // loop.
                if (records.size() < records.capacity())
                    records.push_back ({ startMs, endMs });
                else
                    ++overflow;

                position += blockSize;
                // The song position moves only while playing; a block of 512 at 44.1 kHz and 120
                // BPM adds 512 / 44100 × 2 ≈ 0.0232 quarters.
                plugin.updateTransport ([this] (vsthost::Transport& t) {
                    if (t.playing)
                        t.ppq += (double) blockSize / plugin.sampleRate * t.tempo / 60.0;
                });
                plugin.takeReceived(); // the plug-in's MIDI output is not wanted here

                // The next block when the audio so far would have played; at
                // once when late, as a driver catching up does.
                std::this_thread::sleep_until (began + std::chrono::duration_cast<Clock::duration> (std::chrono::duration<double> ((double) position / plugin.sampleRate)));
            }
        }

        vsthost::Plugin& plugin;
        const int blockSize;
        std::vector<float> left, right, silence;
        std::vector<std::vector<float>> extraOutputs;
        std::vector<float*> outs, ins;
        std::vector<unsigned char> eventStorage;
        std::vector<VstMidiEvent> midiEvents;
        std::array<int, notesPerBlock> held; // the note each part of the block holds, or -1
        // A fixed nonzero seed, so every run plays the same input.
        std::uint32_t randomState = 0x2545F491u;

        std::thread thread;
        std::atomic<bool> stopRequested { false };
        // Written only by the block thread; blocks() and unrecorded() are meant to be read after
        // stop().
        std::vector<Block> records;
        // Position counts samples since the start; overflow counts blocks left out of the full
        // record.
        long long overflow = 0, position = 0;
    };

    struct CycleOptions
    {
        int cycles = 50, openMs = 400;
        double tempo = 120.0;
        bool play = true;
    };

    // Nearest-rank percentile of sorted values: rank = ceil(p / 100 × n) clamped to 1..n, so for n
    // = 5 the median is the third value and for n = 200 the 99th percentile is the 198th; empty
    // gives 0.
    double percentile (const std::vector<double>& sorted, double p)
    {
        if (sorted.empty())
            return 0.0;
        const auto rank = (size_t) std::ceil (p / 100.0 * (double) sorted.size());
        return sorted[std::clamp<size_t> (rank, 1, sorted.size()) - 1];
    }

    // The durations of the calls, sorted for percentile().
    std::vector<double> sortedMs (const std::vector<vsthost::EditorWindow::Call>& calls)
    {
        std::vector<double> ms;
        for (const auto& c : calls)
            ms.push_back (c.ms());
        std::sort (ms.begin(), ms.end());
        return ms;
    }

    int editorCycles (const std::string& path, const CycleOptions& options)
    {
        auto plugin = loadForEditor (path, options.play, options.tempo);
        if (plugin == nullptr)
            return 1;

        // Room for every block of a run whose editor calls take several
        // seconds a cycle.
        const double blocksPerSecond = 44100.0 / 512.0;
        // With the defaults, (50 × 10.4 + 30) s × 86.13 blocks a second allows about 45994
        // records.
        const size_t capacity = (size_t) ((options.cycles * (options.openMs / 1000.0 + 10.0) + 30.0) * blocksPerSecond);
        TimedBlocks audio (*plugin, capacity);
        audio.start();

        // The plug-in plays for a while before the first opening.
        const auto pause = [] (int ms) { std::this_thread::sleep_for (std::chrono::milliseconds (ms)); };
        // Half a second of playing before the first opening.
        pause (500);

        vsthost::EditorWindow window (*plugin);
        std::vector<vsthost::EditorWindow::Call> getRects, opens, closes;
        std::fprintf (stderr, "vorlek-host: opening and closing the editor %d times...\n", options.cycles);
        std::string error;
        int status = 0;
        // The clock is read before the first open, so blocks during the first effEditGetRect are
        // included.
        const double firstMs = vsthost::EditorWindow::clockMs();
        for (int cycle = 0; cycle < options.cycles; ++cycle)
        {
            const bool opened = window.open (error);
            // The effEditGetRect timing is kept whenever it has an end time, even for an opening
            // that failed after it.
            if (window.lastGetRect().endMs > 0.0)
                getRects.push_back (window.lastGetRect());
            if (! opened)
            {
                std::fprintf (stderr, "vorlek-host: opening %d: %s\n", cycle + 1, error.c_str());
                status = 1;
                // The first failed opening ends the cycles with status 1; what was measured so far
                // is still reported.
                break;
            }
            opens.push_back (window.lastEditOpen());
            window.idleFor (options.openMs);
            window.close();
            closes.push_back (window.lastEditClose());
            pause (100); // the host with no editor, between openings
        }
        // The blocks keep running 200 ms after the last close, so blocks after it are measured
        // too.
        pause (200);
        audio.stop();

        // The blocks from the first effEditGetRect on.
        std::vector<TimedBlocks::Block> blocks;
        // A block counts if it ended at or after the first reading, so one straddling it is
        // included.
        for (const auto& b : audio.blocks())
            if (b.endMs >= firstMs)
                blocks.push_back (b);
        std::vector<double> times;
        for (const auto& b : blocks)
            times.push_back (b.ms());
        std::sort (times.begin(), times.end());

        // Each slow block counts once: for the call it overlapped most, or
        // for none.
        const double thresholds[] = { 1.0, 3.0, 512.0 / 44.1 };
        const char* thresholdNames[] = { "over 1 ms:", "over 3 ms:", "over 11.6 ms:" };
        const std::vector<vsthost::EditorWindow::Call>* calls[] = { &getRects, &opens, &closes };
        int slow[3][4] = {}; // threshold, then getRect, open, close, elsewhere
        for (const auto& b : blocks)
        {
            // A block starts as "elsewhere"; an overlap is positive only when the two intervals
            // meet, and on equal overlaps the earlier call kind keeps it.
            int during = 3;
            double most = 0.0;
            for (int k = 0; k < 3; ++k)
                for (const auto& c : *calls[k])
                {
                    const double overlap = std::min (b.endMs, c.endMs) - std::max (b.startMs, c.startMs);
                    if (overlap > most)
                    {
                        most = overlap;
                        during = k;
                    }
                }
            // The thresholds nest: a block over 11.6 ms is also counted over 3 ms and over 1 ms.
            for (int t = 0; t < 3; ++t)
                if (b.ms() > thresholds[t])
                    ++slow[t][during];
        }

        std::printf ("editor-cycles: %s\n", path.c_str());
        std::printf ("  setting:        %d openings of %d ms, transport %s at %.1f BPM 4/4, 44.1 kHz, blocks of 512, %d note-ons a block\n",
                     (int) opens.size(), options.openMs, options.play ? "playing" : "stopped", options.tempo, TimedBlocks::notesPerBlock);
        std::printf ("  blocks:         %d timed (effProcessEvents + processReplacing), from the first effEditGetRect on\n", (int) blocks.size());
        if (audio.unrecorded() > 0)
            std::printf ("                  (%lld more found the record full and are left out)\n", audio.unrecorded());
        // The median and 99th percentile are nearest-rank values of the sorted times; the worst is
        // the last.
        std::printf ("  block time:     median %.3f ms, 99th percentile %.3f ms, worst %.3f ms\n",
                     percentile (times, 50.0), percentile (times, 99.0), times.empty() ? 0.0 : times.back());
        for (int t = 0; t < 3; ++t)
        {
            // Each slow block falls in exactly one of the four columns, so these add up to the
            // threshold's count.
            const int total = slow[t][0] + slow[t][1] + slow[t][2] + slow[t][3];
            std::printf ("  %-15s %d %s (during effEditGetRect %d, effEditOpen %d, effEditClose %d, elsewhere %d)\n", thresholdNames[t],
                         total, total == 1 ? "block" : "blocks", slow[t][0], slow[t][1], slow[t][2], slow[t][3]);
        }
        const char* names[] = { "effEditGetRect:", "effEditOpen:", "effEditClose:" };
        for (int k = 0; k < 3; ++k)
        {
            // Percentiles and the slowest value come from each kind's sorted call times.
            const auto ms = sortedMs (*calls[k]);
            std::printf ("  %-15s median %.1f ms, slowest %.1f ms (%d calls)\n", names[k], percentile (ms, 50.0),
                         ms.empty() ? 0.0 : ms.back(), (int) ms.size());
        }
        reportWindowSystemErrors();
        return status;
    }
} // namespace

// The command and plug-in path are required; "info" takes nothing else, and any extra argument to
// it ends in the usage text.
int main (int argc, char* argv[])
{
    if (argc < 3)
        return usage();

    const std::string command = argv[1];
    const std::string plugin = argv[2];

    if (command == "info" && argc == 3)
        return info (plugin);

    if (command == "editor")
    {
        EditorOptions options;
        for (int i = 3; i < argc; ++i)
        {
            const std::string arg = argv[i];
            // An option that needs a value but comes last falls through to usage.
            const bool hasValue = i + 1 < argc;
            if (arg == "--screenshot" && hasValue)
                options.screenshot = juce::File::getCurrentWorkingDirectory().getChildFile (argv[++i]);
            else if (arg == "--seconds" && hasValue)
                options.seconds = std::atof (argv[++i]);
            else if (arg == "--tempo" && hasValue)
                options.tempo = std::atof (argv[++i]);
            else if (arg == "--play")
                options.play = true;
            else
                return usage();
        }
        // The ranges are tested in negated form so a NaN from atof fails them; text that is not a
        // number reads as 0, which is accepted for seconds but not for tempo.
        if (! (options.seconds >= 0.0 && options.seconds <= 3600.0) || ! (options.tempo >= 30.0 && options.tempo <= 300.0))
        {
            std::fputs ("vorlek-host: seconds 0..3600 and tempo 30..300, please\n", stderr);
            return 2;
        }
        return editor (plugin, options);
    }

    if (command == "editor-cycles")
    {
        CycleOptions options;
        for (int i = 3; i < argc; ++i)
        {
            const std::string arg = argv[i];
            const bool hasValue = i + 1 < argc;
            if (arg == "--cycles" && hasValue)
                options.cycles = std::atoi (argv[++i]);
            else if (arg == "--open-ms" && hasValue)
                options.openMs = std::atoi (argv[++i]);
            else if (arg == "--tempo" && hasValue)
                options.tempo = std::atof (argv[++i]);
            else if (arg == "--stopped")
                options.play = false;
            else
                return usage();
        }
        // atoi reads text that is not a number as 0, which --cycles rejects but --open-ms accepts.
        if (options.cycles < 1 || options.cycles > 10000 || options.openMs < 0 || options.openMs > 60000
            || ! (options.tempo >= 30.0 && options.tempo <= 300.0))
        {
            std::fputs ("vorlek-host: cycles 1..10000, open-ms 0..60000 and tempo 30..300, please\n", stderr);
            return 2;
        }
        return editorCycles (plugin, options);
    }

    // Anything but the four commands gives the usage text.
    if (command != "render")
        return usage();

    RenderOptions options;
    for (int i = 3; i < argc; ++i)
    {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        // "-" writes no such file.
        const auto cwdFile = [] (const char* p) { return std::string (p) == "-" ? juce::File() : juce::File::getCurrentWorkingDirectory().getChildFile (p); };

        if (arg == "--midi" && hasValue)
            options.midiFile = cwdFile (argv[++i]);
        else if (arg == "--out" && hasValue)
            options.outWav = cwdFile (argv[++i]);
        else if (arg == "--midi-out" && hasValue)
            options.outMidi = cwdFile (argv[++i]);
        else if (arg == "--tempo" && hasValue)
            options.tempo = std::atof (argv[++i]);
        else if (arg == "--rate" && hasValue)
            options.rate = std::atof (argv[++i]);
        else if (arg == "--block" && hasValue)
            options.block = std::atoi (argv[++i]);
        else if (arg == "--midi-output")
            options.midiOutput = true;
        else if (arg == "--no-auto-kick")
            options.autoKick = false;
        else if (arg == "--no-auto-snare")
            options.autoSnare = false;
        else
            return usage();
    }

    // The same negated range tests; a block count of 0 from bad text is rejected.
    if (! (options.tempo >= 30.0 && options.tempo <= 300.0) || ! (options.rate >= 8000.0 && options.rate <= 384000.0) || options.block < 1 || options.block > 8192)
    {
        std::fputs ("vorlek-host: tempo 30..300, rate 8000..384000 and block 1..8192, please\n", stderr);
        return 2;
    }

    return render (plugin, options);
}
