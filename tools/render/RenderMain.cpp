// qrv-render: renders an audio file through the QRV-HMX07 VST3 bundle, hosted as a DAW would.

#include "OfflineRender.h"
#include "PluginHost.h"
#include "dsp/Monitoring.h"
#include "plugin/ParameterText.h"
#include "state/StrictUtf8.h"

#include <juce_events/juce_events.h>

#include <cstdio>
#include <cstring>
#include <iostream>

#if JUCE_WINDOWS
#include <io.h>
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
const char* const usageText = R"(usage: qrv-render [options] <input.wav|.aif> <output.wav>

Renders an audio file (WAV or AIFF, mono or stereo) through the QRV-HMX07 VST3 plug-in and
writes a WAV file of exactly the input's length, with the plug-in's latency compensated. A file
cut short (its header claims more audio than follows it) renders the frames that are there, with
a warning of how many are missing.

options:
  --preset NAME|FILE   a factory preset ("03. Tape Grit", or just "tape grit"), a .qrvpreset
                       file, or the name of a preset in your user preset folder
  --set ID=VALUE       set a parameter in its own units, after the preset; repeatable
                       (drive=5 mode=GRIT oversampling=8X output=-2 auto_gain=off mix=40%)
  --plugin PATH        the QRV-HMX07.vst3 bundle (default: the one installed beside qrv-render,
                       else the one just built, else the first in ~/.vst3, /usr/local/lib/vst3
                       and /usr/lib/vst3)
  --monitor MODE       render what a listening mode plays: out (default), band (the shaped band
                       alone) or delta (what the plug-in adds to the input)
  --block N            block size handed to the plug-in (default 512)
  --float              write 32-bit float instead of 24-bit integer
  --quiet              no progress and no summary (errors are still reported)
  --list-params        list the parameters with their ranges and exit
  --list-presets       list the factory presets and exit
  --help               show this text

exit codes: 0 done, 1 processing failed, 2 bad option/parameter/preset or an argument that
            is not UTF-8 text, 3 input problem (also a header claiming audio of which the file
            holds none), 4 output problem, 5 plug-in not loadable; on SIGINT or SIGTERM the temporary output is removed and
            the signal ends the program as usual (status 130 or 143 in a shell)
)";

void printError (const juce::String& message) { std::cerr << "qrv-render: error: " << message << std::endl; }

bool isTerminal (FILE* f) { return QRV_ISATTY (QRV_FILENO (f)) != 0; }

juce::String db (double value)
{
    if (! std::isfinite (value))
        return "-inf";
    return juce::String (value, 2);
}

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
    const double seconds = (double) r.lengthInSamples / r.sampleRate;
    std::cout << r.pluginName << "  (" << r.bundle.getFullPathName() << ")\n";
    std::cout << "  input    " << settings.input.getFullPathName() << "\n";
    std::cout << "           " << juce::String (r.sampleRate, 0) << " Hz, " << (r.numChannels == 1 ? "mono" : "stereo")
              << ", " << r.lengthInSamples << " samples (" << juce::String (seconds, 3) << " s)\n";
    std::cout << "  output   " << settings.output.getFullPathName() << "\n";
    std::cout << "           WAV " << (settings.floatOutput ? "32-bit float" : "24-bit integer") << ", "
              << r.output.frames << " samples\n";
    if (presetName.isNotEmpty())
        std::cout << "  preset   " << presetName << "\n";
    if (settings.listenMode != 0)
        std::cout << "  monitor  " << listenModeNames[settings.listenMode] << " (a listening mode, not the output)\n";
    // Settings as the plug-in reports them, a few per line.
    for (int i = 0; i < r.parameterTexts.size(); i += 4)
    {
        juce::StringArray line;
        for (int j = i; j < juce::jmin (i + 4, r.parameterTexts.size()); ++j)
            line.add (r.parameterTexts[j]);
        std::cout << (i == 0 ? "  settings " : "           ") << line.joinIntoString (", ") << "\n";
    }
    std::cout << "\n";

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
    std::cout << "  latency  " << r.latencySamples << " samples ("
              << juce::String (1000.0 * r.latencySamples / r.sampleRate, 2) << " ms), compensated\n";

    const double factor = r.processSeconds > 0.0 ? seconds / r.processSeconds : 0.0;
    std::cout << "  speed    " << (factor > 0.0 ? juce::String (factor, 1) + "x realtime" : juce::String ("-"))
              << " (plug-in " << juce::String (r.processSeconds, 3) << " s, total " << juce::String (r.totalSeconds, 3)
              << " s)\n";

    if (! settings.floatOutput && r.output.clipped > 0)
        std::cout << "  warning: " << r.output.clipped
                  << " samples above 0 dBFS were clipped in the 24-bit file; use --float or lower the output\n";
    if (r.output.nonFinite > 0)
        std::cout << "  warning: " << r.output.nonFinite << " non-finite output samples were written as 0\n";
}

struct Arguments
{
    juce::StringArray positional;
    juce::StringArray sets;
    juce::String preset;
    juce::String plugin;
    juce::String block;
    juce::String monitor;
    bool floatOutput = false;
    bool quiet = false;
    bool help = false;
    bool listParams = false;
    bool listPresets = false;
};

/** Accepts "--opt value" and "--opt=value". Returns an error message, or empty. */
juce::String parseArguments (int argc, char** argv, Arguments& a)
{
    // The framework's strings read past the end of text that is not UTF-8: such an argument
    // (a file name in another encoding, say) is refused before it becomes one.
    for (int i = 1; i < argc; ++i)
        if (! isStrictUtf8 (argv[i], std::strlen (argv[i])))
            return "argument " + juce::String (i) + " is not UTF-8 text (file names must be UTF-8)";

    for (int i = 1; i < argc; ++i)
    {
        juce::String arg = juce::CharPointer_UTF8 (argv[i]);
        juce::String inlineValue;
        bool hasInlineValue = false;
        if (arg.startsWith ("--") && arg.containsChar ('='))
        {
            inlineValue = arg.fromFirstOccurrenceOf ("=", false, false);
            arg = arg.upToFirstOccurrenceOf ("=", false, false);
            hasInlineValue = true;
        }

        auto takeValue = [&] (juce::String& target) -> juce::String
        {
            if (hasInlineValue)
            {
                target = inlineValue;
                return {};
            }
            if (i + 1 >= argc)
                return arg + " needs a value";
            target = juce::CharPointer_UTF8 (argv[++i]);
            return {};
        };

        juce::String error;
        if (arg == "--set" || arg == "-s")
        {
            juce::String value;
            error = takeValue (value);
            a.sets.add (value);
        }
        else if (arg == "--preset" || arg == "-p")
            error = takeValue (a.preset);
        else if (arg == "--plugin")
            error = takeValue (a.plugin);
        else if (arg == "--block")
            error = takeValue (a.block);
        else if (arg == "--monitor")
            error = takeValue (a.monitor);
        else if (arg == "--float")
            a.floatOutput = true;
        else if (arg == "--quiet" || arg == "-q")
            a.quiet = true;
        else if (arg == "--help" || arg == "-h")
            a.help = true;
        else if (arg == "--list-params")
            a.listParams = true;
        else if (arg == "--list-presets")
            a.listPresets = true;
        else if (arg.startsWith ("-") && arg.length() > 1)
            error = "unknown option " + arg;
        else
            a.positional.add (arg);

        if (error.isNotEmpty())
            return error;
    }
    return {};
}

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
            const int filled = (int) (fraction * width);
            std::cerr << "\r  rendering [" << std::string ((size_t) filled, '#')
                      << std::string ((size_t) (width - filled), '.') << "] " << percent << "%   " << std::flush;
            drawn = true;
        }
        else if (! terminal && percent / 10 != lastDecile)
        {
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

    if (args.listParams || args.listPresets)
    {
        if (args.listParams)
            printParameters();
        if (args.listPresets)
            for (const auto& name : factoryPresetNames())
                std::cout << name << "\n";
        return exitSuccess;
    }

    if (args.positional.size() != 2)
    {
        printError ("expected an input and an output file (see --help)");
        return exitUsage;
    }

    RenderSettings settings;
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    settings.input = cwd.getChildFile (args.positional[0]);
    settings.output = cwd.getChildFile (args.positional[1]);
    settings.floatOutput = args.floatOutput;
    settings.bundle = args.plugin.isNotEmpty() ? cwd.getChildFile (args.plugin) : qrvhost::defaultBundle();

    if (args.block.isNotEmpty())
    {
        const int block = args.block.getIntValue();
        if (! args.block.containsOnly ("0123456789") || block < 16 || block > 16384)
        {
            printError ("--block takes a whole number from 16 to 16384, got \"" + args.block + "\"");
            return exitUsage;
        }
        settings.blockSize = block;
    }

    if (args.monitor.isNotEmpty())
    {
        const auto names = juce::StringArray (listenModeNames, (int) std::size (listenModeNames));
        settings.listenMode = names.indexOf (args.monitor.trim(), true);
        if (settings.listenMode < 0)
        {
            printError ("--monitor takes one of " + names.joinIntoString (", ").toLowerCase() + ", got \""
                        + args.monitor + "\"");
            return exitUsage;
        }
    }

    // Parameters: the preset first, then every --set on top of it.
    juce::String presetName;
    if (args.preset.isNotEmpty())
    {
        auto preset = resolvePreset (args.preset);
        if (! preset)
        {
            printError (preset.error);
            return exitUsage;
        }
        settings.parameters = *preset.value;
        presetName = args.preset.trim();
    }
    for (const auto& assignment : args.sets)
    {
        auto parsed = parseAssignment (assignment);
        if (! parsed)
        {
            printError (parsed.error);
            return exitUsage;
        }
        settings.parameters[parsed.value->first] = parsed.value->second;
    }

    if (! settings.output.getFileExtension().equalsIgnoreCase (".wav"))
        std::cerr << "qrv-render: note: the output is written as WAV whatever its name ends with" << std::endl;

    Progress progress (! args.quiet);
    settings.onProgress = [&progress] (double fraction) { progress.update (fraction); };

    RenderReport report;
    juce::String error;
    const int code = renderFile (settings, report, error);
    progress.finish();

    if (code != exitSuccess)
    {
        printError (error);
        return code;
    }
    if (report.missingSamples > 0)
        std::cerr << "qrv-render: warning: " << settings.input.getFileName()
                  << " is cut short: " << report.missingSamples << " of the "
                  << report.lengthInSamples + report.missingSamples
                  << " samples its header claims are missing; rendered the " << report.lengthInSamples << " present"
                  << std::endl;

    if (! args.quiet)
        printSummary (settings, report, presetName);
    return exitSuccess;
}
} // namespace

int main (int argc, char** argv)
{
    // JUCE's VST3 hosting needs the message manager; everything here runs on the message thread.
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    return run (argc, argv);
}
