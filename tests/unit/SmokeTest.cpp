/*
 * Checks that the processor can be built and reports its name.
 */
#include "plugin/PluginProcessor.h"

#include <gtest/gtest.h>

TEST (Smoke, ProcessorConstructs)
{
    juce::ScopedJuceInitialiser_GUI juce;
    QRVHmx07AudioProcessor p;
    EXPECT_EQ (p.getName(), "QRV-HMX07");
}
