#pragma once

namespace qrvrender
{
/** SIGINT and SIGTERM during a batch: the handler only notes the signal and wakes the batch through
    a pipe (async-signal-safe); the batch then stops its renders, which remove their own temporary
    files, and ends with the signal once they have gone (endWithSignal). A signal the caller ignores
    stays ignored. One at a time. POSIX only. */
class BatchInterrupt
{
public:
    BatchInterrupt();
    ~BatchInterrupt();

    /** Readable once a signal has arrived: for poll(). -1 when the pipe could not be made. */
    int wakeFd() const;

    /** The signal that arrived, or 0. */
    int signal() const;

    /** Restores the previous handlers and raises the signal that arrived with its default action. */
    [[noreturn]] void endWithSignal();

    BatchInterrupt (const BatchInterrupt&) = delete;
    BatchInterrupt& operator= (const BatchInterrupt&) = delete;
};
} // namespace qrvrender
