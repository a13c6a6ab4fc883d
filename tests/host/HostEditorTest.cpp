// The editor opened and closed again and again while audio runs on another thread, and while
// automation reaches it from the audio thread. Works with whatever editor the plug-in makes;
// with an X display the editor is put on screen (attached to a real window) each time.
#include "HostTestSupport.h"

#include <gtest/gtest.h>

using namespace qrvhosttest;

namespace
{
void openAndCloseRepeatedly (juce::AudioPluginInstance& plugin, int times)
{
    for (int i = 0; i < times; ++i)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (plugin.createEditorIfNeeded());
        ASSERT_NE (editor, nullptr) << "opening " << i;
        EXPECT_GT (editor->getWidth(), 0);
        EXPECT_GT (editor->getHeight(), 0);
        if (haveDisplay())
        {
            editor->addToDesktop (0);
            editor->setVisible (true);
        }
        pumpMessages (i % 5 == 0 ? 120 : 30); // some long enough for the editor's timers to run
        plugin.editorBeingDeleted (editor.get());
        editor.reset();
        pumpMessages (5);
    }
}
} // namespace

TEST (HostEditor, OpensAndClosesRepeatedlyWhileAudioRuns)
{
    auto plugin = loadPrepared (48000.0, 256);
    ASSERT_NE (plugin, nullptr);
    ASSERT_TRUE (plugin->hasEditor());

    BackgroundAudio audio (*plugin, 48000.0, 256);
    openAndCloseRepeatedly (*plugin, scaled (25, 5));
    audio.stop();

    EXPECT_EQ (audio.problem(), "");
    EXPECT_GT (audio.blocksProcessed(), 0);
}

TEST (HostEditor, OpensAndClosesWhileAutomationArrivesFromTheAudioThread)
{
    auto plugin = loadPrepared (48000.0, 256);
    ASSERT_NE (plugin, nullptr);

    std::atomic<bool> running{ true };
    std::string problem;
    std::thread audioThread (
        [&]
        {
            juce::Random rng (3);
            TestSignal signal (48000.0);
            juce::AudioBuffer<float> buffer (2, 256);
            juce::MidiBuffer midi;
            auto& params = plugin->getParameters();
            auto* bypass = &parameter (*plugin, "bypass");
            while (running.load())
            {
                auto* p = params[rng.nextInt (params.size())];
                // Bypass stays off so that the engine keeps running.
                p->setValue (p == bypass ? 0.0f : rng.nextFloat());
                signal.fill (buffer, 0, 256);
                plugin->processBlock (buffer, midi);
                if (problem.empty())
                    problem = findBadSample (buffer, 256);
            }
        });

    openAndCloseRepeatedly (*plugin, scaled (15, 4));
    running = false;
    audioThread.join();
    EXPECT_EQ (problem, "");
}
