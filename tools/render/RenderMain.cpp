// qrv-render: renders an audio file through the QRV-HMX07 VST3 bundle, hosted as a DAW would.

#include "BatchRun.h"
#include "CommandLine.h"
#include "OfflineRender.h"
#include "ReportJson.h"
#include "PluginHost.h"
#include "dsp/Monitoring.h"
#include "plugin/ParameterText.h"

#include <juce_events/juce_events.h>

#include <cstdio>
#include <cstring>
#include <iostream>

#if JUCE_WINDOWS
#include <io.h>
// The Windows runtime names the terminal test and the file-number call with a leading underscore;
// both platforms use them through these macros.
#define QRV_ISATTY _isatty
#define QRV_FILENO _fileno
#else
#include <unistd.h>
#define QRV_ISATTY isatty
#define QRV_FILENO fileno
#endif

using namespace qrvrender;

namespace
{
void printError (const juce::String& message) { std::cerr << "qrv-render: error: " << message << std::endl; }

// Decides whether progress is drawn as an in-place bar or as plain lines.
bool isTerminal (FILE* f) { return QRV_ISATTY (QRV_FILENO (f)) != 0; }

juce::String db (double value)
{
    // Minus infinity from a silent signal, and NaN, both print as -inf.
    if (! std::isfinite (value))
        return "-inf";
    return juce::String (value, 2);
}

// Lists every parameter of parameterTable in fixed-width columns, with its range and its default
// in the parameter's own format.
void printParameters()
{
    std::cout << "parameters (id: name, values, default):\n";
    for (const auto& info : parameterTable)
        std::cout << "  " << ParameterText::idOf (info).paddedRight (' ', 13)
                  << ParameterText::nameOf (info).paddedRight (' ', 14)
                  << ParameterText::describeRange (info).paddedRight (' ', 30) << "default "
                  << ParameterText::format (info, info.defaultValue) << "\n";
}

void printSummary (const RenderSettings& settings, const RenderReport& r, const juce::String& presetName)
{
    // renderFile refuses rates below 8000 Hz, so after a successful render this divisor is
    // positive.
    const double seconds = (double) r.lengthInSamples / r.sampleRate;
    std::cout << r.pluginName << "  (" << r.bundle.getFullPathName() << ")\n";
    std::cout << "  input    " << settings.input.getFullPathName() << "\n";
    std::cout << "           " << juce::String (r.sampleRate, 0) << " Hz, " << (r.numChannels == 1 ? "mono" : "stereo")
              << ", " << r.lengthInSamples << " samples (" << juce::String (seconds, 3) << " s)\n";
    std::cout << "  output   " << settings.output.getFullPathName() << "\n";
    std::cout << "           " << fileKindName (r.outputKind) << " " << settings.sampleFormat.description()
              << (settings.sampleFormat.bits < 24 ? " (TPDF dither)" : "") << ", " << r.output.frames << " samples\n";
    if (presetName.isNotEmpty())
        std::cout << "  preset   " << presetName << "\n";
    if (settings.listenMode != 0)
        std::cout << "  monitor  " << listenModeNames[settings.listenMode] << " (a listening mode, not the output)\n";
    // Settings as the plug-in reports them, a few per line.
    for (int i = 0; i < r.parameterTexts.size(); i += 4)
    {
        // Four parameter texts per line; the first line carries the settings label and the rest
        // are indented under it.
        juce::StringArray line;
        for (int j = i; j < juce::jmin (i + 4, r.parameterTexts.size()); ++j)
            line.add (r.parameterTexts[j]);
        std::cout << (i == 0 ? "  settings " : "           ") << line.joinIntoString (", ") << "\n";
    }
    std::cout << "\n";

    // One DC figure per channel, joined with a slash for stereo.
    auto dc = [] (const SignalStats& s)
    {
        juce::String text;
        for (int ch = 0; ch < s.channels; ++ch)
            text << (ch > 0 ? " / " : "") << juce::String (s.dcOffset (ch), 6);
        return text;
    };
    std::cout << "             peak dBFS   RMS dBFS   DC offset" << (r.numChannels == 2 ? " (L / R)" : "") << "\n";
    std::cout << "  input    " << db (r.input.peakDb()).paddedLeft (' ', 10)
              << db (r.input.rmsDb()).paddedLeft (' ', 11) << "   " << dc (r.input) << "\n";
    std::cout << "  output   " << db (r.output.peakDb()).paddedLeft (' ', 10)
              << db (r.output.rmsDb()).paddedLeft (' ', 11) << "   " << dc (r.output) << "\n\n";
    if (settings.measureLoudness)
    {
        std::cout << "             LUFS       LRA (LU)   sample peak dBFS   true peak dBTP\n";
        auto loud = [] (const Loudness& l)
        {
            return db (l.integratedLufs).paddedLeft (' ', 6) + juce::String (l.rangeLu, 1).paddedLeft (' ', 11)
                   + db (l.samplePeakDbfs).paddedLeft (' ', 19) + db (l.truePeakDbtp).paddedLeft (' ', 17);
        };
        std::cout << "  input    " << loud (r.inputLoudness) << "\n";
        std::cout << "  output   " << loud (r.outputLoudness) << "\n\n";
    }
    // Latency in milliseconds, for example 64 samples at 48000 Hz print as 1.33 ms.
    std::cout << "  latency  " << r.latencySamples << " samples ("
              << juce::String (1000.0 * r.latencySamples / r.sampleRate, 2) << " ms)"
              << (settings.fixedLatency ? ", fixed" : "") << ", compensated\n";

    // Audio seconds per second spent inside the plug-in only: 10 s of audio processed in 0.5 s
    // prints 20.0x, and zero plug-in time prints a dash.
    const double factor = r.processSeconds > 0.0 ? seconds / r.processSeconds : 0.0;
    std::cout << "  speed    " << (factor > 0.0 ? juce::String (factor, 1) + "x realtime" : juce::String ("-"))
              << " (plug-in " << juce::String (r.processSeconds, 3) << " s, total " << juce::String (r.totalSeconds, 3)
              << " s)\n";

    // Only integer formats clip; a float file keeps samples above 0 dBFS.
    if (! settings.sampleFormat.isFloat && r.output.clipped > 0)
        std::cout << "  warning: " << r.output.clipped << " samples above 0 dBFS were clipped in the "
                  << settings.sampleFormat.bits << "-bit file; use --bits 32f or lower the output\n";
    if (r.output.nonFinite > 0)
        std::cout << "  warning: " << r.output.nonFinite << " non-finite output samples were written as 0\n";
}

// Single-file progress on standard error. On a terminal, a 40-cell bar is redrawn whenever the
// whole percent changes; elsewhere one line is printed per ten percent.
class Progress
{
public:
    explicit Progress (bool enabled)
        : active (enabled)
        , terminal (isTerminal (stderr))
    {
    }

    void update (double fraction)
    {
        if (! active)
            return;
        const int percent = (int) (fraction * 100.0);
        if (terminal && percent != lastPercent)
        {
            lastPercent = percent;
            constexpr int width = 40;
            // Example: a fraction of 0.37 fills 14 of the 40 cells and shows 37%.
            const int filled = (int) (fraction * width);
            std::cerr << "\r  rendering [" << std::string ((size_t) filled, '#')
                      << std::string ((size_t) (width - filled), '.') << "] " << percent << "%   " << std::flush;
            drawn = true;
        }
        else if (! terminal && percent / 10 != lastDecile)
        {
            // The first update prints 0%, because lastDecile starts at -1; after that a line
            // appears only when a new decile is reached.
            lastDecile = percent / 10;
            std::cerr << "progress: " << lastDecile * 10 << "%" << std::endl;
        }
    }

    void finish()
    {
        if (drawn)
            std::cerr << std::endl;
        drawn = false;
    }

private:
    bool active;
    bool terminal;
    bool drawn = false;
    int lastDecile = -1;
    int lastPercent = -1;
};

// Empty when the file held every sample its header claims. Otherwise the claimed total is rebuilt
// as present plus missing.
juce::String cutShortWarning (const RenderSettings& settings, const RenderReport& report)
{
    if (report.missingSamples <= 0)
        return {};
    return settings.input.getFileName() + " is cut short: " + juce::String (report.missingSamples) + " of the "
           + juce::String (report.lengthInSamples + report.missingSamples)
           + " samples its header claims are missing; rendered the " + juce::String (report.lengthInSamples)
           + " present";
}

/** One file of a batch: progress and the result as lines on standard output, for the batch. */
int runWorker (const Arguments& args, RenderSettings settings, const ReportJson::Request& request)
{
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    // Both paths are resolved against the working directory, so relative arguments work.
    settings.input = cwd.getChildFile (args.positional[0]);
    settings.output = cwd.getChildFile (args.positional[1]);
    ReportJson::Request r = request;
    r.settings = &settings;

    RenderReport report;
    // Each progress line gives frames done, total frames and sample rate, the order of
    // ProgressLine::fileProgress's arguments. renderFile fills the report's length and rate before
    // the first block, so these values are set by the time this runs.
    settings.onProgress = [&report] (double fraction)
    {
        std::cout << "progress " << (juce::int64) std::llround (fraction * (double) report.lengthInSamples) << " "
                  << report.lengthInSamples << " " << report.sampleRate << std::endl;
    };
    const auto start = juce::Time::getHighResolutionTicks();
    juce::String error;
    const int code = renderFile (settings, report, error);
    const double seconds = juce::Time::highResolutionTicksToSeconds (juce::Time::getHighResolutionTicks() - start);
    juce::StringArray warnings;
    if (code == exitSuccess && report.missingSamples > 0)
        warnings.add (cutShortWarning (settings, report));
    // The result line is printed whatever the exit code, so a failed render still hands its error
    // and timing to the batch as one JSON line.
    std::cout << "result " << ReportJson::toLine (ReportJson::fileRecord (r, report, code, error, warnings, seconds))
              << std::endl;
    return code;
}

int runSingle (const Arguments& args, RenderSettings settings, const ReportJson::Request& request)
{
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    settings.input = cwd.getChildFile (args.positional[0]);
    settings.output = cwd.getChildFile (args.positional[1]);
    ReportJson::Request r = request;
    r.settings = &settings;

    // A dry run prints only the resolved paths; nothing is checked, loaded or written.
    if (args.dryRun)
    {
        std::cout << settings.input.getFullPathName() << " -> " << settings.output.getFullPathName() << "\n";
        return exitSuccess;
    }
    if (! fileKindOf (settings.output).has_value())
        std::cerr << "qrv-render: note: the output is written as WAV (its name ends neither in .flac nor .aif)"
                  << std::endl;

    Progress progress (! args.quiet);
    settings.onProgress = [&progress] (double fraction) { progress.update (fraction); };

    RenderReport report;
    juce::String error;
    const auto start = juce::Time::getHighResolutionTicks();
    const int code = renderFile (settings, report, error);
    const double seconds = juce::Time::highResolutionTicksToSeconds (juce::Time::getHighResolutionTicks() - start);
    // The progress line is ended before any report error, render error, warning or summary is
    // printed, keeping them off the bar's line.
    progress.finish();

    juce::StringArray warnings;
    if (code == exitSuccess && report.missingSamples > 0)
        warnings.add (cutShortWarning (settings, report));
    // The JSON report is written on failure too, carrying the code and error. Failing to write it
    // is printed but does not change the exit code.
    if (args.report.isNotEmpty()
        && ! ReportJson::writeReport (cwd.getChildFile (args.report),
                                      { ReportJson::fileRecord (r, report, code, error, warnings, seconds) }))
        printError ("cannot write the report " + cwd.getChildFile (args.report).getFullPathName());

    // Warnings and the summary follow only a successful render.
    if (code != exitSuccess)
    {
        printError (error);
        return code;
    }
    for (const auto& w : warnings)
        std::cerr << "qrv-render: warning: " << w << std::endl;

    if (! args.quiet)
        printSummary (settings, report, request.presetName);
    return exitSuccess;
}

int run (int argc, char** argv)
{
    Arguments args;
    if (auto error = parseArguments (argc, argv, args); error.isNotEmpty())
    {
        printError (error + " (see --help)");
        return exitUsage;
    }

    if (args.help)
    {
        std::cout << usageText;
        return exitSuccess;
    }

    // Listing requests print and exit without needing any input or output paths.
    if (args.listParams || args.listPresets)
    {
        if (args.listParams)
            printParameters();
        if (args.listPresets)
            for (const auto& name : factoryPresetNames())
                std::cout << name << "\n";
        return exitSuccess;
    }

    if (! args.isBatch())
    {
        if (args.positional.size() > 2)
        {
            printError ("several inputs need --output-dir DIR (see --help)");
            return exitUsage;
        }
        if (args.positional.size() != 2)
        {
            printError ("expected an input and an output file (see --help)");
            return exitUsage;
        }
        // These options only apply with an output directory, so a single render refuses them.
        if (args.hasSuffix || args.jobs.isNotEmpty() || args.skipExisting)
        {
            printError ("--suffix, --jobs and --skip-existing go with --output-dir (see --help)");
            return exitUsage;
        }
    }

    RenderSettings settings;
    ReportJson::Request request;
    // The request carries the raw --set arguments and the preset name into the JSON report.
    request.sets = args.sets;
    if (auto error = makeSettings (args, settings, request.presetName); error.isNotEmpty())
    {
        printError (error);
        return exitUsage;
    }

    // Worker mode is checked first and takes precedence over both batch and single-file rendering.
    if (args.worker)
        return runWorker (args, settings, request);
    if (args.isBatch())
        return runBatch (args, settings, request);
    return runSingle (args, settings, request);
}
} // namespace

int main (int argc, char** argv)
{
    // JUCE's VST3 hosting needs the message manager; everything here runs on the message thread.
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    return run (argc, argv);
}
