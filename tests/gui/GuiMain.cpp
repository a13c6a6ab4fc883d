#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include "common/WindowManagerAtoms.h"

#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>

// One JUCE GUI session (message manager, desktop, X connection) for the whole run; the tests
// run on the message thread.
int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);

    const char* display = std::getenv ("DISPLAY");
    if (display == nullptr || *display == 0)
    {
        std::puts ("SKIPPED: no X display (run the tests through run-with-xvfb.sh)");
        return 77;
    }
    const WindowManagerAtoms atoms (display);
    if (! atoms.created())
    {
        std::printf ("cannot open the X display %s\n", display);
        return 1;
    }

    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
