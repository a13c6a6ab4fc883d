// Compare and the listening modes are monitoring: the editor, the keyboard and the renderer's
// VST3 interface switch them; no state, preset or host call does.
#include "plugin/MonitorControl.h"
#include "plugin/PluginProcessor.h"

#include <gtest/gtest.h>

namespace
{
// The GUI initialiser is declared before the processor, so JUCE is set up before the processor is
// built and is torn down only after the processor is destroyed, because members are destroyed in
// reverse order.
struct MonitoringTest : ::testing::Test
{
    juce::ScopedJuceInitialiser_GUI juceInit;
    QRVHmx07AudioProcessor processor;

    // Returns the processor's whole saved state as raw bytes, so the tests can compare two states
    // byte for byte.
    juce::MemoryBlock state()
    {
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        return block;
    }
};
} // namespace

TEST_F (MonitoringTest, TheStateIsTheSameWhateverIsMonitored)
{
    // Captures the state before any monitoring change. Each pass then selects band or delta with
    // compare on, and the blob must still match it exactly.
    const auto plain = state();
    for (auto mode : { ListenMode::band, ListenMode::delta })
    {
        processor.setListenMode (mode);
        processor.setComparing (true);
        EXPECT_EQ (state(), plain) << (int) mode;
    }
    // The saved text is searched case-insensitively, so no spelling of either monitoring word may
    // appear anywhere in the state.
    EXPECT_FALSE (plain.toString().containsIgnoreCase ("delta"));
    EXPECT_FALSE (plain.toString().containsIgnoreCase ("compar"));
}

TEST_F (MonitoringTest, ARestoredStateOpensPlayingTheOutputWithoutCompare)
{
    processor.setListenMode (ListenMode::delta);
    processor.setComparing (true);
    // Saved while in delta with compare on. The restored instance must still open at
    // ListenMode::out with compare off, because neither setting travels in the state.
    const auto saved = state();

    QRVHmx07AudioProcessor restored;
    restored.setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_EQ (restored.getListenMode(), ListenMode::out);
    EXPECT_FALSE (restored.isComparing());
}

// What a host that asks the audio processor component for the plug-in's own interface gets.
TEST_F (MonitoringTest, TheVst3InterfaceSelectsTheListeningModeAndNothingElse)
{
    auto* extensions = processor.getVST3ClientExtensions();
    ASSERT_NE (extensions, nullptr);

    void* found = nullptr;
    // The query must succeed and hand back a non-null pointer, which is then used as
    // IQrvMonitorControl. The release() call below hands back the reference this query gave out.
    ASSERT_EQ (extensions->queryIAudioProcessor (IQrvMonitorControl::interfaceId, &found), Steinberg::kResultOk);
    ASSERT_NE (found, nullptr);
    auto* control = static_cast<IQrvMonitorControl*> (found);

    // The integer 2 selects delta and 1 selects band. The values -1, 3 and 1000 are each refused
    // with kInvalidArgument and leave band selected, and compare is never switched on through this
    // interface.
    EXPECT_EQ (control->setListenMode (2), Steinberg::kResultOk);
    EXPECT_EQ (processor.getListenMode(), ListenMode::delta);
    EXPECT_EQ (control->setListenMode (1), Steinberg::kResultOk);
    EXPECT_EQ (processor.getListenMode(), ListenMode::band);
    for (Steinberg::int32 bad : { -1, 3, 1000 })
    {
        EXPECT_EQ (control->setListenMode (bad), Steinberg::kInvalidArgument) << bad;
        EXPECT_EQ (processor.getListenMode(), ListenMode::band) << bad;
    }
    EXPECT_FALSE (processor.isComparing());
    control->release();

    // Every other interface, FUnknown's included, stays the framework's to answer.
    const Steinberg::TUID other = INLINE_UID (0x01020304, 0x05060708, 0x090a0b0c, 0x0d0e0f10);
    for (const Steinberg::TUID* iid : std::initializer_list<const Steinberg::TUID*>{ &other, &Steinberg::FUnknown_iid })
    {
        // found is preset to a non-null value, so the nullptr check below proves that the query
        // cleared it rather than leaving it untouched.
        found = &processor;
        EXPECT_NE (extensions->queryIAudioProcessor (*iid, &found), Steinberg::kResultOk);
        EXPECT_EQ (found, nullptr);
    }
}
