#pragma once

#include "BatchInterrupt.h"
#include "BatchPlan.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

namespace qrvrender
{
/** Renders the files of a batch, up to N at a time, each in a process of its own: this program
    again, with the batch's settings, the file's input and output, and --worker. Every render thus
    has its own plug-in instance, message thread and interrupt handling, and writes exactly the bytes
    a single-file render writes. A render reports on its standard output, a line at a time:
      progress <frames done> <frames in all> <sample rate>
      result <the file's JSON record>
    A SIGINT or SIGTERM to the batch sends SIGTERM to every render (each removes its temporary
    file) and starts no more. */
class JobRunner
{
public:
    struct Callbacks
    {
        std::function<void (size_t job, juce::int64 framesDone, juce::int64 framesTotal, double sampleRate)> progress;
        std::function<void (size_t job, const juce::var& record)> finished;
    };

    JobRunner (juce::File executable, juce::StringArray settingsArguments, int maxJobs);

    /** Runs the jobs not marked skip; returns one record per job, in the jobs' order (skipped and
        never-started jobs get a record saying so). Returns when all have ended, or, after a signal,
        when the running ones have stopped. */
    std::vector<juce::var> run (const std::vector<BatchJob>& jobs, BatchInterrupt& interrupt,
                                const Callbacks& callbacks);

private:
    juce::File executable;
    juce::StringArray settingsArguments;
    int maxJobs;
};
} // namespace qrvrender
