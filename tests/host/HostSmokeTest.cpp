/*
 * Loads the built VST3 bundle at 48 kHz with 512-sample blocks and checks the plug-in's reported
 * name.
 */
#include "HostTestSupport.h"

#include <gtest/gtest.h>

TEST (HostSmoke, BundleLoads)
{
    juce::String error;
    auto plugin = qrvhost::loadPlugin (qrvhosttest::vst3Bundle(), 48000.0, 512, error);
    ASSERT_NE (plugin, nullptr) << error;
    EXPECT_EQ (plugin->getName(), "QRV-HMX07");
}
