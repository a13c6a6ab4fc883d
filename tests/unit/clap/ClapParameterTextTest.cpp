/*
 * Tests the CLAP conversion between parameter values and text. fromText reads typed text in each
 * parameter's own units and returns nothing for text it refuses. toText shows values with their
 * units, choice names or on and off. Mix's reading is checked against ParameterText::readClamped,
 * and every text toText produces must read back to its value.
 */
#include "clap/ClapParameterText.h"
#include "plugin/ParameterLayout.h"
#include "plugin/ParameterText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>

namespace
{
// Dereferences findParameterInfo's result, so every id passed in must be in parameterTable.
const ParameterInfo& info (const char* id) { return *findParameterInfo (id); }
} // namespace

// What people type in a CLAP host's value field, in each parameter's own units.
TEST (ClapParameterText, ReadsTypedValuesInOwnUnitsAndRefusesTheRest)
{
    struct Case
    {
        const char* id;
        const char* text;
        std::optional<double> value;
    };
    // Mix reads numbers up to 1 as a fraction and larger ones as a percent, so "1" and "100" both
    // give 1.0. Values outside a range, such as drive 11 or output 7, are refused rather than
    // clamped. Choices match their names in any case but not their index.
    const Case cases[]{
        { "mix", "50", 0.5 },
        { "mix", "50%", 0.5 },
        { "mix", " 12.5 % ", 0.125 },
        { "mix", "0.5", 0.5 },
        { "mix", "1", 1.0 },
        { "mix", "100", 1.0 },
        { "mix", "0", 0.0 },
        { "mix", "150", std::nullopt },
        { "mix", "-5", std::nullopt },
        { "mix", "abc", std::nullopt },
        { "mix", "nan", std::nullopt },
        { "mix", "", std::nullopt },
        { "drive", "2.5", 2.5 },
        { "drive", "2.5 x", 2.5 },
        { "drive", "11", std::nullopt },
        { "low_freq", "80 Hz", 80.0 },
        { "low_freq", "80hz", 80.0 },
        { "low_freq", "30", std::nullopt },
        { "output", "-3 dB", -3.0 },
        { "output", "+6", 6.0 },
        { "output", "7", std::nullopt },
        { "mode", "grit", 1.0 },
        { "mode", "CRUSH", 2.0 },
        { "mode", "1", std::nullopt },
        { "oversampling", "8X", 3.0 },
        { "oversampling", "16X", std::nullopt },
        { "auto_gain", "off", 0.0 },
        { "bypass", "on", 1.0 },
        { "bypass", "maybe", std::nullopt },
    };
    for (const auto& c : cases)
    {
        const auto value = ClapParameterText::fromText (info (c.id), c.text);
        // Acceptance is asserted first, so values are compared only when both sides hold one.
        ASSERT_EQ (value.has_value(), c.value.has_value()) << c.id << " \"" << c.text << "\"";
        if (value)
        {
            EXPECT_NEAR (*value, *c.value, 1.0e-6) << c.id << " \"" << c.text << "\"";
        }
    }
}

// Mix takes typed text as the VST3's field does (ParameterText::readClamped, which the host
// layout's text function calls): wherever the CLAP reads a value at all, it reads the VST3's.
TEST (ClapParameterText, MixReadsTypedTextAsTheVst3)
{
    // The list includes 1.5 and 2, between the fraction and percent readings, where only agreement
    // with readClamped is required.
    for (const char* text : { "0", "0.25", "0.5", "1", "1.5", "2", "33", "50", "99.5", "100", "40%", "0.5%", "100%" })
    {
        const auto value = ClapParameterText::fromText (info ("mix"), text);
        ASSERT_TRUE (value.has_value()) << text;
        EXPECT_FLOAT_EQ ((float) *value, *ParameterText::readClamped (info ("mix"), text)) << text;
    }
}

// Every text the plug-in shows reads back as the value it shows, to the text's precision.
TEST (ClapParameterText, ShownTextsReadBackToTheirValue)
{
    for (const auto& p : parameterTable)
    {
        // Continuous parameters are tried at 41 evenly spaced points. Other kinds use highest() as
        // the step count, e.g. oversampling with highest 3 is tried at 0, 1, 2 and 3.
        const int steps = p.kind == ParameterInfo::Kind::continuous ? 40 : (int) p.highest();
        for (int k = 0; k <= steps; ++k)
        {
            // std::max stops a highest() of 0 from dividing by zero; only the lowest value is then
            // tried.
            const double value = p.lowest() + double (p.highest() - p.lowest()) * k / std::max (1, steps);
            const auto text = ClapParameterText::toText (p, value);
            const auto back = ClapParameterText::fromText (p, text);
            ASSERT_TRUE (back.has_value()) << p.id << " " << value << " shown as \"" << text << "\"";
            // Percent texts may round by 0.005 of the value and other continuous texts by 0.00005,
            // while choices and switches must read back exactly. The extra 1e-6 absorbs
            // floating-point error.
            const double precision = p.percent ? 0.005 : p.kind == ParameterInfo::Kind::continuous ? 0.00005 : 0.0;
            EXPECT_NEAR (*back, value, precision + 1.0e-6) << p.id << " shown as \"" << text << "\"";
        }
    }
}

// One case for each kind of text: a percent, a frequency in Hz, a multiplier with "x", a choice
// name in capitals, an oversampling factor and a switch.
TEST (ClapParameterText, ShowsUnitsChoicesAndSwitches)
{
    EXPECT_EQ (ClapParameterText::toText (info ("mix"), 0.5), "50%");
    EXPECT_EQ (ClapParameterText::toText (info ("low_freq"), 80.0), "80 Hz");
    EXPECT_EQ (ClapParameterText::toText (info ("drive"), 2.25), "2.25 x");
    EXPECT_EQ (ClapParameterText::toText (info ("mode"), 2.0), "CRUSH");
    EXPECT_EQ (ClapParameterText::toText (info ("oversampling"), 0.0), "1X");
    EXPECT_EQ (ClapParameterText::toText (info ("bypass"), 1.0), "on");
}
