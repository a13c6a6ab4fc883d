// The .clap's latency: the VST3's for every oversampling choice; a new choice while processing
// asks the host for a restart (CLAP lets the latency change only while deactivated), after which
// the new latency is reported. Through it all, no call at the wrong time or from the wrong thread.
#include "ClapTestSupport.h"

#include <gtest/gtest.h>

using namespace qrvclaptest;

namespace
{
constexpr double rate = 48000.0;
constexpr std::uint32_t block = 256;

int vst3Latency (int oversamplingIndex)
{
    auto vst3 = qrvhosttest::loadPrepared (rate, (int) block);
    if (vst3 == nullptr)
        return -1;
    qrvhosttest::setChoice (*vst3, "oversampling", oversamplingIndex, 4);
    qrvhosttest::runOnAudioThread (
        [&]
        {
            juce::AudioBuffer<float> silence (2, (int) block);
            silence.clear();
            juce::MidiBuffer midi;
            vst3->processBlock (silence, midi);
        });
    qrvhosttest::reprepare (*vst3, rate, (int) block);
    return vst3->getLatencySamples();
}

/** Processes `blocks` blocks of the test signal, with `events` in the first. */
void processBlocks (ClapRig& rig, int blocks, const qrvclap::InputEvents& events)
{
    rig.onAudioThread (
        [&]
        {
            qrvhosttest::TestSignal signal (rate);
            juce::AudioBuffer<float> in (2, (int) block), out (2, (int) block);
            qrvclap::InputEvents none;
            for (int b = 0; b < blocks; ++b)
            {
                signal.fill (in, 0, (int) block);
                rig.plugin->process (in.getArrayOfReadPointers(), out.getArrayOfWritePointers(), 2, block,
                                     b == 0 ? events : none);
            }
        });
}
} // namespace

TEST (HostClapLatency, EveryOversamplingChoiceReportsTheVst3sLatency)
{
    for (int os = 0; os < 4; ++os)
    {
        SCOPED_TRACE (qrvhosttest::oversamplingNames[os]);
        const int expected = vst3Latency (os);
        ASSERT_GE (expected, 0);
        EXPECT_EQ (expected == 0, os == 0);

        auto rig = makeRig();
        ASSERT_NE (rig, nullptr);
        qrvclap::InputEvents choice;
        choice.setValue (0, rig->idOf ("oversampling"), os);
        rig->plugin->flushInactive (choice);
        ASSERT_TRUE (rig->plugin->activate (rate, 1, block));
        EXPECT_EQ ((int) rig->plugin->latencySamples(), expected);
        // Inactive, a new choice needs no restart.
        EXPECT_EQ (rig->host.requests().restart, 0);
    }
}

TEST (HostClapLatency, ANewChoiceWhileProcessingRequestsARestartThenReportsTheNewLatency)
{
    struct Case
    {
        int from, to;
    };
    for (const auto& c : { Case{ 2, 3 }, Case{ 3, 0 }, Case{ 0, 1 } })
    {
        SCOPED_TRACE (std::string (qrvhosttest::oversamplingNames[c.from]) + " to "
                      + qrvhosttest::oversamplingNames[c.to]);
        const int before = vst3Latency (c.from), after = vst3Latency (c.to);
        ASSERT_NE (before, after);

        auto rig = makeRig();
        ASSERT_NE (rig, nullptr);
        const auto oversampling = rig->idOf ("oversampling");
        qrvclap::InputEvents start;
        start.setValue (0, oversampling, c.from);
        rig->plugin->flushInactive (start);
        ASSERT_TRUE (rig->plugin->activate (rate, 1, block));
        ASSERT_EQ ((int) rig->plugin->latencySamples(), before);
        rig->onAudioThread ([&] { rig->plugin->startProcessing(); });
        rig->host.clearRequests(); // what activating may tell the host is its own business

        // Other parameters moving ask for nothing.
        qrvclap::InputEvents drive;
        drive.setValue (0, rig->idOf ("drive"), 7.0);
        drive.setValue (100, rig->idOf ("mode"), 2.0);
        processBlocks (*rig, 10, drive);
        rig->host.serveMainThreadFor (std::chrono::milliseconds (50), [] { qrvtest::pumpMessages (1); });
        EXPECT_EQ (rig->host.requests().restart, 0);
        EXPECT_EQ (rig->host.requests().latencyChanged, 0);

        qrvclap::InputEvents change;
        change.setValue (64, oversampling, c.to);
        processBlocks (*rig, 10, change);
        // The request may come from the audio thread or, through a callback, from the main thread.
        for (int i = 0; i < 200 && rig->host.requests().restart == 0; ++i)
            rig->host.serveMainThreadFor (std::chrono::milliseconds (10), [] { qrvtest::pumpMessages (1); });
        EXPECT_GE (rig->host.requests().restart, 1) << "no restart requested";
        EXPECT_EQ (rig->plugin->value (oversampling), std::optional<double> ((double) c.to));

        // The host restarts the plug-in: the new latency holds from then on.
        ASSERT_TRUE (rig->host.takeRestartRequest());
        rig->onAudioThread ([&] { rig->plugin->stopProcessing(); });
        ASSERT_TRUE (rig->plugin->restart());
        EXPECT_EQ ((int) rig->plugin->latencySamples(), after);
        rig->host.serveMainThreadFor (std::chrono::milliseconds (20), [] { qrvtest::pumpMessages (1); });

        // Processing again asks for no further restart.
        rig->host.clearRequests();
        rig->onAudioThread ([&] { rig->plugin->startProcessing(); });
        processBlocks (*rig, 10, qrvclap::InputEvents{});
        rig->host.serveMainThreadFor (std::chrono::milliseconds (50), [] { qrvtest::pumpMessages (1); });
        EXPECT_EQ (rig->host.requests().restart, 0);
        EXPECT_EQ ((int) rig->plugin->latencySamples(), after);
    }
}
