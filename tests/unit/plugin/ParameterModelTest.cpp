/*
 * Checks that the shared parameterTable agrees with everything built from it: the host tree held
 * by ParameterTreeOwner, the ParameterText formatting and parsing used by the renderer and by
 * presets, and the snapshot the engine reads. valuesToTry picks the values each check runs over:
 * every index of a choice, both states of a toggle, and for ranged parameters the minimum, the
 * default, the maximum and a point 37% of the way up. In the typed-text cases, NaN marks a
 * refusal, and each refusal must come with an error that names the parameter's id.
 */
#include "plugin/ParameterLayout.h"
#include "plugin/ParameterSnapshot.h"
#include "plugin/ParameterText.h"
#include "plugin/ParameterTreeOwner.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using Kind = ParameterInfo::Kind;

std::vector<float> valuesToTry (const ParameterInfo& info)
{
    if (info.kind == Kind::choice)
    {
        std::vector<float> all;
        for (size_t i = 0; i < info.choices.size(); ++i)
            all.push_back ((float) i);
        return all;
    }
    if (info.kind == Kind::toggle)
        return { 0.0f, 1.0f };
    // For drive's range of 1 to 10 this gives 1, 2, 10 and 1 + 0.37 * 9 = 4.33.
    return { info.minimum, info.defaultValue, info.maximum, info.minimum + 0.37f * (info.maximum - info.minimum) };
}
} // namespace

// Each view of the table the host sees (the layout) and the one the renderer and presets use
// (ParameterText) agree on where a value sits: a preset or --set value reaches the plug-in as
// the same host position the plug-in itself would give it.
TEST (ParameterModel, TextPositionsEqualTheHostLayoutsForEveryParameter)
{
    // Builds only the parameter tree, without a processor around it.
    ParameterTreeOwner owner;
    for (const auto& info : parameterTable)
    {
        const auto id = ParameterText::idOf (info);
        auto* parameter = owner.apvts.getParameter (id);
        ASSERT_NE (parameter, nullptr) << id;
        EXPECT_EQ (parameter->getName (64), ParameterText::nameOf (info)) << id;
        // The default host position, denormalised, must give back the table's default. The range
        // ends are then compared exactly against lowest() and highest().
        EXPECT_FLOAT_EQ (parameter->convertFrom0to1 (parameter->getDefaultValue()), info.defaultValue) << id;
        EXPECT_EQ (parameter->getNormalisableRange().start, info.lowest()) << id;
        EXPECT_EQ (parameter->getNormalisableRange().end, info.highest()) << id;

        // For each value tried, the host position ParameterText computes must equal the position
        // the host tree computes.
        for (float value : valuesToTry (info))
            EXPECT_FLOAT_EQ (ParameterText::toNormalised (info, value), parameter->convertTo0to1 (value))
                << id << " at " << value;
    }
}

// What the renderer prints as a value, it takes back as the same value.
TEST (ParameterModel, FormattedValuesParseBackToThemselves)
{
    for (const auto& info : parameterTable)
        for (float value : valuesToTry (info))
        {
            juce::String error;
            const auto text = ParameterText::format (info, value);
            const auto parsed = ParameterText::parse (info, text, error);
            ASSERT_TRUE (parsed.has_value()) << info.id << " \"" << text << "\": " << error;
            // The tolerance grows with size: at 500 Hz it is 1e-4 * 501 ≈ 0.05.
            EXPECT_NEAR (*parsed, value, 1.0e-4f * (1.0f + std::abs (value))) << info.id << " \"" << text << "\"";
        }
}

// Typed values in own units, with units, in percent, by name; and what is refused.
TEST (ParameterModel, TypedValuesInOwnUnits)
{
    struct Case
    {
        const char* id;
        const char* text;
        float expected; // NaN: refused
    };
    // NaN marks a refusal and is tested with isnan, because NaN never compares equal to itself.
    const float refused = std::nanf ("");
    // These cases must be refused: "10.5" lies above drive's top, "39.9" lies below low_freq's
    // bottom, and "1e400" overflows a float. Mode takes names in any case, but neither an unknown
    // name nor an index number. Toggles take words such as "off" and "YES", but not "2".
    const Case cases[] = {
        { "drive", "5", 5.0f },         { "drive", "5x", 5.0f },       { "drive", "10.5", refused },
        { "drive", "nan", refused },    { "drive", "", refused },      { "output", "-2dB", -2.0f },
        { "output", "-2 db", -2.0f },   { "low_freq", "80Hz", 80.0f }, { "low_freq", "39.9", refused },
        { "mix", "40%", 0.4f },         { "mix", "0.4", 0.4f },        { "mix", "1e400", refused },
        { "mode", "grit", 1.0f },       { "mode", "LOUD", refused },   { "mode", "1", refused },
        { "oversampling", "8x", 3.0f }, { "auto_gain", "off", 0.0f },  { "auto_gain", "YES", 1.0f },
        { "bypass", "2", refused },
    };
    for (const auto& c : cases)
    {
        // Looks the case's parameter up by id, and a null result fails the test at once.
        const auto* info = findParameterInfo (c.id);
        ASSERT_NE (info, nullptr) << c.id;
        juce::String error;
        const auto value = ParameterText::parse (*info, c.text, error);
        if (std::isnan (c.expected))
        {
            EXPECT_FALSE (value.has_value()) << c.id << " \"" << c.text << "\"";
            EXPECT_TRUE (error.contains (c.id)) << error;
        }
        else
        {
            ASSERT_TRUE (value.has_value()) << c.id << " \"" << c.text << "\": " << error;
            EXPECT_FLOAT_EQ (*value, c.expected) << c.id << " \"" << c.text << "\"";
        }
    }
}

// Each parameter lands in its own field of the engine's settings, in the engine's units.
TEST (ParameterModel, SnapshotTakesEachParameterIntoItsOwnField)
{
    // Starts from the defaults and gives every parameter a value that differs from its default, so
    // a value routed to the wrong field shows up.
    auto values = defaultParameterValues();
    values[(size_t) Param::drive] = 3.0f;
    values[(size_t) Param::mix] = 0.25f;
    values[(size_t) Param::lowCut] = 61.0f;
    values[(size_t) Param::highCut] = 333.0f;
    values[(size_t) Param::mode] = 2.0f;
    values[(size_t) Param::output] = -6.0f;
    values[(size_t) Param::tone] = 4.5f;
    values[(size_t) Param::presence] = -7.0f;
    values[(size_t) Param::oversampling] = 1.0f;
    values[(size_t) Param::autoGain] = 0.0f;
    values[(size_t) Param::bypass] = 1.0f;

    const auto s = snapshotOf (values);
    EXPECT_EQ (s.drive, 3.0f);
    EXPECT_EQ (s.mix, 0.25f);
    EXPECT_EQ (s.lowCut, 61.0f);
    EXPECT_EQ (s.highCut, 333.0f);
    // Mode and oversampling become integers, and the toggles become bools.
    EXPECT_EQ (s.mode, 2);
    // Output arrives in dB and is stored as linear gain: -6 dB gives 10^(-0.3) ≈ 0.501.
    EXPECT_NEAR (s.outputGain, std::pow (10.0f, -6.0f / 20.0f), 1.0e-6f);
    EXPECT_EQ (s.tone, 4.5f);
    EXPECT_EQ (s.presence, -7.0f);
    EXPECT_EQ (s.oversamplingIndex, 1);
    EXPECT_FALSE (s.autoGain);
    EXPECT_TRUE (s.bypass);

    const auto d = defaultSnapshot();
    EXPECT_EQ (d.drive, 2.0f);
    // The default output of 0 dB gives a gain of exactly 1.
    EXPECT_EQ (d.outputGain, 1.0f);
    EXPECT_EQ (d.oversamplingIndex, 2);
    EXPECT_TRUE (d.autoGain);
    EXPECT_FALSE (d.bypass);
}
