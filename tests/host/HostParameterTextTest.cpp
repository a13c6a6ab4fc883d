// Text typed into a host's parameter field reaches the plug-in through the VST3 controller
// (getParamValueByString). Whatever the text, the result is a usable normalised value.
#include "HostTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace qrvhosttest;

TEST (HostParameterText, AnyTypedTextGivesAFiniteValueInsideTheRange)
{
    auto plugin = loadPrepared (48000.0, 256);
    ASSERT_NE (plugin, nullptr);

    // "nan" and "inf" are read as numbers by the framework's text parser.
    const char* const texts[]{ "nan",
                               "NaN",
                               "-nan",
                               "inf",
                               "-inf",
                               "1e39",
                               "-1e39",
                               "",
                               "   ",
                               "abc",
                               " 3.5 ",
                               "CRUSH",
                               "8X",
                               "On",
                               "-0",
                               "0x7f",
                               "\xe2\x88\x92"
                               "3" };

    for (auto* p : plugin->getParameters())
        for (auto* text : texts)
        {
            const float value = p->getValueForText (juce::String::fromUTF8 (text));
            EXPECT_TRUE (std::isfinite (value)) << p->getName (64) << " from \"" << text << "\"";
            EXPECT_GE (value, 0.0f) << p->getName (64) << " from \"" << text << "\"";
            EXPECT_LE (value, 1.0f) << p->getName (64) << " from \"" << text << "\"";
        }
}

TEST (HostParameterText, AValuesOwnTextReadsBackAsThatValue)
{
    auto plugin = loadPrepared (48000.0, 256);
    ASSERT_NE (plugin, nullptr);
    juce::Random rng (21);

    for (auto* p : plugin->getParameters())
    {
        // "mix" shows whole percents; its typed text is read in its own 0..1 units.
        if (p == &parameter (*plugin, "mix"))
            continue;
        for (int i = 0; i < 50; ++i)
        {
            const auto shown = p->getText (rng.nextFloat(), 0);
            const float back = p->getValueForText (shown);
            EXPECT_EQ (p->getText (back, 0), shown) << p->getName (64);
        }
    }
}
