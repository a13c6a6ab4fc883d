/*
 * Checks the parameter list a host sees on the processor: its order, ids, names, units and version
 * hints, the defaults in each parameter's own units, the skewed ranges, clamping and snapping, and
 * the text shown for values and read back from them. A fixture gives each test a fresh processor
 * and three helpers that reach parameters through its apvts. param looks a parameter up, raw reads
 * the plain value the audio thread reads, and setValue takes a value in own units and normalises
 * it before setting it. Mix text is checked both through mixValueToText directly and through the
 * parameter, so both paths must give the same text.
 */
#include "plugin/ParameterLayout.h"
#include "plugin/PluginProcessor.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
struct ProcessorFixture : ::testing::Test
{
    juce::ScopedJuceInitialiser_GUI juceInit;
    QRVHmx07AudioProcessor processor;

    // The lookup result is dereferenced directly, so every id passed here must exist in the
    // layout.
    juce::RangedAudioParameter& param (const char* id) { return *processor.apvts.getParameter (id); }
    float raw (const char* id) { return processor.apvts.getRawParameterValue (id)->load(); }
    // Own units go through convertTo0to1 before setValueNotifyingHost, so the range clamps
    // out-of-range values. For example, 9 dB on output lands at the 6 dB top.
    void setValue (const char* id, float v) { param (id).setValueNotifyingHost (param (id).convertTo0to1 (v)); }
};
} // namespace

using ParameterLayoutTest = ProcessorFixture;

TEST_F (ParameterLayoutTest, HostOrderNamesAndLabels)
{
    struct Row
    {
        const char* id;
        const char* name;
        const char* label;
    };
    // Rows are in host order: row i must describe getParameters()[i], and the last row, bypass,
    // must also be the processor's bypass parameter.
    const Row rows[] = { { "drive", "Drive", "x" },
                         { "mix", "Mix", "%" },
                         { "low_freq", "Low Cut", "Hz" },
                         { "high_freq", "High Cut", "Hz" },
                         { "mode", "Mode", "" },
                         { "output", "Output", "dB" },
                         { "tone", "Tone", "dB" },
                         { "presence", "Presence", "dB" },
                         { "oversampling", "Oversampling", "" },
                         { "auto_gain", "Auto Gain", "" },
                         { "bypass", "Bypass", "" } };

    const auto& params = processor.getParameters();
    ASSERT_EQ (params.size(), 11);
    for (int i = 0; i < 11; ++i)
    {
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (params[i]);
        ASSERT_NE (p, nullptr);
        EXPECT_EQ (p->getParameterID(), rows[i].id);
        EXPECT_EQ (p->getName (100), rows[i].name);
        EXPECT_EQ (p->getLabel(), rows[i].label);
        EXPECT_TRUE (p->isAutomatable());
        EXPECT_FALSE (p->isMetaParameter());
        // Every parameter carries version hint 1, is automatable and is not a meta parameter.
        EXPECT_EQ (p->getVersionHint(), 1);
    }
    EXPECT_EQ (processor.getBypassParameter(), params[10]);
}

TEST_F (ParameterLayoutTest, DefaultsInOwnUnits)
{
    const std::pair<const char*, float> defaults[] = {
        { "drive", 2.0f },        { "mix", 0.5f },       { "low_freq", 80.0f }, { "high_freq", 250.0f },
        { "mode", 0.0f },         { "output", 0.0f },    { "tone", 0.0f },      { "presence", 0.0f },
        { "oversampling", 2.0f }, { "auto_gain", 1.0f }, { "bypass", 0.0f }
    };
    // Defaults are compared with exact equality, not with a tolerance.
    for (auto [id, value] : defaults)
        EXPECT_EQ (raw (id), value) << id; // exactly: the audio thread reads these

    // Choices show their names: oversampling's default index 2 reads as "4X", and mode's index 0
    // reads as "WARM".
    EXPECT_EQ (param ("oversampling").getCurrentValueAsText(), "4X");
    EXPECT_EQ (param ("mode").getCurrentValueAsText(), "WARM");
}

TEST_F (ParameterLayoutTest, SkewedRangesFollowPowerLaw)
{
    // p = ((v - min) / (max - min))^skew, computed by hand.
    EXPECT_NEAR (param ("drive").convertFrom0to1 (0.5f), 1.0f + 9.0f * std::pow (0.5f, 1.0f / 0.4f), 1e-4f); // ~2.591
    // low_freq spans 40 to 150 Hz with skew 0.5, so the midpoint gives 40 + 110 * 0.5^2 = 67.5.
    // high_freq spans 150 to 500 Hz, so its midpoint gives 150 + 350 * 0.25 = 237.5.
    EXPECT_NEAR (param ("low_freq").convertFrom0to1 (0.5f), 67.5f, 0.01f);
    EXPECT_NEAR (param ("high_freq").convertFrom0to1 (0.5f), 237.5f, 0.01f);
    // Going the other way, drive's default of 2 on its 1 to 10 range gives ((2 - 1) / 9)^0.4 ≈
    // 0.415.
    EXPECT_NEAR (param ("drive").convertTo0to1 (2.0f), std::pow (1.0f / 9.0f, 0.4f), 1e-4f); // ~0.415
    EXPECT_NEAR (param ("low_freq").convertTo0to1 (80.0f), std::pow (40.0f / 110.0f, 0.5f), 1e-4f);
    EXPECT_NEAR (param ("high_freq").convertTo0to1 (250.0f), std::pow (100.0f / 350.0f, 0.5f), 1e-4f);
}

TEST_F (ParameterLayoutTest, ValuesAreClampedAndSnapped)
{
    // A drive of 0.5 lies below its minimum and clamps to 1, and an output of 9 clamps to 6. A
    // low_freq of 80.004 snaps back to 80 on the range's step.
    setValue ("drive", 0.5f);
    EXPECT_FLOAT_EQ (raw ("drive"), 1.0f);
    setValue ("output", 9.0f);
    EXPECT_FLOAT_EQ (raw ("output"), 6.0f);
    setValue ("low_freq", 80.004f);
    EXPECT_NEAR (raw ("low_freq"), 80.0f, 1e-4f);
}

TEST_F (ParameterLayoutTest, MixShowsWholePercentHalvesToEven)
{
    // Mix percent is rounded half to even: 0.125 gives 12.5 and shows as "12", 0.135 gives 13.5
    // and shows as "14", 0.025 gives "2" and 0.015 gives "2".
    const std::pair<float, const char*> cases[] = { { 0.5f, "50" },  { 1.0f, "100" }, { 0.125f, "12" },
                                                    { 0.025f, "2" }, { 0.015f, "2" }, { 0.135f, "14" },
                                                    { 0.0f, "0" } };
    for (auto [value, text] : cases)
        EXPECT_EQ (mixValueToText (value, 1024), text) << value;

    // The host sees the same text through the parameter.
    EXPECT_EQ (param ("mix").getText (0.5f, 1024), "50");
    EXPECT_EQ (param ("mix").getText (0.125f, 1024), "12");
}

TEST_F (ParameterLayoutTest, MixReadsTypedPercentsAndFractions)
{
    // A bare number of 1 or less reads as a fraction, and anything above 1 reads as a percent ("2"
    // gives 0.02, "1.5" gives 0.015). A "%" sign forces a percent ("1%" gives 0.01). Out-of-range
    // values clamp ("150" gives 1, "-5" gives 0), and text that does not parse gives 0.
    const std::pair<const char*, float> cases[] = {
        { "50", 0.5f },      { "50%", 0.5f }, { " 50 % ", 0.5f }, { "0.5", 0.5f }, { "100", 1.0f }, { "100%", 1.0f },
        { "1", 1.0f },       { "1%", 0.01f }, { "0", 0.0f },      { "0%", 0.0f },  { "2", 0.02f },  { "1.5", 0.015f },
        { "12.5%", 0.125f }, { "150", 1.0f }, { "-5", 0.0f },     { "abc", 0.0f }, { "%", 0.0f },   { "nan%", 0.0f },
    };
    // getValueForText returns a 0..1 host position, and convertFrom0to1 turns it back into the mix
    // fraction that the cases list.
    auto& mix = param ("mix");
    for (auto [text, expected] : cases)
        EXPECT_NEAR (mix.convertFrom0to1 (mix.getValueForText (text)), expected, 1e-6f) << text;

    // A shown value typed back with its unit gives that value again.
    for (float v : { 0.0f, 0.01f, 0.12f, 0.5f, 0.99f, 1.0f })
        EXPECT_EQ (mix.getText (mix.getValueForText (mix.getText (v, 0) + "%"), 0), mix.getText (v, 0)) << v;
}

TEST_F (ParameterLayoutTest, OtherFloatsShowStepDecimals)
{
    // Decimals follow each range's step: four for drive, two for low_freq and output. With a
    // length limit of 2, "0.00" is cut to "0.".
    EXPECT_EQ (param ("drive").getText (param ("drive").convertTo0to1 (2.0f), 1024), "2.0000");
    EXPECT_EQ (param ("low_freq").getText (param ("low_freq").convertTo0to1 (80.0f), 1024), "80.00");
    EXPECT_EQ (param ("output").getText (param ("output").convertTo0to1 (0.0f), 1024), "0.00");
    EXPECT_EQ (param ("output").getText (param ("output").convertTo0to1 (0.0f), 2), "0.");
    // Toggle parameters show "On" or "Off".
    EXPECT_EQ (param ("auto_gain").getCurrentValueAsText(), "On");
    EXPECT_EQ (param ("bypass").getCurrentValueAsText(), "Off");
}

TEST_F (ParameterLayoutTest, TextToValueUsesFrameworkDefaults)
{
    // Floats take a plain number, choices take their shown name (for example "8X" gives index 3),
    // and a toggle reads "On" as position 1.
    EXPECT_FLOAT_EQ (param ("drive").convertFrom0to1 (param ("drive").getValueForText ("5")), 5.0f);
    EXPECT_FLOAT_EQ (param ("mode").convertFrom0to1 (param ("mode").getValueForText ("CRUSH")), 2.0f);
    EXPECT_FLOAT_EQ (param ("oversampling").convertFrom0to1 (param ("oversampling").getValueForText ("8X")), 3.0f);
    EXPECT_FLOAT_EQ (param ("bypass").getValueForText ("On"), 1.0f);
}
