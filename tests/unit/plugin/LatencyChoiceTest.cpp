// The project's latency choice: following oversampling (the default, and every state saved before
// there was a choice) or fixed at the largest latency; saved with the host state only.
#include "plugin/FactoryPresets.h"
#include "plugin/ParameterTreeOwner.h"
#include "plugin/PluginProcessor.h"
#include "state/StoredParameters.h"
#include "support/MessagePump.h"
#include "support/ParameterChange.h"
#include "support/ProcessorState.h"
#include "support/SavedStates.h"
#include "support/SlotStates.h"
#include "support/StateBlob.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using qrvtest::restoreState;
using qrvtest::saveState;

namespace
{
int latencyAt (int oversamplingIndex, bool fixed)
{
    QRVHmx07AudioProcessor p;
    p.setFixedLatency (fixed);
    qrvtest::setParameter (p, "oversampling", (float) oversamplingIndex);
    p.prepareToPlay (48000.0, 256);
    return p.getLatencySamples();
}

struct LatencyChoiceTest : ::testing::Test
{
    juce::ScopedJuceInitialiser_GUI juceInit;
    QRVHmx07AudioProcessor processor;
    juce::MidiBuffer midi;
};
} // namespace

// Index 3 sets the reference: with the choice fixed, every index from 0 to 3 must report what
// following reports at index 3.
TEST_F (LatencyChoiceTest, FixedReportsTheLargestLatencyWhateverTheOversampling)
{
    EXPECT_FALSE (processor.isLatencyFixed());
    const int largest = latencyAt (3, false);
    for (int index = 0; index < 4; ++index)
        EXPECT_EQ (latencyAt (index, true), largest) << index;

    processor.setFixedLatency (true);
    processor.prepareToPlay (48000.0, 256);
    juce::AudioBuffer<float> buffer (2, 256);
    buffer.clear();
    // Each pass changes the oversampling, runs a block and pumps messages for three latency polls,
    // so any latency change posted after the block has had time to arrive; fixed must hold the
    // largest anyway. The order ends at index 2, which the following check below relies on.
    for (float choice : { 0.0f, 1.0f, 3.0f, 2.0f })
    {
        qrvtest::setParameter (processor, "oversampling", choice);
        processor.processBlock (buffer, midi);
        qrvtest::pumpMessages (3 * QRVHmx07AudioProcessor::latencyPollMs);
        EXPECT_EQ (processor.getLatencySamples(), largest) << choice;
    }

    // Following again, the host is told the 4X latency after the next block.
    processor.setFixedLatency (false);
    processor.processBlock (buffer, midi);
    // The new latency arrives through the message queue after the block, so the check waits for it
    // rather than reading once.
    EXPECT_TRUE (qrvtest::pumpUntil ([&] { return processor.getLatencySamples() == latencyAt (2, false); }));
}

TEST_F (LatencyChoiceTest, TheHostStateKeepsFixedAndAReaderWithoutTheChoiceIgnoresIt)
{
    qrvtest::setParameter (processor, "drive", 7.0f);
    processor.setFixedLatency (true);
    // The saved blob is parsed back into its XML document to show the choice is written as a
    // LATENCY element whose mode is "fixed".
    const auto blob = saveState (processor);
    const auto document = qrvtest::stateDocumentOf (blob);
    ASSERT_NE (document, nullptr);
    ASSERT_NE (document->getChildByName ("LATENCY"), nullptr);
    EXPECT_EQ (document->getChildByName ("LATENCY")->getStringAttribute ("mode"), "fixed");

    // Restoring into a fresh processor must bring back both the parameters and the choice.
    QRVHmx07AudioProcessor restored;
    restoreState (restored, blob);
    EXPECT_TRUE (restored.isLatencyFixed());
    EXPECT_FLOAT_EQ (restored.apvts.getRawParameterValue ("drive")->load(), 7.0f);
    // The choice is kept beside the parameter tree, not inside it, which is why presets built from
    // the tree never see it.
    EXPECT_FALSE (restored.apvts.state.getChildWithName ("LATENCY").isValid()) << "the choice is not in the tree";
    // Saving the restored processor gives the same bytes, so the round trip neither loses nor adds
    // anything.
    EXPECT_EQ (saveState (restored), blob);

    // A reader that knows nothing of the choice takes the parameters and binds nothing to it.
    ParameterTreeOwner older;
    // readStoredParameters stands in for a reader that knows only parameters: the LATENCY element
    // must not count as stray and must add nothing.
    const auto read = readStoredParameters (document->toString(), older.apvts);
    ASSERT_NE (read.tree, nullptr);
    EXPECT_TRUE (read.strayElements.isEmpty());
    EXPECT_TRUE (read.added.isEmpty());
    older.apvts.replaceState (juce::ValueTree::fromXml (*read.tree));
    EXPECT_FLOAT_EQ (older.apvts.getRawParameterValue ("drive")->load(), 7.0f);

    // Following writes the state exactly as before there was a choice.
    processor.setFixedLatency (false);
    // With following chosen, no LATENCY element is written, so the state matches one saved before
    // the choice existed.
    EXPECT_EQ (saveState (processor).toString().contains ("LATENCY"), false);
}

TEST_F (LatencyChoiceTest, StatesWithoutTheChoiceRestoreAsFollowing)
{
    for (const auto& state : qrvtest::statesSavedBy100())
    {
        SCOPED_TRACE (state.file);
        const auto blob = state.blob();
        // Fixed is turned on before each restore, so a state without the element must actively
        // reset the choice to following.
        processor.setFixedLatency (true);
        restoreState (processor, blob);
        EXPECT_FALSE (processor.isLatencyFixed());
        EXPECT_EQ (saveState (processor), blob);
    }
    processor.setFixedLatency (true);
    // A state holding both slots carries no LATENCY element either, so it also restores as
    // following.
    restoreState (processor, qrvtest::stateBlob (qrvtest::stateWithBothSlots));
    EXPECT_FALSE (processor.isLatencyFixed());

    // Anything but exactly "fixed" follows.
    for (const char* element :
         { "<LATENCY/>", "<LATENCY mode=\"FIXED\"/>", "<LATENCY mode=\"follows\"/>", "<latency mode=\"fixed\"/>" })
    {
        SCOPED_TRACE (element);
        processor.setFixedLatency (true);
        // Each variant differs from the accepted form by a missing attribute, a different value,
        // or a different case in the value or the element name, so matching must be exact.
        restoreState (processor, qrvtest::stateBlob (std::string ("<PARAMETERS><PARAM id=\"drive\" value=\"3\"/>")
                                                     + element + "</PARAMETERS>"));
        EXPECT_FALSE (processor.isLatencyFixed());
    }
}

TEST_F (LatencyChoiceTest, PresetsNeitherCarryNorChangeTheChoice)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile ("qrv-latency-presets-" + juce::Uuid().toString());
    ASSERT_TRUE (folder.createDirectory());
    // The preset manager gets no lock here; only the message thread touches it in this test.
    PresetManager manager (processor.apvts, factoryPresets(), folder);
    processor.setFixedLatency (true);
    ASSERT_TRUE (manager.savePreset ("Saved").wasOk());
    // Even with fixed on, the written preset file holds only parameters.
    EXPECT_FALSE (folder.getChildFile ("Saved.qrvpreset").loadFileAsString().contains ("LATENCY"));

    // A hand-written preset that does carry a LATENCY element checks the loading side: drive 9 is
    // taken, and the element is ignored.
    ASSERT_TRUE (
        folder.getChildFile ("Hand Made.qrvpreset")
            .replaceWithText (R"(<PARAMETERS><PARAM id="drive" value="9"/><LATENCY mode="fixed"/></PARAMETERS>)"));
    manager.refreshPresetList();
    processor.setFixedLatency (false);
    const auto entry = std::find_if (manager.getEntries().begin(), manager.getEntries().end(),
                                     [] (const PresetEntry& e) { return e.name == "Hand Made"; });
    ASSERT_NE (entry, manager.getEntries().end());
    // The entry's index is its distance from begin, since the entries list is ordered by the
    // store.
    manager.loadPreset ((int) (entry - manager.getEntries().begin()));
    EXPECT_FLOAT_EQ (processor.apvts.getRawParameterValue ("drive")->load(), 9.0f);
    EXPECT_FALSE (processor.isLatencyFixed());
    EXPECT_FALSE (saveState (processor).toString().contains ("LATENCY"));
    folder.deleteRecursively();
}
