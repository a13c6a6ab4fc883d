// States saved by version 1.0.0 load into today's processor with every parameter as it was saved,
// and saving again writes the same bytes.
#include "plugin/PluginProcessor.h"
#include "support/SavedStates.h"

#include <gtest/gtest.h>

#include <set>

using namespace qrvtest;

TEST (SavedStates, StatesSavedBy100RestoreEveryParameter)
{
    // Keeps the framework initialised for the whole loop, before any processor is built.
    juce::ScopedJuceInitialiser_GUI juceInit;
    for (const auto& state : statesSavedBy100())
    {
        // Tags every failure below with the saved state's file name.
        SCOPED_TRACE (state.file);
        const auto blob = state.blob();
        ASSERT_GT (blob.getSize(), 0u);

        // A fresh processor for each state, so values left by an earlier state cannot hide a
        // parameter the blob fails to restore.
        QRVHmx07AudioProcessor processor;
        processor.setStateInformation (blob.getData(), (int) blob.getSize());

        std::set<juce::String> listed;
        for (const auto& p : state.parameters)
        {
            listed.insert (p.id);
            // Each listed parameter is checked twice: its raw value to within 1e-4, and its shown
            // text exactly.
            auto* parameter = processor.apvts.getParameter (p.id);
            ASSERT_NE (parameter, nullptr) << p.id;
            EXPECT_NEAR (processor.apvts.getRawParameterValue (p.id)->load(), p.value, 1.0e-4f) << p.id;
            EXPECT_EQ (parameter->getCurrentValueAsText(), p.text) << p.id;
        }
        // Every parameter the processor has must appear exactly once in the saved list, so a
        // parameter with no expected value fails here.
        for (auto* p : processor.getParameters())
            EXPECT_EQ (listed.count (dynamic_cast<juce::RangedAudioParameter*> (p)->getParameterID()), 1u)
                << p->getName (64) << " has no expected value";

        // The state saved again must equal the loaded blob byte for byte; on failure the new bytes
        // are printed as text.
        juce::MemoryBlock again;
        processor.getStateInformation (again);
        EXPECT_EQ (again, blob) << "saved again:\n" << again.toString();
    }
}
