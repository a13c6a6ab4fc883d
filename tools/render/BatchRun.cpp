/*
 * Runs a batch of renders: it gathers the inputs from the command line and from a --files-from
 * list or standard input, lets planBatch choose each output, and checks the output formats, --jobs
 * and the plug-in bundle before anything is written. A dry run prints the plan and stops there.
 * Otherwise it creates the folder and hands the jobs to JobRunner, which runs up to maxJobs
 * renders at a time and reports through callbacks to one ProgressLine. The returned records are
 * tallied by status, written to --report, and printed as a table, a summary and a list of
 * failures, which decide the exit code.
 */
#include "BatchRun.h"

#include "BatchInterrupt.h"
#include "BatchPlan.h"
#include "JobRunner.h"
#include "ProgressLine.h"

#include <cmath>
#include <iostream>
#include <sched.h>

namespace qrvrender
{
namespace
{
void printError (const juce::String& message) { std::cerr << "qrv-render: error: " << message << std::endl; }

// A void or undefined value prints as "-inf" rather than being converted to 0, so a missing
// measurement never shows up as a plausible level.
juce::String figure (const juce::var& value, int decimals)
{
    if (value.isVoid() || value.isUndefined())
        return "-inf";
    return juce::String ((double) value, decimals);
}

// Three columns padded to 7, 6 and 7 characters (20 in all), once for the input and once for the
// output, to line up under the header's LUFS, LRA and dBTP.
juce::String loudnessColumns (const juce::var& loudness)
{
    return figure (loudness.getProperty ("integrated_lufs", {}), 1).paddedLeft (' ', 7)
           + figure (loudness.getProperty ("range_lu", {}), 1).paddedLeft (' ', 6)
           + figure (loudness.getProperty ("true_peak_dbtp", {}), 1).paddedLeft (' ', 7);
}

void printTable (const std::vector<juce::var>& records)
{
    std::cout << "\n"
              << juce::String ("file").paddedRight (' ', 28) << "  status  "
              << "  in LUFS   LRA  dBTP   out LUFS   LRA  dBTP    time\n";
    for (const auto& r : records)
    {
        auto name = juce::File (r.getProperty ("input", {}).toString()).getFileName();
        // Keeps the column at 28 characters: a 40-character name becomes its first 27 characters
        // followed by "~".
        if (name.length() > 28)
            name = name.substring (0, 27) + "~";
        const auto status = r.getProperty ("status", {}).toString();
        std::cout << name.paddedRight (' ', 28) << "  " << status.paddedRight (' ', 8);
        // Only a "done" record gets loudness and time columns; skipped and failed rows show the
        // name and status alone.
        if (status == "done")
            std::cout << loudnessColumns (r.getProperty ("input_loudness", {})) << "    "
                      << loudnessColumns (r.getProperty ("output_loudness", {}))
                      << (juce::String ((double) r.getProperty ("seconds", 0.0), 2) + " s").paddedLeft (' ', 8);
        std::cout << "\n";
    }
}
} // namespace

// The affinity mask counts only the CPUs this process may use, which can be fewer than the machine
// has. The total CPU count is the fallback if the call fails, and the result is never below 1.
int availableProcessors()
{
    cpu_set_t set;
    if (sched_getaffinity (0, sizeof (set), &set) == 0)
        return juce::jmax (1, CPU_COUNT (&set));
    return juce::jmax (1, juce::SystemStats::getNumCpus());
}

int runBatch (const Arguments& args, const RenderSettings& settings, const ReportJson::Request&)
{
    const auto cwd = juce::File::getCurrentWorkingDirectory();

    BatchRequest batch;
    batch.inputs = args.positional;
    // Names read from the list are appended to the positional inputs, so both sources can be
    // combined in one batch.
    if (args.filesFrom.isNotEmpty())
    {
        juce::String list;
        if (args.filesFrom == "-")
        {
            // Standard input is read in 4096-byte chunks until fread returns 0 (end of input or an
            // error), and the whole text is then decoded as UTF-8.
            juce::MemoryOutputStream all;
            char chunk[4096];
            for (auto n = std::fread (chunk, 1, sizeof (chunk), stdin); n > 0;
                 n = std::fread (chunk, 1, sizeof (chunk), stdin))
                all.write (chunk, n);
            list = all.toUTF8();
        }
        else
        {
            const auto listFile = cwd.getChildFile (args.filesFrom);
            if (! listFile.existsAsFile())
            {
                printError ("the list " + listFile.getFullPathName() + " is not found");
                return exitUsage;
            }
            list = listFile.loadFileAsString();
        }
        batch.inputs.addArray (readFileList (list));
    }
    if (args.outputDir.isEmpty())
    {
        printError ("--files-from needs --output-dir DIR");
        return exitUsage;
    }
    batch.outputDir = cwd.getChildFile (args.outputDir);
    batch.suffix = args.suffix;
    batch.overwrite = args.overwrite;
    batch.skipExisting = args.skipExisting;
    // Checked here so that a file in the way gets this specific message instead of a refusal from
    // planning or from creating the folder.
    if (batch.outputDir.existsAsFile())
    {
        printError ("--output-dir " + batch.outputDir.getFullPathName() + " is a file, not a folder");
        return exitUsage;
    }

    std::vector<BatchJob> jobs;
    if (auto error = planBatch (batch, jobs); error.isNotEmpty())
    {
        printError (error);
        return exitUsage;
    }
    // Each output's kind comes from its name, with WAV when the name gives none. A sample word
    // that kind refuses stops the whole batch before any file is rendered, not one job at a time.
    for (const auto& job : jobs)
        if (auto refused = checkOutputFormat (fileKindOf (job.output).value_or (FileKind::wav), settings.sampleFormat);
            refused.isNotEmpty())
        {
            printError (job.output.getFileName() + ": " + refused);
            return exitUsage;
        }

    int maxJobs = availableProcessors();
    if (args.jobs.isNotEmpty())
    {
        maxJobs = args.jobs.getIntValue();
        // The digits-only test rejects "-2", "4x" and "1.5", which getIntValue would otherwise
        // read loosely. "0" and "300" pass that test but fail the 1 to 256 range.
        if (! args.jobs.containsOnly ("0123456789") || maxJobs < 1 || maxJobs > 256)
        {
            printError ("--jobs takes a whole number from 1 to 256, got \"" + args.jobs + "\"");
            return exitUsage;
        }
    }

    // Every render would fail the same way: say it once.
    if (! settings.bundle.exists())
    {
        printError ("the plug-in " + settings.bundle.getFullPathName() + " is not found (see --plugin)");
        return exitPlugin;
    }

    // Comes after every check, so a dry run refuses the same plans a real run would, and it
    // returns before the output folder is created.
    if (args.dryRun)
    {
        std::cout << describePlan (jobs);
        size_t toRender = 0;
        for (const auto& job : jobs)
            toRender += job.skip ? 0 : 1;
        std::cout << "dry run: " << (juce::int64) toRender << " of " << (juce::int64) jobs.size()
                  << " files would be rendered, " << maxJobs << " at a time; nothing was written\n";
        return exitSuccess;
    }

    if (! batch.outputDir.isDirectory() && ! batch.outputDir.createDirectory())
    {
        printError ("cannot create the folder " + batch.outputDir.getFullPathName());
        return exitOutput;
    }

    // Each job's share of the progress line: 0 for a skipped file, otherwise its input size in
    // bytes, at least 1 so an empty file still counts. A 10 MB and a 30 MB input weigh 1 to 3.
    std::vector<double> weights;
    for (const auto& job : jobs)
        weights.push_back (job.skip ? 0.0 : (double) juce::jmax<juce::int64> (1, job.input.getSize()));

    BatchInterrupt interrupt;
    ProgressLine progress (! args.quiet, weights);
    // Each job is rendered by this same executable, given settingsArguments so that every file
    // uses the batch's options. maxJobs limits how many run together.
    JobRunner runner (juce::File::getSpecialLocation (juce::File::currentExecutableFile),
                      settingsArguments (args, settings), maxJobs);
    JobRunner::Callbacks callbacks;
    // The lambdas capture progress by reference; this holds because runner.run returns before
    // progress goes out of scope.
    callbacks.progress = [&progress] (size_t job, juce::int64 done, juce::int64 total, double rate)
    { progress.fileProgress (job, done, total, rate); };
    callbacks.finished = [&progress] (size_t job, const juce::var&) { progress.fileFinished (job); };

    // Wall-clock time of the whole parallel run, used for the realtime factor; renderSeconds below
    // is instead the per-file times summed.
    const auto startTicks = juce::Time::getHighResolutionTicks();
    const auto records = runner.run (jobs, interrupt, callbacks);
    const double wallSeconds =
        juce::Time::highResolutionTicksToSeconds (juce::Time::getHighResolutionTicks() - startTicks);
    progress.finish();

    juce::Array<juce::var> reportRecords;
    int failed = 0, rendered = 0, skipped = 0;
    double audioSeconds = 0.0, renderSeconds = 0.0, loudnessSeconds = 0.0;
    for (const auto& r : records)
    {
        reportRecords.add (r);
        const auto status = r.getProperty ("status", {}).toString();
        if (status == "done")
        {
            ++rendered;
            // The audio length is frames divided by rate: 441000 frames at 44100 Hz add 10 s. A
            // record without a positive rate adds nothing rather than dividing by zero.
            const double rate = r.getProperty ("sample_rate", 0.0);
            if (rate > 0.0)
                audioSeconds += (double) r.getProperty ("frames", 0) / rate;
            renderSeconds += (double) r.getProperty ("seconds", 0.0);
            loudnessSeconds += (double) r.getProperty ("loudness_seconds", 0.0);
            for (const auto& w : *r.getProperty ("warnings", {}).getArray())
                std::cerr << "qrv-render: warning: " << w.toString() << std::endl;
        }
        else if (status == "skipped")
            ++skipped;
        else if (status == "failed")
            ++failed;
    }

    // A report that cannot be written also makes the batch count as failed. -1 marks that no file
    // failed, and the message below then prints it as jmax (1, -1) = 1.
    if (args.report.isNotEmpty() && ! ReportJson::writeReport (cwd.getChildFile (args.report), reportRecords))
    {
        printError ("cannot write the report " + cwd.getChildFile (args.report).getFullPathName());
        if (failed == 0)
            failed = -1; // the batch did not deliver all it was asked for
    }

    // The report is already written at this point, so it includes the files that finished before
    // the signal.
    if (interrupt.signal() != 0)
    {
        std::cerr << "qrv-render: interrupted: " << rendered << " of " << (juce::int64) jobs.size()
                  << " files were finished and stay; no partial output is left" << std::endl;
        interrupt.endWithSignal();
    }

    // --quiet drops the table and summary only; the failures below still go to stderr.
    if (! args.quiet)
    {
        printTable (records);
        std::cout << "\n"
                  << rendered << " rendered, " << failed << " failed, " << skipped << " skipped, " << maxJobs
                  << " at a time, " << juce::String (wallSeconds, 2) << " s";
        // A realtime factor of audio length over elapsed time: 600 s of audio rendered in 30 s
        // prints "20.0x realtime".
        if (wallSeconds > 0.0 && audioSeconds > 0.0)
            std::cout << " (" << juce::String (audioSeconds / wallSeconds, 1) << "x realtime)";
        std::cout << "; loudness measuring " << juce::String (loudnessSeconds, 3) << " s of "
                  << juce::String (renderSeconds, 3) << " s spent rendering\n";
    }

    // Reached both for failed files and for an unwritten report (failed == -1). The list shows
    // only records whose status is "failed", with each one's input and error.
    if (failed != 0)
    {
        std::cerr << "qrv-render: " << juce::jmax (1, failed) << " of " << (juce::int64) jobs.size()
                  << " files failed:" << std::endl;
        for (const auto& r : records)
            if (r.getProperty ("status", {}).toString() == "failed")
                std::cerr << "  " << r.getProperty ("input", {}).toString() << ": "
                          << r.getProperty ("error", {}).toString() << std::endl;
        return exitSomeFailed;
    }
    return exitSuccess;
}
} // namespace qrvrender
