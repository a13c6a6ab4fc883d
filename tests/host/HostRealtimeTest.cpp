// Realtime safety seen from the host: every allocation, free, lock, wait and file call made on
// the audio thread during a process call is intercepted (tests/support/AllocationGuard) and
// traced back to the code that made it. Calls are sorted by who made them: the plug-in's own
// processBlock, the VST3 framework code around it inside the plug-in module, or the test host.
#include "HostTestSupport.h"
#include "support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <string>
#include <thread>
#include <vector>

using namespace qrvhosttest;

namespace
{
constexpr const char* pluginModule = "QRV-HMX07.so";
constexpr const char* ownProcessBlock = "QRVHmx07AudioProcessor::processBlock";

enum class Origin
{
    processBlock, // the plug-in's own processBlock and what it calls
    framework,    // the VST3 framework code in the plug-in module, around processBlock
    host          // the test host (JUCE's VST3 hosting)
};

/** Distinct call chains seen on the audio thread, with how often each occurred. Calls are
    named when added, while the plug-in module is still loaded. */
class CallLog
{
public:
    struct Entry
    {
        std::string what, chain, stack;
        bool inLatencyNotification = false;
        juce::int64 count = 0;
    };

    void add (const std::vector<qrvtest::RecordedCall>& calls)
    {
        std::map<std::pair<std::string, std::vector<void*>>, std::pair<juce::int64, const qrvtest::RecordedCall*>>
            distinct;
        for (const auto& call : calls)
        {
            auto& d = distinct[{ call.what, std::vector<void*> (call.frames, call.frames + call.numFrames) }];
            if (d.first++ == 0)
                d.second = &call;
        }

        for (const auto& [key, d] : distinct)
        {
            const auto& call = *d.second;
            const auto origin = ! qrvtest::callPassesThroughModule (call, pluginModule) ? Origin::host
                                : qrvtest::callPassesThrough (call, ownProcessBlock)    ? Origin::processBlock
                                                                                        : Origin::framework;
            const char* stopAt = origin == Origin::processBlock ? ownProcessBlock
                                 : origin == Origin::framework  ? "JuceVST3Component::process"
                                                                : "VST3PluginInstance::processBlock";
            auto& e = entries[{ origin, std::string (call.what) + ": " + chainOf (call, stopAt) }];
            if (e.count == 0)
            {
                e.what = call.what;
                e.chain = chainOf (call, stopAt);
                e.stack = qrvtest::describeCall (call);
                e.inLatencyNotification = qrvtest::callPassesThrough (call, "AudioProcessor::setLatencySamples");
            }
            e.count += d.first;
        }
    }

    std::vector<Entry> from (Origin origin) const
    {
        std::vector<Entry> result;
        for (const auto& [key, e] : entries)
            if (key.first == origin)
                result.push_back (e);
        return result;
    }

private:
    /** "site <- caller <- ...", cut at the first frame naming `stopAt`. */
    static std::string chainOf (const qrvtest::RecordedCall& call, const char* stopAt)
    {
        const auto site = qrvtest::callSite (call);
        std::string text;
        bool started = false;
        for (int i = 0; i < call.numFrames; ++i)
        {
            const auto described = qrvtest::describeAddress (call.frames[i]);
            if (! started && described != site)
                continue; // the guard and the C/C++ runtime above the code that made the call
            if (started)
                text += " <- ";
            started = true;
            const auto frame = described.substr (0, described.rfind (" ["));
            text += frame;
            if (frame.find (stopAt) != std::string::npos)
                break;
        }
        return text;
    }

    std::map<std::pair<Origin, std::string>, Entry> entries;
};

std::string listOf (const std::vector<CallLog::Entry>& entries)
{
    std::string text;
    for (const auto& e : entries)
        text += "    " + std::to_string (e.count) + " x " + e.what + ": " + e.chain + "\n";
    return text.empty() ? "    none\n" : text;
}

void accumulate (qrvtest::RealtimeViolations& total, const qrvtest::RealtimeViolations& v)
{
    total.allocations += v.allocations;
    total.locks += v.locks;
    total.frees += v.frees;
    total.waits += v.waits;
    total.io += v.io;
}

/** Processes `numBlocks` measured blocks (after a warm-up) with every parameter but
    oversampling moving between blocks, and logs what the audio thread did. */
juce::int64 measure (juce::AudioPluginInstance& plugin, double rate, int block, int numBlocks, int seed, CallLog& log,
                     qrvtest::RealtimeViolations& total)
{
    juce::int64 measured = 0;
    std::vector<qrvtest::RecordedCall> raw;
    auto* oversampling = &parameter (plugin, "oversampling");
    auto* bypass = &parameter (plugin, "bypass");

    runOnAudioThread (
        [&]
        {
            juce::Random rng (seed);
            TestSignal signal (rate, seed);
            juce::AudioBuffer<float> buffer (2, block);
            juce::MidiBuffer midi;

            for (int b = -10; b < numBlocks; ++b)
            {
                for (auto* p : plugin.getParameters())
                    if (p != oversampling && rng.nextBool())
                        p->setValue (p == bypass ? (rng.nextInt (8) == 0 ? 1.0f : 0.0f) : rng.nextFloat());
                signal.fill (buffer, 0, block);

                qrvtest::RealtimeScope scope;
                plugin.processBlock (buffer, midi);
                scope.end();

                if (b < 0)
                    continue; // warm-up: first use on this thread (thread-local storage and the like)
                ++measured;
                accumulate (total, scope.violations());
                log.add (scope.recordedCalls());
            }
        });
    return measured;
}
} // namespace

TEST (HostRealtime, TheGuardSeesCallsMadeInsideThePluginModule)
{
    if (! qrvtest::realtimeChecksAvailable())
        GTEST_SKIP() << "allocation interception is unavailable in sanitizer builds";

    // Writing the state allocates inside the plug-in module: the guard must see that, and
    // name the plug-in's private functions.
    auto plugin = loadPrepared (48000.0, 256);
    ASSERT_NE (plugin, nullptr);
    juce::MemoryBlock state;
    qrvtest::RealtimeScope scope;
    plugin->getStateInformation (state);
    scope.end();

    EXPECT_GT (scope.violations().allocations, 0);
    bool named = false;
    for (const auto& call : scope.recordedCalls())
        named = named || qrvtest::callPassesThrough (call, "QRVHmx07AudioProcessor::getStateInformation");
    EXPECT_TRUE (named) << "no intercepted call was traced to the plug-in's getStateInformation";
}

// The plug-in's processBlock allocates nothing, frees nothing, takes no lock, waits for
// nothing and does no I/O, at every oversampling choice, with parameters moving. The VST3
// framework around it takes locks of its own (printed); it must not allocate, wait or do I/O.
TEST (HostRealtime, ProcessBlockNeitherAllocatesNorLocksWithParametersMoving)
{
    if (! qrvtest::realtimeChecksAvailable())
        GTEST_SKIP() << "allocation interception is unavailable in sanitizer builds";

    CallLog log;
    qrvtest::RealtimeViolations total;
    juce::int64 measured = 0;
    for (double rate : { 44100.0, 48000.0, 96000.0 })
        for (int block : { 64, 128, 256, 512, 1024 })
            for (int os = 0; os < 4; ++os)
            {
                auto plugin = loadPrepared (rate, block);
                ASSERT_NE (plugin, nullptr);
                setChoice (*plugin, "oversampling", os, 4);
                measured += measure (*plugin, rate, block, 40, (int) rate + block + os, log, total);
            }

    const auto own = log.from (Origin::processBlock);
    EXPECT_TRUE (own.empty()) << "processBlock did this on the audio thread:\n" << listOf (own);

    const auto framework = log.from (Origin::framework);
    std::printf ("[realtime] %lld blocks measured (3 rates x 5 block sizes x 4 oversampling choices); on the audio "
                 "thread, all in all: %lld allocations, %lld frees, %lld locks, %lld waits, %lld I/O calls\n"
                 "[realtime] by the VST3 framework inside the plug-in module, around processBlock:\n%s"
                 "[realtime] by the test host:\n%s",
                 (long long) measured, (long long) total.allocations, (long long) total.frees, (long long) total.locks,
                 (long long) total.waits, (long long) total.io, listOf (framework).c_str(),
                 listOf (log.from (Origin::host)).c_str());

    for (const auto& e : framework)
        EXPECT_NE (e.what.find ("lock"), std::string::npos) << "the framework did more than lock:\n" << e.stack;
}

namespace
{
/** The host's side of a latency change: the notifications the hosted instance hands its
    listeners, and on which thread. */
struct LatencyListener : juce::AudioProcessorListener
{
    std::atomic<int> notifications{ 0 }, offTheMessageThread{ 0 };

    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        if (! details.latencyChanged)
            return;
        ++notifications;
        if (! juce::MessageManager::existsAndIsCurrentThread())
            ++offTheMessageThread;
    }
};
} // namespace

// Blocks on which the oversampling choice changes, with a host listening: the latency changes,
// yet the audio thread does no more than on any other block. The plug-in's own code allocates
// nothing, takes no lock and makes no system call; nothing on the audio thread passes through the
// framework's latency notification; the host hears of the new latency on its message thread.
TEST (HostRealtime, OversamplingChangeBlockLeavesTheLatencyNotificationToTheMessageThread)
{
    if (! qrvtest::realtimeChecksAvailable())
        GTEST_SKIP() << "allocation interception is unavailable in sanitizer builds";

    constexpr double rate = 48000.0;
    constexpr int block = 512;
    auto plugin = loadPrepared (rate, block);
    ASSERT_NE (plugin, nullptr);
    LatencyListener listener;
    plugin->addListener (&listener);
    auto& oversampling = parameter (*plugin, "oversampling");
    auto& drive = parameter (*plugin, "drive");

    const int sequence[]{ 0, 3, 1, 2, 3, 0, 2 }; // from the default "4X"
    std::atomic<int> step{ -1 };
    std::atomic<bool> stepDone{ false };
    std::vector<CallLog> logs (std::size (sequence));
    std::vector<qrvtest::RealtimeViolations> counts (std::size (sequence));

    // One long-lived audio thread, as in a host; the message thread answers between changes.
    std::thread audio (
        [&]
        {
            TestSignal signal (rate);
            juce::AudioBuffer<float> buffer (2, block);
            juce::MidiBuffer midi;
            auto run = [&]
            {
                signal.fill (buffer, 0, block);
                plugin->processBlock (buffer, midi);
            };
            for (int b = 0; b < 10; ++b) // warm-up, automation included
            {
                drive.setValue ((float) b / 10.0f);
                run();
            }
            for (size_t i = 0; i < std::size (sequence); ++i)
            {
                while (step.load() != (int) i)
                    std::this_thread::sleep_for (std::chrono::milliseconds (1));
                for (int b = 0; b < 5; ++b)
                    run();

                oversampling.setValue ((float) sequence[i] / 3.0f);
                signal.fill (buffer, 0, block);
                qrvtest::RealtimeScope scope;
                plugin->processBlock (buffer, midi);
                scope.end();
                counts[i] = scope.violations();
                logs[i].add (scope.recordedCalls());
                stepDone = true;
            }
        });

    int previousLatency = plugin->getLatencySamples();
    int from = 2;
    for (size_t i = 0; i < std::size (sequence); ++i)
    {
        const int heardBefore = listener.notifications.load();
        stepDone = false;
        step = (int) i;
        while (! stepDone.load())
            pumpMessages (2);

        const int to = sequence[i];
        const auto where = std::string (oversamplingNames[from]) + " -> " + oversamplingNames[to];
        // The host hears of the new latency on its message thread.
        EXPECT_TRUE (qrvtest::pumpUntil ([&] { return plugin->getLatencySamples() != previousLatency; }))
            << where << ": the host did not hear of the new latency";
        EXPECT_GT (listener.notifications.load(), heardBefore) << where;
        const int latency = plugin->getLatencySamples();
        EXPECT_EQ (latency == 0, to == 0) << where << ": " << latency;

        const auto& v = counts[i];
        const auto own = logs[i].from (Origin::processBlock);
        const auto framework = logs[i].from (Origin::framework);
        std::printf ("[latency change] %s (reported latency %d -> %d samples): on the audio thread %lld allocations, "
                     "%lld frees, %lld locks, %lld waits, %lld I/O calls.\n"
                     "  in processBlock:\n%s"
                     "  in the VST3 framework around processBlock (delivering the parameter change):\n%s"
                     "  in the test host:\n%s",
                     where.c_str(), previousLatency, latency, (long long) v.allocations, (long long) v.frees,
                     (long long) v.locks, (long long) v.waits, (long long) v.io, listOf (own).c_str(),
                     listOf (framework).c_str(), listOf (logs[i].from (Origin::host)).c_str());

        EXPECT_TRUE (own.empty()) << where << ": processBlock did this on the audio thread:\n" << listOf (own);
        for (const auto& e : framework)
        {
            EXPECT_NE (e.what.find ("lock"), std::string::npos) << where << ": the framework did more than lock:\n"
                                                                << e.stack;
            EXPECT_FALSE (e.inLatencyNotification) << where << ": a latency notification on the audio thread:\n"
                                                   << e.stack;
        }

        previousLatency = latency;
        from = to;
    }
    audio.join();
    EXPECT_EQ (listener.offTheMessageThread.load(), 0) << "the host heard of a latency change off its message thread";
    plugin->removeListener (&listener);
}
