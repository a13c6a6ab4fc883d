// The .clap through the tests' own CLAP host: what a host learns before it processes anything
// (descriptor, audio ports, parameters and their texts).
#include "ClapTestSupport.h"
#include "plugin/ParameterModel.h"
#include "support/SavedStates.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

using namespace qrvclaptest;

TEST (HostClap, DescriptorNamesThePlugInAsTheVst3Does)
{
    auto& module = sharedModule();
    ASSERT_TRUE (module.isLoaded()) << module.error();
    const auto* factory = module.pluginFactory();
    ASSERT_EQ (factory->get_plugin_count (factory), 1u);
    EXPECT_EQ (factory->get_plugin_descriptor (factory, 1), nullptr);
    const auto* d = module.descriptor();
    ASSERT_NE (d, nullptr);
    EXPECT_TRUE (clap_version_is_compatible (d->clap_version));
    EXPECT_STREQ (d->id, pluginId);

    auto vst3 = qrvhosttest::loadPrepared (48000.0, 512);
    ASSERT_NE (vst3, nullptr);
    const auto description = vst3->getPluginDescription();
    EXPECT_EQ (juce::String (d->name), description.name);
    EXPECT_EQ (juce::String (d->vendor), description.manufacturerName);
    EXPECT_EQ (juce::String (d->version), description.version);
    EXPECT_STREQ (d->url, "https://tovrinel.audio");

    std::set<std::string> features;
    ASSERT_NE (d->features, nullptr);
    for (auto** f = d->features; *f != nullptr; ++f)
        features.insert (*f);
    EXPECT_EQ (features, (std::set<std::string>{ CLAP_PLUGIN_FEATURE_AUDIO_EFFECT, CLAP_PLUGIN_FEATURE_DISTORTION,
                                                 CLAP_PLUGIN_FEATURE_MONO, CLAP_PLUGIN_FEATURE_STEREO }));

    // A plug-in id the factory does not make.
    qrvclap::ClapTestHost host;
    host.setCreating (true);
    EXPECT_EQ (factory->create_plugin (factory, host.clapHost(), "audio.tovrinel.something-else"), nullptr);
    host.setCreating (false);
    EXPECT_EQ (host.reports(), "");
}

TEST (HostClap, OneMainInputAndOneMainOutput)
{
    auto rig = makeRig();
    ASSERT_NE (rig, nullptr);
    ASSERT_NE (rig->plugin->audioPorts(), nullptr);
    for (const bool isInput : { true, false })
    {
        const auto ports = rig->plugin->audioPortInfos (isInput);
        ASSERT_EQ (ports.size(), 1u) << (isInput ? "inputs" : "outputs");
        EXPECT_NE (ports[0].flags & CLAP_AUDIO_PORT_IS_MAIN, 0u);
        EXPECT_EQ (ports[0].channel_count, 2u);
        ASSERT_NE (ports[0].port_type, nullptr);
        EXPECT_STREQ (ports[0].port_type, CLAP_PORT_STEREO);
    }
}

namespace
{
/** What a host must be told about each parameter, in host order (values in own units). */
struct ExpectedParameter
{
    const char* name;
    clap_id id; // the 32-bit FNV-1a hash of the string id, top bit cleared
    double minimum, maximum, defaultValue;
    bool stepped, bypass;
};

const ExpectedParameter expectedParameters[]{
    { "Drive", 0x1faee677, 1.0, 10.0, 2.0, false, false },
    { "Mix", 0x578f5b61, 0.0, 1.0, 0.5, false, false },
    { "Low Cut", 0x6e1a3d2c, 40.0, 150.0, 80.0, false, false },
    { "High Cut", 0x3992abe8, 150.0, 500.0, 250.0, false, false },
    { "Mode", 0x6c6ee012, 0.0, 2.0, 0.0, true, false },
    { "Output", 0x79a94f04, -12.0, 6.0, 0.0, false, false },
    { "Tone", 0x5c714e81, -12.0, 12.0, 0.0, false, false },
    { "Presence", 0x0cd34f84, -12.0, 12.0, 0.0, false, false },
    { "Oversampling", 0x726f1cd6, 0.0, 3.0, 2.0, true, false },
    { "Auto Gain", 0x16989d04, 0.0, 1.0, 1.0, true, false },
    { "Bypass", 0x5dcb1cad, 0.0, 1.0, 0.0, true, true },
};
} // namespace

// Hosts store the ids in projects and automation: they follow the string ids, never positions,
// and stay the same from one instance (and version) to the next.
TEST (HostClap, ElevenParametersWithStableIdsRangesAndFlags)
{
    auto rig = makeRig();
    ASSERT_NE (rig, nullptr);
    const auto params = rig->plugin->paramInfos();
    ASSERT_EQ (params.size(), std::size (expectedParameters));
    std::set<clap_id> ids;
    for (size_t i = 0; i < params.size(); ++i)
    {
        const auto& p = params[i];
        const auto& e = expectedParameters[i];
        SCOPED_TRACE (e.name);
        EXPECT_EQ (p.name, e.name);
        EXPECT_EQ (p.id, e.id);
        ids.insert (p.id);
        EXPECT_DOUBLE_EQ (p.minValue, e.minimum);
        EXPECT_DOUBLE_EQ (p.maxValue, e.maximum);
        EXPECT_DOUBLE_EQ (p.defaultValue, e.defaultValue);
        EXPECT_EQ ((p.flags & CLAP_PARAM_IS_STEPPED) != 0, e.stepped);
        EXPECT_EQ ((p.flags & CLAP_PARAM_IS_BYPASS) != 0, e.bypass);
        EXPECT_NE (p.flags & CLAP_PARAM_IS_AUTOMATABLE, 0u);
        EXPECT_EQ (p.flags & (CLAP_PARAM_IS_READONLY | CLAP_PARAM_IS_HIDDEN), 0u);

        // A fresh instance starts at the defaults.
        const auto value = rig->plugin->value (p.id);
        ASSERT_TRUE (value.has_value());
        EXPECT_DOUBLE_EQ (*value, e.defaultValue);
    }
    EXPECT_EQ (ids.size(), params.size());

    // Unknown ids and indices are refused.
    clap_param_info_t info{};
    EXPECT_FALSE (rig->plugin->params()->get_info (rig->plugin->clapPlugin(), (std::uint32_t) params.size(), &info));
    EXPECT_FALSE (rig->plugin->value (12345u).has_value());
    EXPECT_FALSE (rig->plugin->valueToText (12345u, 0.0).has_value());

    // A second instance reports the very same ids.
    auto second = makeRig();
    ASSERT_NE (second, nullptr);
    const auto again = second->plugin->paramInfos();
    ASSERT_EQ (again.size(), params.size());
    for (size_t i = 0; i < params.size(); ++i)
        EXPECT_EQ (again[i].id, params[i].id) << params[i].name;
}

namespace
{
/** The CLAP shows `value` as a text that it reads back as the same value. */
void expectTextReadsBack (qrvclaptest::ClapRig& rig, clap_id id, double value, const std::string& what)
{
    const auto text = rig.plugin->valueToText (id, value);
    ASSERT_TRUE (text.has_value()) << what;
    const auto back = rig.plugin->textToValue (id, *text);
    ASSERT_TRUE (back.has_value()) << what << ": \"" << *text << "\" is not read back";
    EXPECT_EQ (rig.plugin->valueToText (id, *back), text) << what;
}
} // namespace

// Texts as the VST3 shows them (those of the values saved by 1.0.0) read as those values in the
// CLAP, and the CLAP's own texts (with their units, CLAP having no unit field) read back as the
// values they show; Mix is typed in percent ("50" and "50%" are both half), as in the VST3.
TEST (HostClap, ValueTextsAndTypedTextsRoundTrip)
{
    auto rig = makeRig();
    ASSERT_NE (rig, nullptr);
    for (const auto& state : qrvtest::statesSavedBy100())
        for (const auto& p : state.parameters)
        {
            SCOPED_TRACE (std::string (p.id) + " = " + p.text);
            const auto id = rig->idOf (p.id);
            const auto back = rig->plugin->textToValue (id, p.text);
            ASSERT_TRUE (back.has_value());
            EXPECT_NEAR (*back, p.value, 1e-6);
            expectTextReadsBack (*rig, id, p.value, p.id);
        }

    const auto mix = rig->idOf ("mix");
    for (const char* text : { "50", "50%", "50 %", "0.5" })
    {
        const auto v = rig->plugin->textToValue (mix, text);
        ASSERT_TRUE (v.has_value()) << text;
        EXPECT_NEAR (*v, 0.5, 1e-6) << text;
    }

    // Across formats: a VST3 text typed into the CLAP, and the CLAP's text for that value typed
    // into the VST3, come back to the VST3's text.
    auto vst3 = qrvhosttest::loadPrepared (48000.0, 512);
    ASSERT_NE (vst3, nullptr);
    juce::Random rng (3);
    for (const auto& p : rig->plugin->paramInfos())
    {
        const auto* info = [&]
        {
            for (const auto& i : parameterTable)
                if (i.name == p.name)
                    return &i;
            return static_cast<const ParameterInfo*> (nullptr);
        }();
        ASSERT_NE (info, nullptr) << p.name;
        auto& hosted = qrvhosttest::parameter (*vst3, juce::String (info->id.data(), info->id.size()));
        // "mix" shows whole percents without the unit; "1" alone would read as a fraction.
        const juce::String unit = info->percent ? "%" : "";
        for (int i = 0; i < 20; ++i)
        {
            const auto shown = hosted.getText (rng.nextFloat(), 1024);
            const auto plain = rig->plugin->textToValue (p.id, (shown + unit).toStdString());
            ASSERT_TRUE (plain.has_value()) << p.name << " \"" << shown << "\"";
            EXPECT_GE (*plain, p.minValue) << p.name;
            EXPECT_LE (*plain, p.maxValue) << p.name;
            const auto clapText = rig->plugin->valueToText (p.id, *plain);
            ASSERT_TRUE (clapText.has_value()) << p.name;
            EXPECT_EQ (hosted.getText (hosted.getValueForText (juce::String (*clapText)), 1024), shown)
                << p.name << ": the CLAP shows \"" << *clapText << "\"";
            expectTextReadsBack (*rig, p.id, *plain, p.name);
        }
    }
}

// While the plug-in is not processing, a host sets values through params.flush: on the main
// thread while inactive, on the audio thread while active.
TEST (HostClap, FlushWhileNotProcessingSetsTheValues)
{
    auto rig = makeRig();
    ASSERT_NE (rig, nullptr);
    const auto& state = qrvtest::statesSavedBy100().front();
    qrvclap::InputEvents events;
    for (const auto& p : state.parameters)
        events.setValue (0, rig->idOf (p.id), p.value);
    rig->plugin->flushInactive (events);

    for (const auto& p : state.parameters)
    {
        const auto id = rig->idOf (p.id);
        const auto v = rig->plugin->value (id);
        ASSERT_TRUE (v.has_value()) << p.id;
        EXPECT_NEAR (*v, p.value, 1e-6) << p.id;
    }

    // Out of range values are held inside the range.
    qrvclap::InputEvents wild;
    wild.setValue (0, rig->idOf ("drive"), 1000.0);
    wild.setValue (0, rig->idOf ("mode"), -5.0);
    rig->plugin->flushInactive (wild);
    EXPECT_EQ (rig->plugin->value (rig->idOf ("drive")), std::optional<double> (10.0));
    EXPECT_EQ (rig->plugin->value (rig->idOf ("mode")), std::optional<double> (0.0));

    // Active (not processing): flush on the audio thread.
    ASSERT_TRUE (rig->plugin->activate (48000.0, 1, 512));
    qrvclap::InputEvents active;
    active.setValue (0, rig->idOf ("tone"), -7.5);
    active.setValue (0, rig->idOf ("mode"), 2.0);
    rig->onAudioThread ([&] { rig->plugin->flushActive (active); });
    EXPECT_EQ (rig->plugin->value (rig->idOf ("tone")), std::optional<double> (-7.5));
    EXPECT_EQ (rig->plugin->value (rig->idOf ("mode")), std::optional<double> (2.0));
    rig->plugin->deactivate();
}
