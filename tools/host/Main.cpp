// vorlek-host: loads a VST 2 plug-in through the project's own host and
// reports what it says about itself.

#include "VstHost.h"

#include <juce_core/juce_core.h>

#include <aeffectx.h>

#include <cstdio>
#include <string>

namespace
{
    int usage()
    {
        std::puts ("usage: vorlek-host info PLUGIN");
        return 2;
    }

    std::string fourCharacters (int id)
    {
        std::string s;
        for (int shift = 24; shift >= 0; shift -= 8)
            s += (char) ((id >> shift) & 0xFF);
        return s;
    }

    int info (const std::string& path)
    {
        std::string error;
        auto plugin = vsthost::Plugin::load (path, error);
        if (plugin == nullptr)
        {
            std::fprintf (stderr, "vorlek-host: %s\n", error.c_str());
            return 1;
        }

        plugin->open();
        auto& fx = plugin->effect();
        std::printf ("plug-in:    %s\n", path.c_str());
        std::printf ("name:       %s\n", plugin->getString (effGetEffectName).c_str());
        std::printf ("vendor:     %s\n", plugin->getString (effGetVendorString).c_str());
        std::printf ("product:    %s\n", plugin->getString (effGetProductString).c_str());
        std::printf ("unique ID:  '%s' (0x%08X)\n", fourCharacters (fx.uniqueID).c_str(), (unsigned) fx.uniqueID);
        std::printf ("version:    0x%X (vendor version 0x%X)\n", (unsigned) fx.version, (unsigned) plugin->dispatch (effGetVendorVersion));
        std::printf ("category:   %s\n", plugin->dispatch (effGetPlugCategory) == kPlugCategSynth ? "synth" : "other");
        std::printf ("flags:      0x%X%s%s%s%s\n", (unsigned) fx.flags,
                     (fx.flags & effFlagsIsSynth) ? " synth" : "",
                     (fx.flags & effFlagsHasEditor) ? " editor" : "",
                     (fx.flags & effFlagsCanReplacing) ? " replacing" : "",
                     (fx.flags & effFlagsProgramChunks) ? " chunks" : "");
        std::printf ("audio:      %d in, %d out; %d program(s), %d parameter(s)\n", fx.numInputs, fx.numOutputs, fx.numPrograms, fx.numParams);
        std::printf ("MIDI:       receive %d, send %d, time info %d\n",
                     (int) plugin->canDo ("receiveVstMidiEvent"), (int) plugin->canDo ("sendVstMidiEvent"), (int) plugin->canDo ("receiveVstTimeInfo"));
        return 0;
    }
} // namespace

int main (int argc, char* argv[])
{
    if (argc < 2)
        return usage();

    const std::string command = argv[1];
    if (command == "info" && argc == 3)
        return info (argv[2]);

    return usage();
}
