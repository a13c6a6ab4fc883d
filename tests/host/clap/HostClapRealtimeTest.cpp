// Realtime safety of the .clap's audio-thread calls, seen from the host: process with parameter
// events inside the blocks, and params.flush while active, neither allocate, free, wait nor do
// I/O, and take no lock but the framework's own around its parameter listeners (the allocation
// guard of tests/support intercepts them in the whole process).
#include "ClapTestSupport.h"
#include "support/AllocationGuard.h"

#include <gtest/gtest.h>

using namespace qrvclaptest;

namespace
{
std::string describe (const std::vector<qrvtest::RecordedCall>& calls)
{
    std::string text;
    for (size_t i = 0; i < calls.size() && i < 5; ++i)
        text += qrvtest::describeCall (calls[i]) + "\n";
    return text;
}

struct AudioThreadCalls
{
    qrvtest::RealtimeViolations total;
    std::vector<qrvtest::RecordedCall> calls;
};

/** Processes 200 blocks with parameter events inside them (every parameter but oversampling
    moves at random samples, bypass now and then) and flushes once while active, at this
    oversampling choice; what the audio thread did after a warm-up. */
AudioThreadCalls recordAudioThread (int os)
{
    AudioThreadCalls result;
    auto rig = makeRig();
    if (rig == nullptr)
        return result;
    auto& plugin = *rig->plugin;
    const auto params = plugin.paramInfos();
    qrvclap::InputEvents choice;
    choice.setValue (0, rig->idOf ("oversampling"), os);
    plugin.flushInactive (choice);

    constexpr std::uint32_t block = 256;
    constexpr int numBlocks = 200;
    juce::Random rng (os + 17);
    std::vector<std::unique_ptr<qrvclap::InputEvents>> events;
    for (int b = 0; b < numBlocks; ++b)
    {
        events.push_back (std::make_unique<qrvclap::InputEvents>());
        for (const auto& p : params)
        {
            if (p.name == "Oversampling" || ! rng.nextBool())
                continue;
            const double v = (p.flags & CLAP_PARAM_IS_BYPASS) != 0 ? (rng.nextInt (8) == 0 ? 1.0 : 0.0)
                             : (p.flags & CLAP_PARAM_IS_STEPPED) != 0
                                 ? (double) rng.nextInt ((int) p.maxValue + 1)
                                 : p.minValue + (p.maxValue - p.minValue) * rng.nextDouble();
            events.back()->setValue ((std::uint32_t) rng.nextInt ((int) block), p.id, v);
        }
    }
    qrvclap::InputEvents flushed;
    flushed.setValue (0, rig->idOf ("drive"), 5.0);
    flushed.setValue (0, rig->idOf ("mix"), 0.25);

    if (! plugin.activate (48000.0, 1, block))
    {
        ADD_FAILURE() << "activate failed";
        return result;
    }
    rig->onAudioThread (
        [&]
        {
            qrvhosttest::TestSignal signal (48000.0);
            juce::AudioBuffer<float> in (2, (int) block), out (2, (int) block);
            qrvclap::OutputEvents outEvents;
            auto measure = [&] (auto&& call, bool counted)
            {
                qrvtest::RealtimeScope scope;
                call();
                scope.end();
                if (! counted)
                    return;
                const auto v = scope.violations();
                result.total.allocations += v.allocations;
                result.total.frees += v.frees;
                result.total.locks += v.locks;
                result.total.waits += v.waits;
                result.total.io += v.io;
                if (v.total() > 0)
                {
                    const auto recorded = scope.recordedCalls();
                    result.calls.insert (result.calls.end(), recorded.begin(), recorded.end());
                }
            };

            // Warm-up calls first: first use on this thread (thread-local storage).
            measure ([&] { plugin.flushActive (flushed); }, false);
            measure ([&] { plugin.flushActive (flushed); }, true);
            plugin.startProcessing();
            for (int b = -10; b < numBlocks; ++b)
            {
                signal.fill (in, 0, (int) block);
                outEvents.clear();
                const auto& list = b < 0 ? flushed : *events[(size_t) b];
                measure (
                    [&] {
                        plugin.process (in.getArrayOfReadPointers(), out.getArrayOfWritePointers(), 2, block, list,
                                        &outEvents);
                    },
                    b >= 0);
            }
            plugin.stopProcessing();
        });
    plugin.deactivate();
    return result;
}
} // namespace

TEST (HostClapRealtime, ProcessAndFlushNeitherAllocateNorWaitWithParametersMoving)
{
    if (! qrvtest::realtimeChecksAvailable())
        GTEST_SKIP() << "allocation interception is unavailable in sanitizer builds";

    for (const int os : { 0, 3 })
    {
        SCOPED_TRACE (qrvhosttest::oversamplingNames[os]);
        const auto recorded = recordAudioThread (os);
        const auto& t = recorded.total;
        EXPECT_EQ (t.allocations + t.frees + t.waits + t.io, 0)
            << t.allocations << " allocations, " << t.frees << " frees, " << t.waits << " waits, " << t.io
            << " I/O calls; the first calls:\n"
            << describe (recorded.calls);
        if (t.locks > 0)
            std::cout << "[ info     ] " << qrvhosttest::oversamplingNames[os] << ": " << t.locks
                      << " lock acquisitions on the audio thread\n";
    }
}

// The only lock allowed is the framework's own around a parameter's listeners (the VST3 takes it
// too), not one taken by a listener or by the adapter.
TEST (HostClapRealtime, ProcessAndFlushTakeNoLockOfTheirOwn)
{
    if (! qrvtest::realtimeChecksAvailable())
        GTEST_SKIP() << "allocation interception is unavailable in sanitizer builds";

    for (const int os : { 0, 3 })
    {
        SCOPED_TRACE (qrvhosttest::oversamplingNames[os]);
        const auto recorded = recordAudioThread (os);
        std::vector<qrvtest::RecordedCall> own;
        for (const auto& call : recorded.calls)
            if (! qrvtest::callPassesThrough (call, "AudioProcessorParameter::sendValueChangedMessageToListeners"))
                own.push_back (call);
        EXPECT_TRUE (own.empty()) << own.size() << " locks and other calls outside the parameter listeners:\n"
                                  << describe (own);
    }
}
