#include "InterruptCleanup.h"

#include <atomic>
#include <csignal>
#include <cstring>
#include <iterator>

#if JUCE_WINDOWS
namespace qrvrender
{
// Windows ends a console program on Ctrl+C without running our code; JUCE's TemporaryFile
// is then left for the next render to overwrite.
InterruptCleanup::~InterruptCleanup() = default;
void InterruptCleanup::remove (const juce::File&) {}
} // namespace qrvrender
#else
#include <unistd.h>

namespace qrvrender
{
namespace
{
constexpr int handledSignals[] = { SIGINT, SIGTERM };

char pathToRemove[4096];
volatile std::sig_atomic_t armed = 0;
struct sigaction previous[std::size (handledSignals)];

void removeAndReraise (int signalNumber)
{
    if (armed != 0)
        (void) ::unlink (pathToRemove);

    // Blocked while this handler runs: it ends the program as soon as the handler returns.
    (void) std::signal (signalNumber, SIG_DFL);
    (void) std::raise (signalNumber);
}
} // namespace

void InterruptCleanup::remove (const juce::File& file)
{
    const auto path = file.getFullPathName();
    // The path's bytes as the file system has them (getNumBytesAsUTF8 would count a path that is
    // not valid UTF-8 short, and the handler would remove a shorter path).
    const char* bytes = path.toRawUTF8();
    const auto numBytes = std::strlen (bytes);
    if (numBytes >= sizeof (pathToRemove))
        return; // not removable on a signal; the render itself still works

    const bool installed = armed != 0;
    armed = 0;
    std::atomic_signal_fence (std::memory_order_seq_cst);
    std::memcpy (pathToRemove, bytes, numBytes + 1);
    std::atomic_signal_fence (std::memory_order_seq_cst); // the path is complete before it is armed
    armed = 1;
    if (installed)
        return;

    struct sigaction action = {};
    action.sa_handler = removeAndReraise;
    sigemptyset (&action.sa_mask);
    for (auto s : handledSignals)
        (void) sigaddset (&action.sa_mask, s); // one handler at a time
    for (size_t i = 0; i < std::size (handledSignals); ++i)
    {
        (void) ::sigaction (handledSignals[i], nullptr, &previous[i]);
        // A signal the caller ignores (e.g. SIGINT in a background job) stays ignored.
        if (previous[i].sa_handler != SIG_IGN)
            (void) ::sigaction (handledSignals[i], &action, nullptr);
    }
}

InterruptCleanup::~InterruptCleanup()
{
    if (armed == 0)
        return;
    for (size_t i = 0; i < std::size (handledSignals); ++i)
        (void) ::sigaction (handledSignals[i], &previous[i], nullptr);
    armed = 0;
}
} // namespace qrvrender
#endif
