#pragma once

#include <juce_core/juce_core.h>

namespace qrvrender
{
/** Once a file is given to remove(), and until this object ends, SIGINT and SIGTERM delete that
    file (the render's temporary output) before the process ends with the signal's default action,
    so an interrupted render leaves nothing behind and its exit status still tells how it ended.
    The handler only calls unlink() on a path prepared in advance and re-raises the signal, which
    is async-signal-safe. Declare it before the file's owner, so it outlives the file. One at a time. */
class InterruptCleanup
{
public:
    InterruptCleanup() = default;
    ~InterruptCleanup();

    void remove (const juce::File& file);

    InterruptCleanup (const InterruptCleanup&) = delete;
    InterruptCleanup& operator= (const InterruptCleanup&) = delete;
};
} // namespace qrvrender
