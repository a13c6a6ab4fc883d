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
        // "mix" shows whole percents without the unit; "1" alone would read as a fraction.
        const juce::String unit = p == &parameter (*plugin, "mix") ? "%" : "";
        for (int i = 0; i < 50; ++i)
        {
            const auto shown = p->getText (rng.nextFloat(), 1024);
            const float back = p->getValueForText (shown + unit);
            EXPECT_EQ (p->getText (back, 1024), shown) << p->getName (64);
        }
    }
}

TEST (HostParameterText, MixIsTypedInPercentOrAsAFraction)
{
    auto plugin = loadPrepared (48000.0, 256);
    ASSERT_NE (plugin, nullptr);
    auto& mix = parameter (*plugin, "mix");

    // Mix runs 0..1, so the normalised value is the mix itself. A number of at most 1 without "%"
    // is a fraction, anything else a percentage.
    const std::pair<const char*, float> cases[]{ { "50", 0.5f },  { "50%", 0.5f }, { "50 %", 0.5f }, { "0.5", 0.5f },
                                                 { "75", 0.75f }, { "1", 1.0f },   { "1%", 0.01f },  { "100", 1.0f },
                                                 { "0", 0.0f },   { "250", 1.0f }, { "-20", 0.0f } };
    for (const auto& [text, expected] : cases)
    {
        const float value = mix.getValueForText (text);
        EXPECT_NEAR (value, expected, 1e-6f) << "\"" << text << "\"";

        // The value the host then sets is the one in effect and shown.
        mix.setValueNotifyingHost (value);
        EXPECT_EQ (mix.getText (mix.getValue(), 1024), juce::String (juce::roundToInt (expected * 100.0f)))
            << "\"" << text << "\"";
    }
}
