#include <gtest/gtest.h>

#include <juce_events/juce_events.h>

namespace qrvhosttest
{
void installXErrorHandler(); // HostXErrors.cpp
}

// The VST3 hosting code needs JUCE's message manager; the tests run on the message thread.
int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);
    qrvhosttest::installXErrorHandler();
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
