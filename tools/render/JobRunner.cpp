/*
 * Runs a batch of renders as child processes, each started by spawn with its standard output on a
 * pipe, and watches all those pipes plus the interrupt's wake descriptor in one poll loop. Each
 * pass starts jobs up to maxJobs, reads whatever output is ready, splits it into whole lines,
 * passes progress lines to the progress callback and keeps the last result line as the job's
 * record. When a pipe ends, the child is reaped and its record, or a not-rendered record, goes to
 * finish, which fills the job's slot and calls finished. After a signal, the children get SIGTERM,
 * nothing new starts, and slots still empty at the end are marked interrupted.
 */
#include "JobRunner.h"

#include "ReportJson.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace qrvrender
{
namespace
{
// One live child: its job index, pid, the read end of its pipe, bytes received that do not yet end
// in a newline, and the last result record parsed.
struct Running
{
    size_t job = 0;
    pid_t pid = 0;
    int fd = -1;
    std::string pending;
    juce::var record;
};

/** Starts one render with its standard output on a pipe. Returns the pid, or 0. */
pid_t spawn (const juce::StringArray& args, int& readFd)
{
    int fds[2];
    // O_CLOEXEC on both ends keeps the pipes of other children out of each new child; dup2 onto
    // descriptor 1 makes a copy without that flag, so only the child's standard output stays open.
    if (::pipe2 (fds, O_CLOEXEC) != 0)
        return 0;

    // storage owns the strings that argv points into, so it must live until posix_spawn returns.
    std::vector<std::string> storage;
    for (const auto& a : args)
        storage.push_back (a.toStdString());
    std::vector<char*> argv;
    for (auto& s : storage)
        argv.push_back (s.data());
    argv.push_back (nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_adddup2 (&actions, fds[1], 1);
    posix_spawnattr_t attributes;
    posix_spawnattr_init (&attributes);
    // SIGINT and SIGTERM revert to their default action in the child, so a signal this process
    // ignores is not ignored in the render.
    sigset_t defaults;
    sigemptyset (&defaults);
    sigaddset (&defaults, SIGINT);
    sigaddset (&defaults, SIGTERM);
    posix_spawnattr_setsigdefault (&attributes, &defaults);
    posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETSIGDEF);

    pid_t pid = 0;
    // posix_spawn does not search PATH, so argv[0] must be the executable's full path.
    const int result = posix_spawn (&pid, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy (&actions);
    posix_spawnattr_destroy (&attributes);
    (void) ::close (fds[1]);
    // The parent's write end is already closed, so read() on fds[0] reports end of file once the
    // child's copy closes; on failure the read end is closed as well.
    if (result != 0)
    {
        (void) ::close (fds[0]);
        return 0;
    }
    readFd = fds[0];
    return pid;
}

// A child killed by a signal has no exit status, so the signal's number is reported instead.
juce::String describeEnd (int status)
{
    if (WIFSIGNALED (status))
        return "ended by signal " + juce::String (WTERMSIG (status));
    return "exit status " + juce::String (WEXITSTATUS (status));
}
} // namespace

// A jobs value of 0 or less still runs one render at a time.
JobRunner::JobRunner (juce::File exe, juce::StringArray arguments, int jobs)
    : executable (std::move (exe))
    , settingsArguments (std::move (arguments))
    , maxJobs (juce::jmax (1, jobs))
{
}

std::vector<juce::var> JobRunner::run (const std::vector<BatchJob>& jobs, BatchInterrupt& interrupt,
                                       const Callbacks& callbacks)
{
    std::vector<juce::var> records (jobs.size());
    std::vector<Running> running;
    size_t next = 0;
    bool stopping = false;

    auto finish = [&] (size_t job, const juce::var& record)
    {
        records[job] = record;
        if (callbacks.finished)
            callbacks.finished (job, record);
    };

    for (;;)
    {
        // SIGTERM goes out only on the first pass after a signal; stopping then also blocks new
        // starts.
        if (interrupt.signal() != 0 && ! stopping)
        {
            stopping = true;
            for (auto& r : running)
                (void) ::kill (r.pid, SIGTERM);
        }

        while (! stopping && next < jobs.size() && (int) running.size() < maxJobs)
        {
            const auto& job = jobs[next];
            // A skipped job gets its record at once, without a process.
            if (job.skip)
            {
                finish (next++, ReportJson::notRenderedRecord (job.input, job.output, "skipped",
                                                               "the output exists (--skip-existing)"));
                continue;
            }
            juce::StringArray args{ executable.getFullPathName(), "--worker" };
            args.addArray (settingsArguments);
            args.addArray ({ "--", job.input.getFullPathName(), job.output.getFullPathName() });
            Running r;
            r.job = next;
            r.pid = spawn (args, r.fd);
            // A failed start records the job as failed; next still advances, and the job never
            // enters running.
            if (r.pid == 0)
                finish (next, ReportJson::notRenderedRecord (job.input, job.output, "failed",
                                                             "could not start " + executable.getFullPathName()));
            else
                running.push_back (std::move (r));
            ++next;
        }

        if (running.empty() && (stopping || next >= jobs.size()))
            break;

        std::vector<pollfd> fds;
        for (const auto& r : running)
            fds.push_back ({ r.fd, POLLIN, 0 });
        fds.push_back ({ interrupt.wakeFd(), POLLIN, 0 });
        // The 500 ms timeout lets the loop recheck interrupt.signal() even without a wake byte;
        // EINTR just starts another pass.
        const int ready = ::poll (fds.data(), (nfds_t) fds.size(), 500);
        if (ready < 0 && errno != EINTR)
            break;
        // The drain loop ends only when read returns 0 or less.
        if (fds.back().revents != 0)
        {
            char drain[16];
            while (::read (interrupt.wakeFd(), drain, sizeof (drain)) > 0)
            {
            }
        }

        for (size_t i = 0; i < running.size();)
        {
            auto& r = running[i];
            bool ended = false;
            if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0)
            {
                char chunk[4096];
                const auto got = ::read (r.fd, chunk, sizeof (chunk));
                if (got > 0)
                    r.pending.append (chunk, (size_t) got);
                else if (got == 0 || errno != EINTR)
                    ended = true;
            }

            // Whole lines only.
            for (auto newline = r.pending.find ('\n'); newline != std::string::npos; newline = r.pending.find ('\n'))
            {
                // Bytes after the last newline wait in pending for the next read.
                const juce::String line = juce::CharPointer_UTF8 (r.pending.substr (0, newline).c_str());
                r.pending.erase (0, newline + 1);
                if (line.startsWith ("progress "))
                {
                    // "progress 480000 960000 48000" splits into four tokens: frames done, frames
                    // in all, sample rate; any other count is ignored.
                    const auto parts = juce::StringArray::fromTokens (line, " ", {});
                    if (parts.size() == 4 && callbacks.progress)
                        callbacks.progress (r.job, parts[1].getLargeIntValue(), parts[2].getLargeIntValue(),
                                            parts[3].getDoubleValue());
                }
                else if (line.startsWith ("result "))
                    r.record = juce::JSON::parse (line.fromFirstOccurrenceOf ("result ", false, false));
            }

            if (! ended)
            {
                ++i;
                continue;
            }

            (void) ::close (r.fd);
            int status = 0;
            // The child is always reaped, with waitpid retried on EINTR.
            while (::waitpid (r.pid, &status, 0) < 0 && errno == EINTR)
            {
            }
            const auto& job = jobs[r.job];
            auto record = r.record;
            // With no result object, e.g. a child exiting with 1 outside an interrupt, the record
            // reads "the render ended without a result (exit status 1)".
            if (! record.isObject())
                record = ReportJson::notRenderedRecord (job.input, job.output, stopping ? "interrupted" : "failed",
                                                        stopping ? juce::String ("stopped by the interrupt")
                                                                 : "the render ended without a result ("
                                                                       + describeEnd (status) + ")");
            finish (r.job, record);
            running.erase (running.begin() + (std::ptrdiff_t) i);
        }
    }

    // Slots still void here belong to jobs never started because the loop stopped.
    for (size_t j = 0; j < jobs.size(); ++j)
        if (records[j].isVoid())
            records[j] = ReportJson::notRenderedRecord (jobs[j].input, jobs[j].output, "interrupted",
                                                        "not started: the batch was interrupted");
    return records;
}
} // namespace qrvrender
