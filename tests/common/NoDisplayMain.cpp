// gtest's main for the in-process programs that reach JUCE's windows: the
// program runs without a display (NoDisplay.h).

#include "NoDisplay.h"

#include <gtest/gtest.h>

int main (int argc, char** argv)
{
    testsupport::hideDisplay();
    testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
