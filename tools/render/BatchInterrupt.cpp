/*
 * Catches SIGINT and SIGTERM through file-scope state, so only one instance may exist at a time.
 * The constructor makes a non-blocking, close-on-exec pipe and installs noteSignal for each signal
 * that is not ignored. The handler records the first signal and writes a byte, which makes wakeFd
 * readable for the batch's poll. The destructor puts back the saved handlers and closes the pipe.
 */
#include "BatchInterrupt.h"

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <iterator>
#include <unistd.h>

namespace qrvrender
{
namespace
{
constexpr int handledSignals[] = { SIGINT, SIGTERM };
struct sigaction previous[std::size (handledSignals)];
int pipeFds[2] = { -1, -1 };
volatile std::sig_atomic_t received = 0;

void noteSignal (int signalNumber)
{
    // The first signal wins. A later one only wakes the batch again.
    if (received == 0)
        received = signalNumber;
    const char byte = 1;
    // The write end is non-blocking, so a full pipe cannot stall the handler.
    if (pipeFds[1] >= 0)
        (void) ! ::write (pipeFds[1], &byte, 1);
}
} // namespace

BatchInterrupt::BatchInterrupt()
{
    if (::pipe (pipeFds) == 0)
        for (int fd : pipeFds)
        {
            (void) ::fcntl (fd, F_SETFL, ::fcntl (fd, F_GETFL) | O_NONBLOCK);
            (void) ::fcntl (fd, F_SETFD, FD_CLOEXEC);
        }

    struct sigaction action = {};
    action.sa_handler = noteSignal;
    sigemptyset (&action.sa_mask);
    for (size_t i = 0; i < std::size (handledSignals); ++i)
    {
        (void) ::sigaction (handledSignals[i], nullptr, &previous[i]);
        // Keeps an ignored signal ignored, which also leaves such processes uninterruptible here.
        if (previous[i].sa_handler != SIG_IGN)
            (void) ::sigaction (handledSignals[i], &action, nullptr);
    }
}

BatchInterrupt::~BatchInterrupt()
{
    for (size_t i = 0; i < std::size (handledSignals); ++i)
        (void) ::sigaction (handledSignals[i], &previous[i], nullptr);
    for (int& fd : pipeFds)
    {
        if (fd >= 0)
            (void) ::close (fd);
        fd = -1;
    }
}

int BatchInterrupt::wakeFd() const { return pipeFds[0]; }

int BatchInterrupt::signal() const { return (int) received; }

void BatchInterrupt::endWithSignal()
{
    // Falls back to SIGTERM when no signal has arrived.
    const int s = (int) received != 0 ? (int) received : SIGTERM;
    (void) std::signal (s, SIG_DFL);
    (void) std::raise (s);
    // Reached only if raise returns, for example when the signal is blocked. It gives the shell's
    // 128 + signal exit status.
    std::_Exit (128 + s);
}
} // namespace qrvrender
