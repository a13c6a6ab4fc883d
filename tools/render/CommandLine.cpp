/*
 * Turns qrv-render's command line into settings in three steps. parseArguments only splits argv
 * into Arguments, as text, without checking values. makeSettings then checks and converts those
 * values into the RenderSettings shared by every file, applying the preset before the --set
 * assignments. For a batch, settingsArguments turns the resolved settings back into options for
 * each file's own render. It passes the plug-in path, block size and sample word as makeSettings
 * resolved them, and the other options as given.
 */
#include "CommandLine.h"

#include "PluginHost.h"
#include "dsp/Monitoring.h"
#include "state/StrictUtf8.h"

#include <cstring>

namespace qrvrender
{
// The option list here follows the long names parseArguments accepts; the short forms (-s, -p, -o,
// -j, -n, -q, -h) and --worker are accepted without being listed.
const char* const usageText = R"(usage: qrv-render [options] <input> <output>
       qrv-render [options] <input>... --output-dir DIR
       qrv-render [options] --files-from LIST|- --output-dir DIR

Renders audio files (WAV, AIFF or FLAC, mono or stereo) through the QRV-HMX07 VST3 plug-in. Each
output has exactly its input's length, with the plug-in's latency compensated. A file cut short
(its header claims more audio than follows it) renders the frames that are there, with a warning
of how many are missing. Loudness (integrated LUFS, loudness range, sample peak, true peak in
dBTP, per ITU-R BS.1770 / EBU R128) is measured in and out.

One file: the output's type follows its name (.flac FLAC, .aif/.aiff AIFF, anything else WAV)
and an existing output is replaced.
Several files: each output goes into DIR under its input's name (plus --suffix), of the input's
type, rendered in parallel; an output never replaces an input, and an existing output is refused
unless --overwrite or --skip-existing is given. A file that fails is reported and the others go
on; the failures are listed at the end.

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
  --latency MODE       follows (default): the latency is that of the oversampling chosen;
                       fixed: the largest of the oversampling choices, as a project saved with
                       fixed latency plays (the output is aligned with the input either way)
  --block N            block size handed to the plug-in (default 512)
  --bits 16|24|32f     output sample word (default 24); 16 adds TPDF dither seeded by the input's
                       file name, so a render repeats exactly; 32f (float) is WAV only
  --float              the same as --bits 32f
  --output-dir DIR     render every input into DIR (created if missing)
  --files-from LIST    read input names from LIST, one a line ("-": standard input)
  --suffix TEXT        add TEXT to each output's name before its extension ("-sat": a-sat.wav)
  --overwrite          replace outputs that exist already
  --skip-existing      leave outputs that exist already, and skip their inputs
  --jobs N             render N files at a time, each with its own plug-in instance
                       (default: the processors available); the bytes never depend on N
  --report FILE.json   write a JSON array, one object per file: settings, loudness in and out,
                       time taken, error
  --dry-run            print what would be rendered where, and do nothing
  --quiet              no progress and no summary (errors are still reported)
  --list-params        list the parameters with their ranges and exit
  --list-presets       list the factory presets and exit
  --help               show this text

exit codes: 0 done, 1 processing failed, 2 bad option/parameter/preset or an argument that
            is not UTF-8 text, 3 input problem (also a header claiming audio of which the file
            holds none), 4 output problem, 5 plug-in not loadable, 6 some files of a batch
            failed (listed at the end; the others were rendered); on SIGINT or SIGTERM every
            render stops, every temporary output is removed, finished outputs stay, and the
            signal ends the program as usual (status 130 or 143 in a shell)
)";

// Makes two passes over argv: every argument is checked as UTF-8 first, and only then are they
// parsed. It returns at the first error, with Arguments possibly partly filled.
juce::String parseArguments (int argc, char** argv, Arguments& a)
{
    // The framework's strings read past the end of text that is not UTF-8: such an argument
    // (a file name in another encoding, say) is refused before it becomes one.
    for (int i = 1; i < argc; ++i)
        if (! isStrictUtf8 (argv[i], std::strlen (argv[i])))
            return "argument " + juce::String (i) + " is not UTF-8 text (file names must be UTF-8)";

    // After "--" every argument is positional, even one starting with a dash, so a file named "-x"
    // can be given as "-- -x".
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i)
    {
        juce::String arg = juce::CharPointer_UTF8 (argv[i]);
        if (optionsEnded)
        {
            a.positional.add (arg);
            continue;
        }
        if (arg == "--")
        {
            optionsEnded = true; // every argument after it is a file name
            continue;
        }
        juce::String inlineValue;
        bool hasInlineValue = false;
        // Splits at the first "=", so "--set=drive=5" gives the option "--set" with the value
        // "drive=5". Single-dash forms are not split: "-s=x" reaches the unknown-option branch.
        if (arg.startsWith ("--") && arg.containsChar ('='))
        {
            inlineValue = arg.fromFirstOccurrenceOf ("=", false, false);
            arg = arg.upToFirstOccurrenceOf ("=", false, false);
            hasInlineValue = true;
        }

        // An inline value wins. Otherwise the next argument is taken whatever it looks like, so
        // "--suffix -sat" gives the suffix "-sat". Without a next argument it returns an error
        // naming the option.
        auto takeValue = [&] (juce::String& target) -> juce::String
        {
            if (hasInlineValue)
            {
                target = inlineValue;
                return {};
            }
            if (i + 1 >= argc)
                return arg + " needs a value";
            // Pre-incrementing i consumes the value, so the outer loop does not parse it again as
            // an argument.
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
        else if (arg == "--latency")
            error = takeValue (a.latency);
        else if (arg == "--bits")
            error = takeValue (a.bits);
        else if (arg == "--output-dir" || arg == "-o")
            error = takeValue (a.outputDir);
        else if (arg == "--files-from")
            error = takeValue (a.filesFrom);
        else if (arg == "--suffix")
        {
            // hasSuffix records that the option was given at all, so "--suffix=" can be refused
            // below as an empty suffix while an absent option is not.
            error = takeValue (a.suffix);
            a.hasSuffix = true;
        }
        else if (arg == "--jobs" || arg == "-j")
            error = takeValue (a.jobs);
        else if (arg == "--report")
            error = takeValue (a.report);
        else if (arg == "--float")
            a.bits = "32f";
        else if (arg == "--overwrite")
            a.overwrite = true;
        else if (arg == "--skip-existing")
            a.skipExisting = true;
        else if (arg == "--dry-run" || arg == "-n")
            a.dryRun = true;
        else if (arg == "--worker")
            a.worker = true;
        else if (arg == "--quiet" || arg == "-q")
            a.quiet = true;
        else if (arg == "--help" || arg == "-h")
            a.help = true;
        else if (arg == "--list-params")
            a.listParams = true;
        else if (arg == "--list-presets")
            a.listPresets = true;
        else if (arg == "-" && a.filesFrom.isEmpty())
            error = "\"-\" as an input: use --files-from - to read input names from standard input";
        else if (arg.startsWith ("-") && arg.length() > 1)
            error = "unknown option " + arg;
        else
            a.positional.add (arg);

        if (error.isNotEmpty())
            return error;
    }

    // Checked after the loop, so these options may appear in any order.
    if (a.overwrite && a.skipExisting)
        return "--overwrite and --skip-existing exclude each other";
    if (a.hasSuffix && (a.suffix.containsAnyOf ("/\\") || a.suffix.isEmpty()))
        return "--suffix takes text without a folder separator, got \"" + a.suffix + "\"";
    return {};
}

// Checks the values in a fixed order and returns the first error. settings may already be partly
// filled when it does, and presetName is set only when a preset resolves.
juce::String makeSettings (const Arguments& args, RenderSettings& settings, juce::String& presetName)
{
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    // A relative --plugin path is resolved against the working folder, so workers receive a full
    // path from settingsArguments.
    settings.bundle = args.plugin.isNotEmpty() ? cwd.getChildFile (args.plugin) : qrvhost::defaultBundle();

    if (args.block.isNotEmpty())
    {
        const int block = args.block.getIntValue();
        // Digits only, in the range 16 to 16384: "+512" and "512k" are refused even though
        // getIntValue could read a number from them.
        if (! args.block.containsOnly ("0123456789") || block < 16 || block > 16384)
            return "--block takes a whole number from 16 to 16384, got \"" + args.block + "\"";
        settings.blockSize = block;
    }

    if (args.bits.isNotEmpty())
    {
        const auto format = SampleFormat::parse (args.bits);
        if (! format)
            return "--bits takes 16, 24 or 32f, got \"" + args.bits + "\"";
        settings.sampleFormat = *format;
    }

    if (args.monitor.isNotEmpty())
    {
        // The mode is the index of its name in listenModeNames, matched ignoring case after
        // trimming, so " Delta" is accepted.
        const auto names = juce::StringArray (listenModeNames, (int) std::size (listenModeNames));
        settings.listenMode = names.indexOf (args.monitor.trim(), true);
        if (settings.listenMode < 0)
            return "--monitor takes one of " + names.joinIntoString (", ").toLowerCase() + ", got \"" + args.monitor
                   + "\"";
    }

    if (args.latency.isNotEmpty())
    {
        // Trimmed but compared with case, so "Fixed" is refused.
        const auto mode = args.latency.trim();
        if (mode != "follows" && mode != "fixed")
            return "--latency takes follows or fixed, got \"" + args.latency + "\"";
        settings.fixedLatency = mode == "fixed";
    }

    // The preset replaces the whole parameter set first. Each --set then overwrites its own id, so
    // with a preset holding drive=3 and "--set drive=5" the render uses 5, and a later --set of
    // the same id beats an earlier one.
    if (args.preset.isNotEmpty())
    {
        auto preset = resolvePreset (args.preset);
        if (! preset)
            return preset.error;
        settings.parameters = *preset.value;
        presetName = args.preset.trim();
    }
    for (const auto& assignment : args.sets)
    {
        auto parsed = parseAssignment (assignment);
        if (! parsed)
            return parsed.error;
        settings.parameters[parsed.value->first] = parsed.value->second;
    }
    return {};
}

// The block size and sample word come from settings, so the defaults are passed explicitly.
// --monitor, --latency and each --set are passed as the raw text the worker parses again. No
// batch-only options such as --suffix or --output-dir are included.
juce::StringArray settingsArguments (const Arguments& args, const RenderSettings& settings)
{
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    juce::StringArray out{ "--plugin", settings.bundle.getFullPathName(), "--block", juce::String (settings.blockSize),
                           "--bits",   settings.sampleFormat.name() };
    if (args.monitor.isNotEmpty())
        out.addArray ({ "--monitor", args.monitor });
    if (args.latency.isNotEmpty())
        out.addArray ({ "--latency", args.latency });
    if (args.preset.isNotEmpty())
    {
        // A preset file named relative to here stays the same file; a preset name stays a name.
        const auto asFile = cwd.getChildFile (args.preset);
        // A name that is not a file here is passed unchanged, so the worker resolves it as a
        // factory or user preset the same way.
        out.addArray ({ "--preset", asFile.existsAsFile() ? asFile.getFullPathName() : args.preset });
    }
    for (const auto& s : args.sets)
        out.addArray ({ "--set", s });
    return out;
}
} // namespace qrvrender
