#pragma once

// The in-process test programs that reach JUCE's windows run without an X
// display, whatever display the caller has. JUCE opens the display that
// DISPLAY names (":0.0" when DISPLAY is empty or unset), so tests that build
// editors would otherwise depend on it: with a display their windows really
// open, and on a display without a window manager JUCE's window requests
// fail and Xlib's default error handler ends the program. A DISPLAY that
// names no display makes JUCE find none, as on a machine without X.

#include <cstdlib>
#include <cstring>

namespace testsupport
{
    // Not a display name (there is no colon in it): opening it fails at once.
    constexpr const char* noDisplay = "none";

    // First thing in main, before JUCE starts.
    inline void hideDisplay()
    {
#if ! defined(_WIN32)
        setenv ("DISPLAY", noDisplay, 1);
#endif
    }

    inline bool isDisplayHidden()
    {
        const char* name = std::getenv ("DISPLAY");
        return name != nullptr && std::strcmp (name, noDisplay) == 0;
    }
} // namespace testsupport
