// Settings that reach the plug-in with the first block (an LV2 host's control ports, automation
// written at time 0, a project restored after activation) are not a change: nothing has been
// heard yet, so the plug-in plays them from the first sample, exactly as if they had been set
// before prepareToPlay. Through the VST3 and the LV2, both ways, the same bits.
#include "HostTestSupport.h"
#include "plugin/ParameterLayout.h"
#include "plugin/ParameterText.h"

#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

using namespace qrvhosttest;

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 512;

/** Values in the parameters' own units. */
using Settings = std::vector<std::pair<const char*, float>>;

bool isLv2 (const juce::AudioPluginInstance& plugin) { return plugin.getPluginDescription().pluginFormatName == "LV2"; }

/** As a host sets them: the plug-in's own normalised mapping through VST3, the value itself
    (a linear position in the declared range, in JUCE's LV2 hosting) through LV2. */
void apply (juce::AudioPluginInstance& plugin, const Settings& settings)
{
    for (const auto& [id, value] : settings)
    {
        const auto* info = findParameterInfo (id);
        ASSERT_NE (info, nullptr) << id;
        auto* p = std::string (id) == "bypass" ? plugin.getBypassParameter() : &parameter (plugin, id);
        ASSERT_NE (p, nullptr) << id;
        const float normalised =
            isLv2 (plugin) ? juce::NormalisableRange<float> (info->lowest(), info->highest()).convertTo0to1 (value)
                           : ParameterText::toNormalised (*info, value);
        p->beginChangeGesture();
        p->setValueNotifyingHost (normalised);
        p->endChangeGesture();
    }
}

juce::AudioBuffer<float> render (juce::AudioPluginInstance& plugin, int numBlocks)
{
    juce::AudioBuffer<float> out (2, numBlocks * block);
    runOnAudioThread (
        [&]
        {
            TestSignal signal (rate, 3);
            juce::AudioBuffer<float> buffer (2, block);
            juce::MidiBuffer midi;
            for (int b = 0; b < numBlocks; ++b)
            {
                signal.fill (buffer, 0, block);
                plugin.processBlock (buffer, midi);
                for (int ch = 0; ch < 2; ++ch)
                    out.copyFrom (ch, b * block, buffer, ch, 0, block);
            }
        });
    return out;
}

/** Empty when both hold the same bits, else where they first differ and by how much at most. */
std::string difference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    int first = -1, last = -1, count = 0;
    float largest = 0.0f;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < a.getNumSamples(); ++i)
        {
            const float x = a.getSample (ch, i), y = b.getSample (ch, i);
            if (std::memcmp (&x, &y, sizeof x) == 0)
                continue;
            first = first < 0 ? i : std::min (first, i);
            last = std::max (last, i);
            ++count;
            largest = std::max (largest, std::abs (x - y));
        }
    return first < 0 ? std::string()
                     : std::to_string (count) + " samples differ, from " + std::to_string (first) + " to "
                           + std::to_string (last) + ", by up to " + std::to_string (largest);
}
} // namespace

TEST (HostFirstBlock, SettingsWithTheFirstBlockSoundAsSettingsGivenBeforePrepare)
{
    struct Case
    {
        const char* name;
        Settings settings;
        // JUCE's LV2 hosting makes a new instance in prepareToPlay and restores it from the saved
        // state, which does not hold the host's "enabled" port: a bypass set before is lost there.
        bool lv2KeepsItThroughPrepare = true;
    };
    const Case cases[]{
        { "1X, tone and presence", { { "oversampling", 0.0f }, { "tone", 9.0f }, { "presence", -7.0f } } },
        { "CRUSH at 8X, every parameter moved",
          { { "drive", 5.5f },
            { "mix", 0.75f },
            { "low_freq", 60.0f },
            { "high_freq", 400.0f },
            { "mode", 2.0f },
            { "output", -3.0f },
            { "tone", 6.0f },
            { "presence", -6.0f },
            { "oversampling", 3.0f },
            { "auto_gain", 0.0f } } },
        { "GRIT at 2X, drive 10, auto gain", { { "mode", 1.0f }, { "drive", 10.0f }, { "oversampling", 1.0f } } },
        { "bypassed at 1X", { { "oversampling", 0.0f }, { "bypass", 1.0f } }, false },
    };
    const int blocks = scaled (30, 10);

    for (const auto& c : cases)
    {
        // The reference: a VST3 given the settings, then prepared.
        auto before = loadPrepared (rate, block, vst3Bundle());
        ASSERT_NE (before, nullptr);
        apply (*before, c.settings);
        reprepare (*before, rate, block);
        const auto expected = render (*before, blocks);
        EXPECT_GT (peak (expected, expected.getNumSamples()), 0.05f) << c.name;

        for (const auto& bundle : { vst3Bundle(), lv2Bundle() })
        {
            // Prepared at the defaults; the settings arrive with block 0.
            auto withFirstBlock = loadPrepared (rate, block, bundle);
            ASSERT_NE (withFirstBlock, nullptr);
            const auto format = withFirstBlock->getPluginDescription().pluginFormatName;
            apply (*withFirstBlock, c.settings);
            EXPECT_EQ (difference (render (*withFirstBlock, blocks), expected), "")
                << c.name << ", " << format << ", settings with block 0";

            // Given before prepareToPlay (an LV2 host still delivers them with the first run).
            if (isLv2 (*withFirstBlock) && ! c.lv2KeepsItThroughPrepare)
                continue;
            auto given = loadPrepared (rate, block, bundle);
            ASSERT_NE (given, nullptr);
            apply (*given, c.settings);
            reprepare (*given, rate, block);
            EXPECT_EQ (difference (render (*given, blocks), expected), "")
                << c.name << ", " << format << ", settings before prepareToPlay";
        }
    }
}
