// The host's state calls: get after set, restore into a fresh instance, and set from another
// thread while audio runs (with and without the editor open).
#include "HostTestSupport.h"
#include "support/FuzzCorpus.h"
#include "support/SavedStates.h"
#include "support/SlotStates.h"
#include "support/StateBlob.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace qrvhosttest;
using qrvtest::stateBlob;

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 256;

/** Random values for every parameter, delivered to the plug-in with one processed block. */
void randomiseParameters (juce::AudioPluginInstance& plugin, juce::Random& rng)
{
    for (auto* p : plugin.getParameters())
        p->setValueNotifyingHost (rng.nextFloat());

    runOnAudioThread (
        [&]
        {
            juce::AudioBuffer<float> buffer (2, block);
            juce::MidiBuffer midi;
            buffer.clear();
            plugin.processBlock (buffer, midi);
        });
}

juce::MemoryBlock stateOf (juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock blob;
    plugin.getStateInformation (blob);
    return blob;
}

void setState (juce::AudioPluginInstance& plugin, const juce::MemoryBlock& blob)
{
    plugin.setStateInformation (blob.getData(), (int) blob.getSize());
}

/** Every host parameter of `b` shows the text it shows in `a`, and continuous ones have the
    same normalised value. (A host keeps the normalised value it last sent for a switch or a
    choice, e.g. 0.29 for "Off", until the plug-in reports its own; the text is what counts.) */
void expectSameParameters (juce::AudioPluginInstance& a, juce::AudioPluginInstance& b, const std::string& where)
{
    ASSERT_EQ (a.getParameters().size(), b.getParameters().size());
    for (int i = 0; i < a.getParameters().size(); ++i)
    {
        auto* pa = a.getParameters()[i];
        auto* pb = b.getParameters()[i];
        EXPECT_EQ (pa->getCurrentValueAsText(), pb->getCurrentValueAsText()) << pa->getName (64) << " " << where;
        if (! pa->isDiscrete())
            EXPECT_NEAR (pa->getValue(), pb->getValue(), 1e-6f) << pa->getName (64) << " " << where;
    }
}

/** A host state (JUCE's host format) whose plug-in component state is `componentState`. */
juce::MemoryBlock hostStateWithComponentState (const juce::MemoryBlock& componentState)
{
    juce::XmlElement head ("VST3PluginState");
    head.createNewChildElement ("IComponent")->addTextElement (componentState.toBase64Encoding());
    juce::MemoryBlock blob;
    juce::AudioProcessor::copyXmlToBinary (head, blob);
    return blob;
}

/** The plug-in's component state inside a host state made by JUCE's VST3 hosting. */
juce::MemoryBlock componentStateOf (const juce::MemoryBlock& hostState)
{
    juce::MemoryBlock component;
    if (const auto head = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize()))
        if (const auto* element = head->getChildByName ("IComponent"))
            (void) component.fromBase64Encoding (element->getAllSubText());
    return component;
}

/** Sets state from a background thread many times while audio runs; the calling (message)
    thread keeps the message loop going, as a host's UI thread does. */
void hammerStateWhileAudioRuns (juce::AudioPluginInstance& plugin, const juce::MemoryBlock& a,
                                const juce::MemoryBlock& b, int rounds)
{
    BackgroundAudio audio (plugin, rate, block);

    std::atomic<bool> done{ false };
    std::atomic<int> mismatches{ 0 };
    std::thread host (
        [&]
        {
            for (int i = 0; i < rounds; ++i)
            {
                const auto& blob = i % 2 == 0 ? b : a;
                setState (plugin, blob);
                if (stateOf (plugin) != blob)
                    ++mismatches;
            }
            setState (plugin, a);
            done = true;
        });
    while (! done.load())
        pumpMessages (5);
    host.join();
    pumpMessages (50);

    audio.stop();
    EXPECT_EQ (audio.problem(), "");
    EXPECT_GT (audio.blocksProcessed(), 0);
    EXPECT_EQ (mismatches.load(), 0) << "get after set differed while audio ran";
}
} // namespace

TEST (HostState, GetAfterSetReturnsTheIdenticalBlob)
{
    juce::Random rng (5);
    auto source = loadPrepared (rate, block);
    auto target = loadPrepared (rate, block);
    ASSERT_NE (source, nullptr);
    ASSERT_NE (target, nullptr);

    for (int round = 0; round < 10; ++round)
    {
        randomiseParameters (*source, rng);
        const auto blob = stateOf (*source);
        setState (*target, blob);
        EXPECT_EQ (stateOf (*target), blob) << "round " << round;
        EXPECT_EQ (stateOf (*source), blob) << "round " << round << ": a second get differs";
    }
}

TEST (HostState, RestoreInAFreshInstanceReproducesEveryParameter)
{
    juce::Random rng (9);
    for (int round = 0; round < 8; ++round)
    {
        auto source = loadPrepared (rate, block);
        ASSERT_NE (source, nullptr);
        randomiseParameters (*source, rng);
        const auto blob = stateOf (*source);
        // The host now shows the values as the plug-in holds them (snapped to their steps).
        setState (*source, blob);

        auto fresh = loadPrepared (44100.0, 64);
        ASSERT_NE (fresh, nullptr);
        setState (*fresh, blob);
        expectSameParameters (*source, *fresh, "round " + std::to_string (round));

        // And the processor itself runs with them: the fresh instance's state is the same blob.
        EXPECT_EQ (stateOf (*fresh), blob) << "round " << round;
    }
}

TEST (HostState, StateSetFromABackgroundThreadWhileAudioRunsWithTheEditorClosedOrOpen)
{
    struct Case
    {
        const char* name;
        bool editorOpen;
        int seed;
    };
    for (const auto& c : { Case{ "editor closed", false, 13 }, Case{ "editor open", true, 17 } })
    {
        SCOPED_TRACE (c.name);
        juce::Random rng (c.seed);
        auto plugin = loadPrepared (rate, block);
        ASSERT_NE (plugin, nullptr);
        randomiseParameters (*plugin, rng);
        const auto a = stateOf (*plugin);
        randomiseParameters (*plugin, rng);
        const auto b = stateOf (*plugin);

        std::unique_ptr<juce::AudioProcessorEditor> editor;
        if (c.editorOpen)
        {
            editor.reset (plugin->createEditorIfNeeded());
            ASSERT_NE (editor, nullptr);
            if (haveDisplay())
            {
                editor->addToDesktop (0);
                editor->setVisible (true);
            }
            pumpMessages (100);
        }

        hammerStateWhileAudioRuns (*plugin, a, b, scaled (200, 20));

        if (editor != nullptr)
        {
            plugin->editorBeingDeleted (editor.get());
            editor.reset();
            pumpMessages (20);
        }

        auto reference = loadPrepared (rate, block);
        setState (*reference, a);
        expectSameParameters (*reference, *plugin, "after the last restore");
    }
}

// Damaged project data reaches setStateInformation through the VST3 component state: the
// documents that fuzzing found (the regression entries of the fuzz corpora; the framework's XML
// parser read past the end of text ending in a broken UTF-8 sequence, and looped for ever on a
// processing instruction followed by text) and blobs broken in their framing. Each of these
// leaves every parameter as it was, and the plug-in keeps working.
TEST (HostState, DamagedStatesLeaveEveryParameterAsItWas)
{
    const std::string valid = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <PARAMETERS><PARAM id=\"drive\" "
                              "value=\"7\"/></PARAMETERS>";
    struct Case
    {
        juce::String name;
        juce::MemoryBlock componentState;
    };
    const auto documents = qrvtest::regressionDocuments();
    ASSERT_FALSE (documents.empty()) << "no regression entries in " << QRV_FUZZ_CORPUS_DIR;
    std::vector<Case> cases;
    for (const auto& d : documents)
        if (d.name != "fuzz_state/regression-repeated-attributes") // sets values: its own test below
            cases.push_back ({ d.name, stateBlob (d.text) });
    cases.push_back ({ "UTF-8 sequence cut by the length field", stateBlob ("<PARAMETERS>\xe2\x88", 14, 13) });
    cases.push_back (
        { "other root element",
          stateBlob ("<?xml version=\"1.0\"?> <SOMETHING><PARAM id=\"drive\" value=\"7\"/></SOMETHING>") });
    cases.push_back ({ "negative length", stateBlob (valid.data(), valid.size(), 0xffffff00u) });
    cases.push_back ({ "length beyond the data", stateBlob (valid.data(), 20, 100000) });
    cases.push_back ({ "eight bytes", juce::MemoryBlock ("VC2!\x10\0\0\0", 8) });
    cases.push_back ({ "other magic", juce::MemoryBlock ("XC2!\x10\0\0\0<PARAMETERS/>", 21) });
    juce::MemoryBlock noise (4096);
    juce::Random (99).fillBitsRandomly (noise.getData(), noise.getSize());
    cases.push_back ({ "random bytes", noise });

    juce::Random rng (23);
    auto plugin = loadPrepared (rate, block);
    ASSERT_NE (plugin, nullptr);
    randomiseParameters (*plugin, rng);
    setNormalised (*plugin, "bypass", 0.0f);
    const auto before = stateOf (*plugin);
    setState (*plugin, before); // the host shows the plug-in's own values

    auto reference = loadPrepared (rate, block);
    setState (*reference, before);

    for (const auto& c : cases)
    {
        setState (*plugin, hostStateWithComponentState (c.componentState));
        expectSameParameters (*reference, *plugin, c.name.toStdString());

        std::string problem;
        runOnAudioThread (
            [&]
            {
                TestSignal signal (rate);
                juce::AudioBuffer<float> buffer (2, block);
                juce::MidiBuffer midi;
                for (int b = 0; b < 20 && problem.empty(); ++b)
                {
                    signal.fill (buffer, 0, block);
                    plugin->processBlock (buffer, midi);
                    problem = findBadSample (buffer, block);
                }
            });
        EXPECT_EQ (problem, "") << c.name;
    }
}

// A stored element with a repeated attribute (found by fuzzing): the value in effect is the
// first, and the state saved afterwards must restore that same value, not the last one.
TEST (HostState, RepeatedAttributesSaveTheValueInEffect)
{
    const auto text = qrvtest::corpusDocument ("fuzz_state/regression-repeated-attributes");
    ASSERT_FALSE (text.empty());
    auto plugin = loadPrepared (rate, block);
    ASSERT_NE (plugin, nullptr);
    setState (*plugin, hostStateWithComponentState (stateBlob (text)));
    EXPECT_EQ (parameter (*plugin, "low_freq").getCurrentValueAsText(), "90.00");
    EXPECT_EQ (parameter (*plugin, "drive").getCurrentValueAsText(), "5.0000");

    const auto saved = stateOf (*plugin);
    auto fresh = loadPrepared (rate, block);
    ASSERT_NE (fresh, nullptr);
    setState (*fresh, saved);
    expectSameParameters (*plugin, *fresh, "after reloading the saved state");
    EXPECT_EQ (stateOf (*fresh), saved);
}

// States saved by version 1.0.0, handed back by the host as its project's component state: every
// parameter shows what was saved.
TEST (HostState, StatesSavedBy100RestoreEveryParameter)
{
    for (const auto& state : qrvtest::statesSavedBy100())
    {
        SCOPED_TRACE (state.file);
        const auto blob = state.blob();
        ASSERT_GT (blob.getSize(), 0u);
        auto plugin = loadPrepared (rate, block);
        ASSERT_NE (plugin, nullptr);
        setState (*plugin, hostStateWithComponentState (blob));
        for (const auto& p : state.parameters)
            EXPECT_EQ (parameter (*plugin, p.id).getCurrentValueAsText(), p.text) << p.id;
    }
}

// The stored A/B slot is part of the project: a state holding one (B in use, A stored) restores,
// and the host gets the same slot back when it saves, from this instance and from a fresh one.
TEST (HostState, TheStoredSlotComesBackWithTheState)
{
    const auto given = stateBlob (qrvtest::stateWithBothSlots);
    const auto expected = qrvtest::stateDocumentOf (given);
    ASSERT_NE (expected, nullptr);

    auto plugin = loadPrepared (rate, block);
    ASSERT_NE (plugin, nullptr);
    setState (*plugin, hostStateWithComponentState (given));
    EXPECT_EQ (parameter (*plugin, "drive").getCurrentValueAsText(), "5.5000"); // the slot in use

    const auto saved = stateOf (*plugin);
    auto fresh = loadPrepared (rate, block);
    ASSERT_NE (fresh, nullptr);
    setState (*fresh, saved);

    for (auto* instance : { plugin.get(), fresh.get() })
    {
        const auto document = qrvtest::stateDocumentOf (componentStateOf (stateOf (*instance)));
        ASSERT_NE (document, nullptr);
        EXPECT_EQ (qrvtest::slotDifference (*expected, *document), "");
    }
    expectSameParameters (*plugin, *fresh, "fresh instance");
}
