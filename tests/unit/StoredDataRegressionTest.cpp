// Damaged host states and preset files found by fuzzing (fuzz/), each handed to the processor's
// setStateInformation and, as a preset file, to PresetManager::loadPreset. None may crash, hang
// or change a parameter; the processor keeps producing finite audio.
#include "plugin/PluginProcessor.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
struct Damaged
{
    const char* name;
    std::string text;
};

const std::vector<Damaged>& damagedDocuments()
{
    static const std::vector<Damaged> documents{
        // The framework's XML parser loops for ever on a processing instruction followed by text.
        { "processing instruction followed by text",
          "<PARAMETERS><?a?>b<PARAM id=\"drive\" value=\"7\"/></PARAMETERS>" },
        { "processing instruction after the declaration",
          "<?xml version=\"1.0\"?><PARAMETERS><PARAM id=\"drive\" value=\"7\"/><?x y?>z</PARAMETERS>" },
        // ...and reads past the end of text that ends in a broken UTF-8 sequence.
        { "broken UTF-8 at the end",
          "<?xml version\xff\xff\xff=\"<PARAMETERS><PARAM id=\"drive\" value=\"7\"/><PARAM id=T\"\xf4" },
        // ...including sequences whose continuation bytes the framework's own UTF-8 check does not test.
        { "broken continuation bytes",
          "<?xml version=\"1.0\" encoding=\"UTF-8\"\x01<?xm\"1.0\" encoding@"
          "\xf2\xf2\xf2\xf2\xf2\xf2\xf2\xf2\xf2\xf2\xf2\xf2\xf2\xf2\xf2\xf2\xf2\xf2\xf2\xf2\xf2\xf2\xf2\xf2\xf2\xf2\xbe"
          "\xf2\xf2\xf2\xf2\xf2\xf2\xf2\xf2\xf2\xf2\xf2\xf2\xf2\xf2\xf2\xf2\xf2\xf2\xf2\xf2\xf2\xf2\xf2\xf2\xf2\xf2"
          "\xf2\xf2\xf2\xf2\xf2\xf2\xf2\xf2\xf2\xf2\xf2\xf2\xf2\xf2\xf2\xf2\xf2\xf2\xf2\xf2\xf2\xf2\xf2\xf2\xf2\xf2"
          "\"1.0\" encoding@\xf2\xf2\xf2\xf2\xf2\xf2\xf2\xf2\xf2\xf2\xf2\xf2 version=\"1METERS><PAR.0\" AM id=\"edn\" "
          "value=\"1.0\"/><PARAoding=\"UTF-9\"?> <PARAMET\x01<?xm\"1.0\" enERS" },
        { "NaN value", "<PARAMETERS><PARAM id=\"drive\" value=\"nan\"/></PARAMETERS>" },
    };
    return documents;
}

juce::MemoryBlock stateBlob (const std::string& text)
{
    juce::MemoryBlock blob;
    blob.append ("VC2!", 4);
    const auto length = juce::ByteOrder::swapIfBigEndian ((juce::uint32) text.size());
    blob.append (&length, 4);
    blob.append (text.data(), text.size());
    blob.append ("", 1);
    return blob;
}

struct StoredDataRegression : ::testing::Test
{
    juce::ScopedJuceInitialiser_GUI juceInit;
    QRVHmx07AudioProcessor processor;
    juce::MidiBuffer midi;

    juce::StringArray parameterTexts()
    {
        juce::StringArray texts;
        for (auto* p : processor.getParameters())
            texts.add (p->getCurrentValueAsText());
        return texts;
    }

    void expectFiniteAudio (const char* name)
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

TEST_F (StoredDataRegression, DamagedHostStatesChangeNothing)
{
    for (const auto& d : damagedDocuments())
    {
        const auto before = parameterTexts();
        const auto blob = stateBlob (d.text);
        processor.setStateInformation (blob.getData(), (int) blob.getSize());
        EXPECT_EQ (parameterTexts(), before) << d.name;
        expectFiniteAudio (d.name);
    }
}

// A number whose exponent overflows the framework's number reader: a number all the same, which
// the parameter's range clamps.
TEST_F (StoredDataRegression, NumberWithAnOverlongExponentIsClampedToTheRange)
{
    const auto blob = stateBlob ("<PARAMETERS><PARAM id=\"tone\" value=\"1e22002200220\"/></PARAMETERS>");
    processor.setStateInformation (blob.getData(), (int) blob.getSize());
    const float tone = processor.apvts.getRawParameterValue ("tone")->load();
    EXPECT_TRUE (tone >= -12.0f && tone <= 12.0f) << tone;
    expectFiniteAudio ("overlong exponent");
}

TEST_F (StoredDataRegression, DamagedPresetFilesChangeNothing)
{
    const auto folder =
        juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("qrv-presets", "");
    ASSERT_TRUE (folder.createDirectory());
    for (const auto& d : damagedDocuments())
    {
        const auto file = folder.getChildFile ("Damaged.qrvpreset");
        ASSERT_TRUE (file.replaceWithData (d.text.data(), d.text.size()));
        PresetManager manager (processor.apvts, folder);
        const int index = manager.entries.size() - 1;
        ASSERT_EQ (manager.entries[index].name, "Damaged");

        const auto before = parameterTexts();
        manager.loadPreset (index);
        EXPECT_EQ (parameterTexts(), before) << d.name;
        expectFiniteAudio (d.name);
    }
    (void) folder.deleteRecursively();
}
