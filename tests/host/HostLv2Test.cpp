// The LV2 plug-in against the VST3 plug-in of the same build, both loaded through JUCE's plug-in
// hosting as a DAW loads them: identity, parameter table, latency, the host's state, automation
// and bypass, and output that equals the VST3's bit for bit.
#include "HostTestSupport.h"
#include "plugin/ParameterLayout.h"
#include "plugin/ParameterText.h"
#include "support/SlotStates.h"
#include "support/StateBlob.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <sstream>
#include <stdexcept>
#include <utility>
#include <vector>

using namespace qrvhosttest;
using Kind = ParameterInfo::Kind;

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 512;
constexpr const char* lv2Uri = "https://tovrinel.audio/plugins/qrv-hmx07";

/** Parameter values in the parameters' own units, applied in this order. */
using Settings = std::vector<std::pair<juce::String, float>>;

const ParameterInfo& spec (const juce::String& id)
{
    const auto* s = findParameterInfo (id.toStdString());
    if (s == nullptr)
        throw std::runtime_error ("no parameter " + id.toStdString());
    return *s;
}

juce::String idOf (const ParameterInfo& s) { return ParameterText::idOf (s); }

bool isLv2 (const juce::AudioPluginInstance& plugin) { return plugin.getPluginDescription().pluginFormatName == "LV2"; }

/** The value a host sends for `value` (own units). A VST3 host's normalised value is the
    plug-in's own (skewed) mapping; an LV2 host sends the value itself, which JUCE's LV2 hosting
    exposes as a linear position in the declared range. */
float hostValue (const juce::AudioPluginInstance& plugin, const ParameterInfo& s, float value)
{
    if (isLv2 (plugin))
        return juce::NormalisableRange<float> (s.lowest(), s.highest()).convertTo0to1 (value);
    return ParameterText::toNormalised (s, value);
}

/** The host's bypass switch: the plug-in's bypass parameter through VST3, the "enabled" port
    (inverted by JUCE's hosting into a bypass parameter) through LV2. */
juce::AudioProcessorParameter& hostBypass (juce::AudioPluginInstance& plugin)
{
    auto* p = plugin.getBypassParameter();
    if (p == nullptr)
    {
        ADD_FAILURE() << plugin.getPluginDescription().pluginFormatName << ": no bypass parameter";
        return parameter (plugin, "bypass");
    }
    return *p;
}

void apply (juce::AudioPluginInstance& plugin, const Settings& settings)
{
    for (const auto& [id, value] : settings)
    {
        auto& p = id == "bypass" ? hostBypass (plugin) : parameter (plugin, id);
        p.beginChangeGesture();
        p.setValueNotifyingHost (hostValue (plugin, spec (id), value));
        p.endChangeGesture();
    }
}

std::unique_ptr<juce::AudioPluginInstance> load (const juce::File& bundle, double sampleRate = rate,
                                                 int blockSize = block)
{
    return loadPrepared (sampleRate, blockSize, bundle);
}

/** Something to do between blocks: called before block `index` is processed, on the audio
    thread (as automation arrives in a host). */
using BetweenBlocks = std::function<void (juce::AudioPluginInstance&, int index)>;

/** Renders `numBlocks` blocks of the test signal (sizes cycling through `blockSizes`) after
    applying `settings`; returns the output. */
juce::AudioBuffer<float> render (juce::AudioPluginInstance& plugin, const Settings& settings, int numBlocks,
                                 const std::vector<int>& blockSizes = { block }, const BetweenBlocks& between = {})
{
    int total = 0;
    for (int b = 0; b < numBlocks; ++b)
        total += blockSizes[(size_t) b % blockSizes.size()];

    juce::AudioBuffer<float> out (2, total);
    apply (plugin, settings);
    runOnAudioThread (
        [&]
        {
            TestSignal signal (rate, 5);
            juce::AudioBuffer<float> buffer (2, block);
            juce::MidiBuffer midi;
            for (int b = 0, start = 0; b < numBlocks; ++b)
            {
                const int n = blockSizes[(size_t) b % blockSizes.size()];
                if (between)
                    between (plugin, b);
                buffer.setSize (2, n, false, false, true);
                signal.fill (buffer, 0, n);
                plugin.processBlock (buffer, midi);
                for (int ch = 0; ch < 2; ++ch)
                    out.copyFrom (ch, start, buffer, ch, 0, n);
                start += n;
            }
        });
    return out;
}

/** The latency the host knows once the plug-in has reported a change: from its message thread,
    which VST3 hosts hear of there and LV2 hosts read from the latency port after the next run. */
int reportedLatency (juce::AudioPluginInstance& plugin)
{
    pumpMessages (100); // a few of the plug-in's latency polls
    render (plugin, {}, 1);
    pumpMessages (5);
    return plugin.getLatencySamples();
}

/** Empty when both buffers hold the same bits; otherwise where they first differ and by how much
    at most. */
std::string compareBits (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return "different sizes";
    int firstChannel = -1, firstSample = -1, differing = 0;
    float largest = 0.0f;
    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        for (int i = 0; i < a.getNumSamples(); ++i)
        {
            const float x = a.getSample (ch, i), y = b.getSample (ch, i);
            if (std::memcmp (&x, &y, sizeof x) == 0)
                continue;
            if (differing++ == 0)
                firstChannel = ch, firstSample = i;
            largest = std::max (largest, std::abs (x - y));
        }
    if (differing == 0)
        return {};
    std::ostringstream text;
    text << differing << " samples differ, first at channel " << firstChannel << " sample " << firstSample
         << ", largest difference " << largest;
    return text.str();
}

/** Same input, same settings, same blocks through both formats: the same bits out. */
void expectSameRender (const Settings& settings, int numBlocks, const std::vector<int>& blockSizes,
                       const BetweenBlocks& between, const std::string& what)
{
    const int largest = *std::max_element (blockSizes.begin(), blockSizes.end());
    auto vst3 = load (vst3Bundle(), rate, largest);
    auto lv2 = load (lv2Bundle(), rate, largest);
    ASSERT_NE (vst3, nullptr);
    ASSERT_NE (lv2, nullptr);

    const auto fromVst3 = render (*vst3, settings, numBlocks, blockSizes, between);
    const auto fromLv2 = render (*lv2, settings, numBlocks, blockSizes, between);
    EXPECT_EQ (reportedLatency (*vst3), reportedLatency (*lv2)) << what;
    EXPECT_GT (peak (fromVst3, fromVst3.getNumSamples()), 0.05f) << what;
    EXPECT_EQ (compareBits (fromVst3, fromLv2), "") << what;
}

/** Where the plug-in's own state (base64, as JUCE's LV2 wrapper stores it in its "...#StateString"
    property) lies in the text of an LV2 host state: first character and length; npos if nowhere. */
std::pair<size_t, size_t> ownStateSpan (const std::string& hostState)
{
    const auto key = hostState.find ("StateString");
    const auto open = key == std::string::npos ? key : hostState.find ('"', key);
    const auto close = open == std::string::npos ? open : hostState.find ('"', open + 1);
    if (close == std::string::npos)
        return { std::string::npos, 0 };
    return { open + 1, close - open - 1 };
}

std::string hostStateOf (juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock state;
    plugin.getStateInformation (state);
    return state.toString().toStdString();
}

/** The plug-in's own state inside an LV2 host state; empty if there is none. */
juce::MemoryBlock ownStateOf (const std::string& hostState)
{
    juce::MemoryBlock own;
    const auto [start, length] = ownStateSpan (hostState);
    if (start != std::string::npos)
        (void) own.fromBase64Encoding (hostState.substr (start, length));
    return own;
}

const Settings crushSettings{ { "drive", 5.5f },       { "mix", 0.75f },      { "low_freq", 60.0f },
                              { "high_freq", 400.0f }, { "mode", 2.0f },      { "output", -3.0f },
                              { "tone", 6.0f },        { "presence", -6.0f }, { "oversampling", 3.0f },
                              { "auto_gain", 0.0f } };
} // namespace

TEST (HostLv2, IdentityMatchesTheVst3)
{
    auto vst3 = load (vst3Bundle());
    auto lv2 = load (lv2Bundle());
    ASSERT_NE (vst3, nullptr);
    ASSERT_NE (lv2, nullptr);

    const auto v = vst3->getPluginDescription();
    const auto l = lv2->getPluginDescription();
    EXPECT_EQ (l.pluginFormatName, "LV2");
    EXPECT_EQ (l.fileOrIdentifier, lv2Uri); // hosts key their sessions on it
    EXPECT_EQ (l.name, "QRV-HMX07");
    EXPECT_EQ (l.name, v.name);
    EXPECT_EQ (l.manufacturerName, v.manufacturerName);
    EXPECT_FALSE (l.isInstrument);
    EXPECT_EQ (lv2->getTotalNumInputChannels(), 2);
    EXPECT_EQ (lv2->getTotalNumOutputChannels(), 2);
    EXPECT_TRUE (lv2->hasEditor());
}

// The same eleven parameters with the plug-in's ids, names, ranges and defaults; choices and
// switches carry the plug-in's texts. (LV2 has no text conversion for continuous values: hosts
// show the number in the parameter's own units.)
TEST (HostLv2, ParameterTableMatchesThePlugInsLayout)
{
    auto vst3 = load (vst3Bundle());
    auto lv2 = load (lv2Bundle());
    ASSERT_NE (vst3, nullptr);
    ASSERT_NE (lv2, nullptr);

    const auto& specs = parameterTable;
    ASSERT_EQ (specs.size(), 11u);
    // The host's bypass (the "enabled" port) and the eleven. LV2 gives parameters no order;
    // JUCE's hosting lists them by URI.
    ASSERT_EQ (lv2->getParameters().size(), 12);
    EXPECT_EQ (lv2->getBypassParameter(), lv2->getParameters()[0]);

    for (size_t i = 0; i < specs.size(); ++i)
    {
        const auto& s = specs[i];
        auto* p = qrvhost::findParameter (*lv2, idOf (s));
        auto* v = vst3->getParameters()[(int) i];
        ASSERT_NE (p, nullptr) << idOf (s);
        auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (p);
        ASSERT_NE (hosted, nullptr) << idOf (s);
        EXPECT_EQ (hosted->getParameterID(), "des:" + juce::String (lv2Uri) + ":" + idOf (s));
        EXPECT_EQ (p->getName (64), ParameterText::nameOf (s));
        EXPECT_EQ (v, qrvhost::findParameter (*vst3, idOf (s))) << idOf (s); // VST3 keeps the order
        EXPECT_EQ (v->getName (64), ParameterText::nameOf (s)) << idOf (s);

        EXPECT_FLOAT_EQ (p->getValue(), p->getDefaultValue()) << idOf (s);
        const auto defaultText = p->getText (p->getDefaultValue(), 64);

        switch (s.kind)
        {
            case Kind::continuous:
                // Ends and default as the host shows them (a number in own units).
                EXPECT_FALSE (p->isDiscrete()) << idOf (s);
                EXPECT_FLOAT_EQ (p->getText (0.0f, 64).getFloatValue(), s.minimum) << idOf (s);
                EXPECT_FLOAT_EQ (p->getText (1.0f, 64).getFloatValue(), s.maximum) << idOf (s);
                EXPECT_NEAR (defaultText.getFloatValue(), s.defaultValue, 1e-5f * (s.maximum - s.minimum)) << idOf (s);
                break;
            case Kind::choice:
                EXPECT_TRUE (p->isDiscrete()) << idOf (s);
                EXPECT_EQ (p->getAllValueStrings(), ParameterText::choicesOf (s)) << idOf (s);
                EXPECT_EQ (defaultText, ParameterText::choicesOf (s)[(int) s.defaultValue]) << idOf (s);
                break;
            case Kind::toggle:
                EXPECT_TRUE (p->isBoolean()) << idOf (s);
                EXPECT_EQ (p->getAllValueStrings(), juce::StringArray ({ "Off", "On" })) << idOf (s);
                EXPECT_EQ (defaultText, s.defaultValue >= 0.5f ? "On" : "Off") << idOf (s);
                break;
        }
        // The VST3 shows the same default text for choices and switches.
        if (s.kind != Kind::continuous)
            EXPECT_EQ (defaultText, v->getCurrentValueAsText()) << idOf (s);
    }
}

// The reported latency follows the oversampling choice, as through VST3 (only 1X has none), at
// more than one rate.
TEST (HostLv2, LatencyFollowsTheOversamplingChoice)
{
    for (double sampleRate : { 44100.0, 96000.0 })
    {
        auto vst3 = load (vst3Bundle(), sampleRate);
        auto lv2 = load (lv2Bundle(), sampleRate);
        ASSERT_NE (vst3, nullptr);
        ASSERT_NE (lv2, nullptr);
        for (int os = 0; os < 4; ++os)
        {
            const Settings settings{ { "oversampling", (float) os } };
            render (*vst3, settings, 2);
            render (*lv2, settings, 2);
            const int latency = reportedLatency (*lv2);
            EXPECT_EQ (latency, reportedLatency (*vst3)) << oversamplingNames[os] << " " << sampleRate;
            EXPECT_EQ (latency == 0, os == 0) << oversamplingNames[os] << " " << sampleRate;
        }
    }
}

// Default settings, 1X, and every parameter away from its default: the LV2 gives the VST3's bits.
TEST (HostLv2, RendersEqualTheVst3BitForBit)
{
    const int blocks = scaled (60, 12);
    expectSameRender ({}, blocks, { block }, {}, "defaults");
    expectSameRender ({ { "oversampling", 0.0f } }, blocks, { block }, {}, "1X");
    expectSameRender (crushSettings, blocks, { block }, {}, "CRUSH 8X, every parameter moved");
    // Blocks of changing size, as hosts send around loop points and automation.
    expectSameRender ({ { "mode", 1.0f }, { "oversampling", 1.0f } }, blocks, { 512, 1, 37, 256, 0, 500 }, {},
                      "GRIT 2X, changing block sizes");
}

// The host's bypass: the plug-in is bypassed through the LV2 "enabled" port exactly as through the
// VST3 bypass parameter, switched on and off between blocks.
TEST (HostLv2, HostBypassMatchesTheVst3)
{
    const BetweenBlocks toggleBypass = [] (juce::AudioPluginInstance& plugin, int index)
    {
        if (index % 10 == 3 || index % 10 == 7)
            apply (plugin, { { "bypass", index % 10 == 3 ? 1.0f : 0.0f } });
    };
    expectSameRender ({}, scaled (40, 20), { block }, toggleBypass, "bypass switched every few blocks");
}

// The Bypass control LV2 hosts offer beside the "enabled" port (and automate) bypasses too, as
// the VST3's bypass does; the host's port is not written over it before every block.
TEST (HostLv2, BypassControlMatchesTheVst3Bypass)
{
    const BetweenBlocks toggleControl = [] (juce::AudioPluginInstance& plugin, int index)
    {
        if (index % 10 != 3 && index % 10 != 7)
            return;
        auto& control = parameter (plugin, "bypass"); // the VST3's is also its host bypass
        control.beginChangeGesture();
        control.setValueNotifyingHost (index % 10 == 3 ? 1.0f : 0.0f);
        control.endChangeGesture();
    };
    expectSameRender ({}, scaled (40, 20), { block }, toggleControl, "the Bypass control switched every few blocks");
}

// What the host's port does, the Bypass control shows: on while the port is off, off again after.
TEST (HostLv2, BypassControlShowsTheHostsPort)
{
    auto lv2 = load (lv2Bundle());
    ASSERT_NE (lv2, nullptr);
    auto& control = parameter (*lv2, "bypass");
    ASSERT_NE (&control, &hostBypass (*lv2));
    std::vector<float> shown;
    const BetweenBlocks portOffForAWhile = [&] (juce::AudioPluginInstance& plugin, int index)
    {
        if (index == 2 || index == 6)
            apply (plugin, { { "bypass", index == 2 ? 1.0f : 0.0f } });
        shown.push_back (control.getValue());
    };
    render (*lv2, {}, 10, { block }, portOffForAWhile);
    // Read before each block: the block after the port changes shows it.
    const std::vector<float> expected{ 0, 0, 0, 1, 1, 1, 1, 0, 0, 0 };
    EXPECT_EQ (shown, expected);
}

// Automation between blocks (every continuous parameter swept, choices and switches stepped,
// the oversampling choice changed while audio runs) reaches the plug-in as it does through VST3.
TEST (HostLv2, AutomationBetweenBlocksMatchesTheVst3)
{
    const BetweenBlocks automate = [] (juce::AudioPluginInstance& plugin, int index)
    {
        for (const auto& s : parameterTable)
        {
            if (s.id == ParamIDs::bypass)
                continue;
            const int idLength = (int) s.id.size();
            float value = 0.0f;
            if (s.kind == Kind::continuous)
            {
                // A triangle sweep over the whole range, each parameter at its own pace.
                const float phase = std::fmod ((float) index * (0.07f + 0.01f * (float) idLength), 2.0f);
                value = normalisableRangeOf (s).convertFrom0to1 (phase < 1.0f ? phase : 2.0f - phase);
            }
            else
            {
                const int steps = s.kind == Kind::choice ? (int) s.choices.size() : 2;
                if (index % (7 + idLength) != 0)
                    continue;
                value = (float) ((index / (7 + idLength)) % steps);
            }
            apply (plugin, { { idOf (s), value } });
        }
    };
    expectSameRender ({}, scaled (80, 30), { block, 129 }, automate, "automation between blocks");
}

// An oversampling change starts in the block that brings it, in either direction: the new path
// warms up for its latency and 200 ms, then its crossfade begins, so the output first differs from
// staying at the old choice exactly there, the same in the LV2 and the VST3.
TEST (HostLv2, OversamplingCrossfadesStartInTheBlockThatBringsTheChange)
{
    constexpr int changeBlock = 5;
    const int warmUp = (int) (0.2 * rate);
    for (const auto& [from, to] : { std::pair{ 2, 3 }, std::pair{ 3, 1 } })
        for (const auto& bundle : { lv2Bundle(), vst3Bundle() })
        {
            auto plugin = load (bundle);
            ASSERT_NE (plugin, nullptr);
            const Settings still{ { "oversampling", (float) from }, { "mix", 1.0f }, { "drive", 8.0f } };
            render (*plugin, { { "oversampling", (float) to } }, 2);
            const int newLatency = reportedLatency (*plugin);
            const int numBlocks = changeBlock + (warmUp + newLatency) / block + 3;

            plugin = load (bundle);
            const auto stayed = render (*plugin, still, numBlocks);
            plugin = load (bundle);
            const BetweenBlocks change = [target = to] (juce::AudioPluginInstance& p, int index)
            {
                if (index == changeBlock)
                    apply (p, { { "oversampling", (float) target } });
            };
            const auto changed = render (*plugin, still, numBlocks, { block }, change);

            int first = -1;
            for (int i = 0; i < changed.getNumSamples() && first < 0; ++i)
                if (! juce::exactlyEqual (changed.getSample (0, i), stayed.getSample (0, i)))
                    first = i;
            EXPECT_EQ (first, changeBlock * block + newLatency + warmUp)
                << plugin->getPluginDescription().pluginFormatName << " " << oversamplingNames[from] << " to "
                << oversamplingNames[to];
        }
}

// The host saves the plug-in's state (with the session) and restores it into a new instance:
// same parameters, and the restored instance renders what the saved one renders.
TEST (HostLv2, StateRoundTripRestoresParametersAndSound)
{
    auto saved = load (lv2Bundle());
    ASSERT_NE (saved, nullptr);
    render (*saved, crushSettings, 2);

    juce::MemoryBlock state;
    saved->getStateInformation (state);
    ASSERT_GT (state.getSize(), 0u);

    auto restored = load (lv2Bundle());
    ASSERT_NE (restored, nullptr);
    restored->setStateInformation (state.getData(), (int) state.getSize());
    // The plug-in reports the restored values to the host through its output port while it runs.
    render (*restored, {}, 2);
    pumpMessages (20);

    for (const auto& s : parameterTable)
        EXPECT_EQ (parameter (*restored, idOf (s)).getCurrentValueAsText(),
                   parameter (*saved, idOf (s)).getCurrentValueAsText())
            << idOf (s);

    // Both start from the same point: fresh processing state, same parameters.
    reprepare (*saved, rate, block);
    reprepare (*restored, rate, block);
    const int blocks = scaled (40, 10);
    EXPECT_EQ (compareBits (render (*saved, {}, blocks), render (*restored, {}, blocks)), "");
    EXPECT_EQ (reportedLatency (*restored), reportedLatency (*saved));
}

// The stored A/B slot is part of the session: a host state whose plug-in state holds one (B in use
// with crushSettings, A stored) restores, and the host gets the same slot back when it saves, here and in a fresh
// instance.
TEST (HostLv2, TheStoredSlotComesBackWithTheState)
{
    const auto given = qrvtest::stateBlob (qrvtest::stateWithBothSlots);
    const auto expected = qrvtest::stateDocumentOf (given);
    ASSERT_NE (expected, nullptr);

    auto plugin = load (lv2Bundle());
    ASSERT_NE (plugin, nullptr);
    // The host state also holds the control ports' values: the PARAMs of the state given.
    render (*plugin, crushSettings, 2);
    auto hostState = hostStateOf (*plugin);
    const auto [start, length] = ownStateSpan (hostState);
    ASSERT_NE (start, std::string::npos) << hostState;
    hostState.replace (start, length, given.toBase64Encoding().toStdString());
    plugin->setStateInformation (hostState.data(), (int) hostState.size());
    render (*plugin, {}, 2);
    pumpMessages (20);

    const auto saved = hostStateOf (*plugin);
    auto fresh = load (lv2Bundle());
    ASSERT_NE (fresh, nullptr);
    fresh->setStateInformation (saved.data(), (int) saved.size());

    for (auto* instance : { plugin.get(), fresh.get() })
    {
        const auto document = qrvtest::stateDocumentOf (ownStateOf (hostStateOf (*instance)));
        ASSERT_NE (document, nullptr);
        EXPECT_EQ (qrvtest::slotDifference (*expected, *document), "");
    }
}

// The editor opens in a host that embeds X11 UIs and closes again while audio runs.
TEST (HostLv2, EditorOpensWhileAudioRuns)
{
    auto plugin = load (lv2Bundle(), rate, 256);
    ASSERT_NE (plugin, nullptr);
    ASSERT_TRUE (plugin->hasEditor());

    BackgroundAudio audio (*plugin, rate, 256);
    for (int i = 0; i < 3; ++i)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr) << "opening " << i;
        EXPECT_GT (editor->getWidth(), 100);
        EXPECT_GT (editor->getHeight(), 100);
        if (haveDisplay())
        {
            editor->addToDesktop (0);
            editor->setVisible (true);
        }
        pumpMessages (150);
        plugin->editorBeingDeleted (editor.get());
        editor.reset();
        pumpMessages (5);
    }
    audio.stop();
    EXPECT_EQ (audio.problem(), "");
    EXPECT_GT (audio.blocksProcessed(), 0);
}
