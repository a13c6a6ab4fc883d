// Realtime safety of the .clap's audio-thread calls, seen from the host: process with parameter
// events inside the blocks, and params.flush while active, neither allocate, free, lock, wait
// nor do I/O (the allocation guard of tests/support intercepts them in the whole process).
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
} // namespace

TEST (HostClapRealtime, ProcessAndFlushNeitherAllocateNorLockWithParametersMoving)
{
    if (! qrvtest::realtimeChecksAvailable())
        GTEST_SKIP() << "allocation interception is unavailable in sanitizer builds";

    for (const int os : { 0, 3 })
    {
        SCOPED_TRACE (qrvhosttest::oversamplingNames[os]);
        auto rig = makeRig();
        ASSERT_NE (rig, nullptr);
        auto& plugin = *rig->plugin;
        const auto params = plugin.paramInfos();
        qrvclap::InputEvents choice;
        choice.setValue (0, rig->idOf ("oversampling"), os);
        plugin.flushInactive (choice);

        // Events for every block, made beforehand: every parameter but oversampling moves at
        // random samples, bypass now and then.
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

        ASSERT_TRUE (plugin.activate (48000.0, 1, block));
        qrvtest::RealtimeViolations total;
        std::vector<qrvtest::RecordedCall> calls;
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
                    total.allocations += v.allocations;
                    total.frees += v.frees;
                    total.locks += v.locks;
                    total.waits += v.waits;
                    total.io += v.io;
                    if (v.total() > 0 && calls.size() < 5)
                    {
                        const auto recorded = scope.recordedCalls();
                        calls.insert (calls.end(), recorded.begin(), recorded.end());
                    }
                };

                measure ([&] { plugin.flushActive (flushed); }, false);
                measure ([&] { plugin.flushActive (flushed); }, true);
                plugin.startProcessing();
                for (int b = -10; b < numBlocks; ++b)
                {
                    signal.fill (in, 0, (int) block);
                    outEvents.clear();
                    const auto& list = b < 0 ? flushed : *events[(size_t) b];
                    // Warm-up blocks first: first use on this thread (thread-local storage).
                    measure (
                        [&] {
                            plugin.process (in.getArrayOfReadPointers(), out.getArrayOfWritePointers(), 2, block, list,
                                            &outEvents);
                        },
                        b >= 0);
                }
                plugin.stopProcessing();
            });
        EXPECT_EQ (total.total(), 0) << total.allocations << " allocations, " << total.frees << " frees, "
                                     << total.locks << " locks, " << total.waits << " waits, " << total.io
                                     << " I/O calls; the first:\n"
                                     << describe (calls);
    }
}
