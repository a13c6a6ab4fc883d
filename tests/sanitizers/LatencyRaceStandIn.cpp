// Stand-ins named as the framework's latency accessors (this program does not link the framework),
// racing the way the VST3 wrapper and the audio thread do, to show what tsan.supp's latency
// entries hide: "field" races on the latency field itself (hidden), "notify" races on state
// written further down setLatencySamples, as the host notification does (must stay reported).
#include <atomic>
#include <cstdio>
#include <cstring>
#include <thread>

namespace juce
{
struct AudioProcessor
{
    int latencySamples = 0;
    int notified = 0; // what the host notification path writes

    [[gnu::noinline]] void updateHostDisplay() { ++notified; }

    [[gnu::noinline]] void setLatencySamples (int newLatency)
    {
        if (latencySamples != newLatency)
        {
            latencySamples = newLatency;
            updateHostDisplay();
        }
    }

    [[gnu::noinline]] int getLatencySamples() const { return latencySamples; }
};
} // namespace juce

namespace
{
[[gnu::noinline]] int readNotified (const juce::AudioProcessor& processor) { return processor.notified; }
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2 || (std::strcmp (argv[1], "field") != 0 && std::strcmp (argv[1], "notify") != 0))
    {
        std::fputs ("usage: qrv_latency_race_stand_in field|notify\n", stderr);
        return 2;
    }
    const bool notify = std::strcmp (argv[1], "notify") == 0;
    juce::AudioProcessor processor;
    // Relaxed: the flag orders nothing, so ThreadSanitizer sees the two accesses unordered.
    std::atomic<bool> written{ false };
    std::thread audio (
        [&]
        {
            processor.setLatencySamples (61);
            written.store (true, std::memory_order_relaxed);
        });
    while (! written.load (std::memory_order_relaxed))
        std::this_thread::yield();
    const int seen = notify ? readNotified (processor) : processor.getLatencySamples();
    audio.join();
    std::printf ("%s: read %d\n", argv[1], seen);
    return 0;
}
