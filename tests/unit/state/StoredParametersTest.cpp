// The one reader of stored parameter documents (host states, preset files): what it refuses, and
// what it reports having changed in what it accepts. The effect on the processor and the preset
// manager is checked in their own tests.
#include "plugin/PluginProcessor.h"
#include "state/StoredParameters.h"
#include "support/ParameterChange.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using Refusal = StoredParameters::Refusal;

// One row of the table: the text handed to the reader and every field of its result that is
// checked against it.
struct DocumentCase
{
    // Shown by SCOPED_TRACE, so a failing expectation names the row it came from.
    const char* name;
    std::string text;
    Refusal refusal;
    const char* error; // part of the message, when refused
    // Names of parameters whose stored value the reader reported as unusable, as "drive" with
    // value "nan" in the "not a number" row.
    juce::StringArray unusableValues;
    // Tag names of children that are not PARAM, as "OTHER" in the same row.
    juce::StringArray strayElements;
    // How many parameters the reader filled in: 11 in all, so one given leaves 10 and none leaves
    // 11. In "not a number", drive is present but unusable and mix sits only in an OTHER element,
    // yet the row still expects 11: an unusable value is counted as added too.
    int numAdded;
};

// One PARAM for each of the 11 parameter ids, so "complete" expects nothing added and the tree
// check below expects 11 children.
const juce::String allParams = "<PARAM id=\"drive\" value=\"7\"/><PARAM id=\"mix\" value=\"0.7\"/>"
                               "<PARAM id=\"low_freq\" value=\"100\"/><PARAM id=\"high_freq\" value=\"350\"/>"
                               "<PARAM id=\"mode\" value=\"2\"/><PARAM id=\"output\" value=\"-2\"/>"
                               "<PARAM id=\"tone\" value=\"0\"/><PARAM id=\"presence\" value=\"3\"/>"
                               "<PARAM id=\"oversampling\" value=\"3\"/><PARAM id=\"auto_gain\" value=\"1\"/>"
                               "<PARAM id=\"bypass\" value=\"0\"/>";
} // namespace

TEST (StoredParameters, RefusesWhatTheParserMishandlesAndOtherRootsAndReportsWhatItChanged)
{
    // Sets up JUCE for the duration of the test, before the processor is built.
    juce::ScopedJuceInitialiser_GUI juceInit;
    // Supplies apvts: the parameter ids and the current values the reader checks documents against
    // and fills gaps from.
    QRVHmx07AudioProcessor processor;

    // Accepted rows come first, then rows refused as unreadable (parser trouble or bad encoding),
    // then rows refused for their root element. Every refused row expects no lists and 0 added.
    const std::vector<DocumentCase> cases{
        { "complete",
          "<?xml version=\"1.0\"?>\n<PARAMETERS>" + allParams.toStdString() + "</PARAMETERS>",
          Refusal::none,
          "",
          {},
          {},
          0 },
        { "one parameter",
          "<PARAMETERS><PARAM id=\"drive\" value=\"7\"/></PARAMETERS>",
          Refusal::none,
          "",
          {},
          {},
          10 },
        { "empty tree", "<PARAMETERS/>", Refusal::none, "", {}, {}, 11 },
        { "not a number",
          "<PARAMETERS><PARAM id=\"drive\" value=\"nan\"/><OTHER id=\"mix\"/></PARAMETERS>",
          Refusal::none,
          "",
          { "drive" },
          { "OTHER" },
          11 },
        { "processing instruction",
          "<PARAMETERS><?a?>b<PARAM id=\"drive\" value=\"7\"/></PARAMETERS>",
          Refusal::unreadable,
          "processing instruction",
          {},
          {},
          0 },
        { "declaration not closed",
          "<?xml version=\"1.0\" <PARAMETERS/>",
          Refusal::unreadable,
          "declaration",
          {},
          {},
          0 },
        { "broken UTF-8",
          "<PARAMETERS><PARAM id=\"drive\" value=\"7\"/><PARAM id=\"\xe2\x82\"/></PARAMETERS>",
          Refusal::unreadable,
          "UTF-8",
          {},
          {},
          0 },
        { "broken UTF-8 that the framework decodes as the end of the text",
          "<PARAMETERS><PARAM id=\"drive\" value=\"7\"/></\xf0\xf0PARAMETERS>",
          Refusal::unreadable,
          "UTF-8",
          {},
          {},
          0 },
        { "not XML", "drive = 7", Refusal::unreadable, "", {}, {}, 0 },
        { "empty", "", Refusal::unreadable, "", {}, {}, 0 },
        { "other root",
          "<STATE><PARAM id=\"drive\" value=\"7\"/></STATE>",
          Refusal::otherRoot,
          "<STATE> root element instead of <PARAMETERS>",
          {},
          {},
          0 },
        { "root in lower case", "<parameters/>", Refusal::otherRoot, "<parameters>", {}, {}, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The explicit byte count hands the whole std::string to fromUTF8, including the malformed
        // sequences of the UTF-8 rows.
        const auto stored =
            readStoredParameters (juce::String::fromUTF8 (c.text.data(), (int) c.text.size()), processor.apvts);
        EXPECT_EQ (stored.refusal, c.refusal);
        // A tree comes back exactly when the document is accepted.
        EXPECT_EQ (stored.tree == nullptr, c.refusal != Refusal::none);
        EXPECT_TRUE (stored.error.contains (c.error)) << stored.error;
        // Together with the check above, this gives a message only on refusal and an empty one on
        // acceptance.
        EXPECT_EQ (stored.error.isEmpty(), c.refusal == Refusal::none) << stored.error;
        EXPECT_EQ (stored.unusableValues, c.unusableValues);
        EXPECT_EQ (stored.strayElements, c.strayElements);
        EXPECT_EQ (stored.added.size(), c.numAdded);
        // An accepted tree is already complete. The "nan" value and the OTHER element from the
        // "not a number" row must be gone from it, leaving one PARAM per parameter.
        if (stored.tree != nullptr)
        {
            // Every parameter appears once, in a PARAM with a number for a value.
            EXPECT_EQ (stored.tree->getNumChildElements(), 11);
            for (auto* param : stored.tree->getChildIterator())
            {
                EXPECT_EQ (param->getTagName(), "PARAM");
                // A value kept as "nan" would fail here.
                EXPECT_FALSE (std::isnan (param->getStringAttribute ("value").getFloatValue()));
            }
        }
    }
}

TEST (StoredParameters, AddedParametersKeepTheValuesInEffectAndRepeatedAttributesKeepTheFirst)
{
    juce::ScopedJuceInitialiser_GUI juceInit;
    QRVHmx07AudioProcessor processor;
    // Moves tone away from whatever the document holds, so the check below can tell whether an
    // added parameter takes the processor's current value (5) rather than some other one.
    qrvtest::setParameter (processor, "tone", 5.0f);

    // The drive element carries value twice; "7" comes first.
    const auto stored = readStoredParameters ("<PARAMETERS><PARAM id=\"drive\" value=\"7\" value=\"3\"/></PARAMETERS>",
                                              processor.apvts);
    ASSERT_NE (stored.tree, nullptr);
    EXPECT_EQ (stored.tree->getChildByAttribute ("id", "drive")->getStringAttribute ("value"), "7");
    // Two attributes (id and one value) means the repeated value was dropped, not kept beside the
    // first.
    EXPECT_EQ (stored.tree->getChildByAttribute ("id", "drive")->getNumAttributes(), 2);
    // Drive is in the document, so it is not among the added ones even with its repeated
    // attribute.
    EXPECT_FALSE (stored.added.contains ("drive"));
    EXPECT_TRUE (stored.added.contains ("tone"));
    EXPECT_FLOAT_EQ (stored.tree->getChildByAttribute ("id", "tone")->getStringAttribute ("value").getFloatValue(),
                     5.0f);
}
