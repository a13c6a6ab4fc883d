// Damaged host states and preset files found by fuzzing (the regression entries of the fuzz
// corpora), each handed to the processor's setStateInformation and, as a preset file, to
// PresetManager::loadPreset. None may crash or hang; each changes exactly the parameters listed
// for it (most of them none), and the processor keeps producing finite audio.
#include "plugin/FactoryPresets.h"
#include "plugin/PluginProcessor.h"
#include "support/FuzzCorpus.h"
#include "support/StateBlob.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>

using namespace qrvtest;

namespace
{
using Values = std::map<juce::String, float>;

/** What each regression entry does to a processor at its defaults: the parameters it sets. An
    entry missing here fails the tests, so a new one comes with its expectation. */
const std::map<juce::String, Values>& expectedChanges()
{
    static const std::map<juce::String, Values> changes{
        // The framework's XML parser loops for ever on a processing instruction followed by text...
        { "fuzz_state/regression-processing-instruction", {} },
        { "fuzz_state/regression-processing-instruction-at-end", {} },
        { "fuzz_preset_file/regression-processing-instruction", {} },
        // ...and reads past the end of text that ends in a broken UTF-8 sequence,
        { "fuzz_state/regression-broken-utf8-at-end", {} },
        { "fuzz_state/regression-broken-utf8-after-declaration", {} },
        // including sequences whose continuation bytes its own UTF-8 check does not test.
        { "fuzz_state/regression-broken-continuation-bytes", {} },
        // A broken sequence that the framework decodes as the end of the text: a UTF-8 check
        // over the length the framework reports stops there, and the parser runs on past the end.
        { "fuzz_state/regression-broken-utf8-in-close-tag", {} },
        // A NaN would pass the range's clamping and reach the audio.
        { "fuzz_state/regression-nan-values", {} },
        // Repeated attributes: the first one is in effect.
        { "fuzz_state/regression-repeated-attributes", { { "low_freq", 90.0f }, { "drive", 5.0f } } },
    };
    return changes;
}

struct StoredDataRegression : ::testing::Test
{
    juce::ScopedJuceInitialiser_GUI juceInit;
    juce::MidiBuffer midi;

    static Values valuesOf (QRVHmx07AudioProcessor& processor)
    {
        Values values;
        for (auto* p : processor.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
                values[ranged->getParameterID()] = ranged->convertFrom0to1 (ranged->getValue());
        return values;
    }

    /** The processor's parameters are its defaults with the entry's expected changes. */
    static void expectChangedExactlyAsListed (QRVHmx07AudioProcessor& processor, const Values& defaults,
                                              const StoredDocument& d)
    {
        const auto expected = expectedChanges().find (d.name);
        ASSERT_NE (expected, expectedChanges().end()) << d.name << " has no expectation here";
        auto wanted = defaults;
        for (const auto& [id, value] : expected->second)
            wanted[id] = value;
        const auto actual = valuesOf (processor);
        for (const auto& [id, value] : wanted)
            EXPECT_FLOAT_EQ (actual.at (id), value) << d.name << ": " << id;
    }

    void expectFiniteAudio (QRVHmx07AudioProcessor& processor, const juce::String& name)
    {
        processor.prepareToPlay (48000.0, 256);
        juce::AudioBuffer<float> buffer (2, 256);
        for (int b = 0; b < 8; ++b)
        {
            for (int i = 0; i < 256; ++i)
                buffer.setSample (0, i, 0.5f * std::sin (0.03f * (float) (b * 256 + i))), buffer.setSample (1, i, 0.0f);
            processor.processBlock (buffer, midi);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 256; ++i)
                    ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i))) << name;
        }
    }
};
} // namespace

TEST_F (StoredDataRegression, EveryRegressionEntryHasItsExpectation)
{
    const auto documents = regressionDocuments();
    std::set<juce::String> found;
    for (const auto& d : documents)
    {
        EXPECT_FALSE (d.text.empty()) << d.name;
        found.insert (d.name);
    }
    for (const auto& [name, changes] : expectedChanges())
        EXPECT_TRUE (found.count (name) == 1) << name << " is not in the corpora";
}

TEST_F (StoredDataRegression, DamagedHostStatesChangeOnlyWhatTheyList)
{
    for (const auto& d : regressionDocuments())
    {
        QRVHmx07AudioProcessor processor;
        const auto defaults = valuesOf (processor);
        const auto blob = stateBlob (d.text);
        processor.setStateInformation (blob.getData(), (int) blob.getSize());
        expectChangedExactlyAsListed (processor, defaults, d);
        expectFiniteAudio (processor, d.name);
    }
}

// A number whose exponent overflows the framework's number reader: a number all the same, which
// the parameter's range clamps.
TEST_F (StoredDataRegression, NumberWithAnOverlongExponentIsClampedToTheRange)
{
    QRVHmx07AudioProcessor processor;
    const auto blob = stateBlob ("<PARAMETERS><PARAM id=\"tone\" value=\"1e22002200220\"/></PARAMETERS>");
    processor.setStateInformation (blob.getData(), (int) blob.getSize());
    const float tone = processor.apvts.getRawParameterValue ("tone")->load();
    EXPECT_TRUE (tone >= -12.0f && tone <= 12.0f) << tone;
    expectFiniteAudio (processor, "overlong exponent");
}

TEST_F (StoredDataRegression, DamagedPresetFilesChangeOnlyWhatTheyList)
{
    const auto folder =
        juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("qrv-presets", "");
    ASSERT_TRUE (folder.createDirectory());
    for (const auto& d : regressionDocuments())
    {
        QRVHmx07AudioProcessor processor;
        const auto defaults = valuesOf (processor);
        const auto file = folder.getChildFile ("Damaged.qrvpreset");
        ASSERT_TRUE (file.replaceWithData (d.text.data(), d.text.size()));
        PresetManager manager (processor.apvts, factoryPresets(), folder);
        const int index = manager.getEntries().size() - 1;
        ASSERT_EQ (manager.getEntries()[index].name, "Damaged");

        manager.loadPreset (index);
        expectChangedExactlyAsListed (processor, defaults, d);
        expectFiniteAudio (processor, d.name);
    }
    (void) folder.deleteRecursively();
}
