// qrv-clap-bench: what the CLAP adapter costs against the VST3, both driven from one program:
// the time to load each (module and a first activated instance, in fresh processes, so neither
// finds the other's libraries already loaded), the time for a further instance, and the thread
// CPU time of a process call at a few block sizes, with the engine at work and bypassed, and with
// parameter changes inside the block (which the CLAP adapter applies at their samples).
//
//   qrv-clap-bench [--clap FILE] [--vst3 BUNDLE] [--seconds S] [--repeats N] [--loads N]
//
// The CLAP is loaded through the tests' small CLAP host (tests/host/clap), the VST3 through JUCE's
// hosting, as the host-level tests load them.

#include "ClapPlugin.h"
#include "PluginHost.h"

#include "common/CpuClock.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <vector>

#ifndef QRV_BUILT_CLAP_PLUGIN
#define QRV_BUILT_CLAP_PLUGIN ""
#endif

namespace
{
constexpr double sampleRate = 48000.0;
// The largest block either plug-in is prepared for; every block size that main measures (64, 256
// and 1024) must stay at or below it.
constexpr std::uint32_t maxBlock = 1024;
// The plug-in id that PluginInstance uses to pick this plug-in out of the CLAP module.
constexpr const char* pluginId = "audio.tovrinel.qrv-hmx07";

using Clock = std::chrono::steady_clock;

// Wall-clock milliseconds on the steady clock, which system clock changes do not move; used only
// for the load times.
double msSince (Clock::time_point start)
{
    return std::chrono::duration<double, std::milli> (Clock::now() - start).count();
}

// Takes the vector by value, so sorting leaves the caller's figures in their order. An even count
// averages the two middle values: {4, 1, 3, 2} sorts to {1, 2, 3, 4} and gives 2.5. An empty
// vector gives 0, which happens when measureBlocks returned early without timing anything.
double median (std::vector<double> v)
{
    std::sort (v.begin(), v.end());
    const size_t n = v.size();
    return n == 0 ? 0.0 : (n % 2 == 1 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]));
}

// Command-line settings; main keeps repeats and loads at 1 or more, but does not check seconds.
struct Options
{
    std::string clap = QRV_BUILT_CLAP_PLUGIN;
    juce::File vst3 = qrvhost::defaultBundle();
    double seconds = 2.0;
    int repeats = 5;
    int loads = 5;
};

/** The CLAP's parameter id for a name (the tool reads the plug-in's own list). */
clap_id idNamed (qrvclap::PluginInstance& plugin, const char* name)
{
    // Falls back to CLAP_INVALID_ID when the plug-in lists no parameter of that name.
    const auto p = plugin.paramNamed (name);
    return p ? p->id : CLAP_INVALID_ID;
}

/** Loads one format, makes an activated instance and prints the milliseconds it took (the
    child-process side of the load measurement). */
int loadOnce (const Options& options, bool clap)
{
    // The clock starts before the module is opened, so the figure covers opening the module,
    // creating the instance and activating it.
    const auto start = Clock::now();
    if (clap)
    {
        qrvclap::ClapTestHost host;
        qrvclap::ClapModule module (options.clap);
        qrvclap::PluginInstance plugin (module, host, pluginId);
        // Returning 1 with nothing printed is what loadInChild reads as a failed load.
        if (! plugin.isValid() || ! plugin.activate (sampleRate, 1, maxBlock))
            return 1;
        // Printed before deactivation, so the teardown is not part of the figure; this number is
        // the only output the parent reads.
        std::printf ("%.3f\n", msSince (start));
        plugin.deactivate();
    }
    else
    {
        juce::String error;
        auto plugin = qrvhost::loadPlugin (options.vst3, sampleRate, (int) maxBlock, error);
        if (plugin == nullptr)
            return 1;
        // The VST3 side is timed up to prepareToPlay, its counterpart of the CLAP activation.
        plugin->prepareToPlay (sampleRate, (int) maxBlock);
        std::printf ("%.3f\n", msSince (start));
    }
    std::fflush (stdout);
    return 0;
}

/** Runs this program again in load-only mode; the milliseconds it printed, or -1. */
double loadInChild (const char* self, const Options& options, bool clap)
{
    // Each path is wrapped in single quotes for the shell that popen runs, so spaces in a path
    // survive. The child gets the parent's already resolved paths, so it loads the same files.
    const auto command = juce::String ("'") + self + "' --load-only " + (clap ? "clap" : "vst3") + " --clap '"
                         + juce::String (options.clap) + "' --vst3 '" + options.vst3.getFullPathName() + "'";
    FILE* pipe = popen (command.toRawUTF8(), "r");
    if (pipe == nullptr)
        return -1.0;
    double ms = -1.0;
    // Output that does not begin with a number leaves ms at -1.
    if (std::fscanf (pipe, "%lf", &ms) != 1)
        ms = -1.0;
    // A nonzero exit status from the child discards even a figure that was read, so a child that
    // printed and then failed still counts as a failed load.
    return pclose (pipe) == 0 ? ms : -1.0;
}

// One group of rows in the process table: its label, the text given to the Oversampling parameter,
// and whether Bypass is on.
struct Setting
{
    const char* name;
    const char* oversampling; // choice text
    bool bypassed;
};

/** Per-block thread CPU time (microseconds) of the VST3 and of the CLAP, without and with two
    parameter changes inside each block. */
struct BlockFigures
{
    // All three stay 0 when either plug-in fails to load, because measureBlocks then returns a
    // default value.
    double vst3 = 0.0, clap = 0.0, clapWithChanges = 0.0;
};

BlockFigures measureBlocks (const Options& options, const Setting& setting, std::uint32_t blockSize)
{
    // The number of blocks in one timed run, so that a run covers about options.seconds of audio.
    // For example, 2 s at 48000 Hz with 256-sample blocks gives 375 blocks. Clamping to at least 1
    // keeps the per-block divisions below from dividing by zero, even with --seconds 0.
    const int numBlocks = std::max (1, (int) (options.seconds * sampleRate / blockSize));
    juce::AudioBuffer<float> source (2, (int) blockSize);
    // The fixed seed gives every call, and both plug-ins, the same input block: a quiet sine with
    // a little noise.
    juce::Random random (5);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < (int) blockSize; ++i)
            source.setSample (ch, i, 0.3f * std::sin (0.01f * (float) i) + 0.05f * (random.nextFloat() - 0.5f));

    std::vector<double> vst3Times, clapTimes, clapChangeTimes;

    // The VST3.
    {
        juce::String error;
        auto vst3 = qrvhost::loadPlugin (options.vst3, sampleRate, (int) maxBlock, error);
        if (vst3 == nullptr)
        {
            std::cerr << error << "\n";
            return {};
        }
        // Parameters are found by their names and set before prepareToPlay.
        for (auto* p : vst3->getParameters())
        {
            const auto name = p->getName (64);
            if (name == "Oversampling")
                p->setValueNotifyingHost (p->getValueForText (setting.oversampling));
            else if (name == "Bypass")
                p->setValueNotifyingHost (setting.bypassed ? 1.0f : 0.0f);
        }
        // Prepared for maxBlock, although each call passes only blockSize samples.
        vst3->prepareToPlay (sampleRate, (int) maxBlock);
        juce::AudioBuffer<float> buffer (2, (int) blockSize);
        juce::MidiBuffer midi;
        for (int r = 0; r < options.repeats; ++r)
        {
            // The calling thread's CPU time is used rather than wall time, so other processes
            // disturb the figure less.
            const double start = cpuclock::threadSeconds();
            for (int b = 0; b < numBlocks; ++b)
            {
                // processBlock works in place, so the input is restored before every block. The
                // copy sits inside the timed loop, so its cost is part of the VST3 figure.
                buffer.makeCopyOf (source, true);
                vst3->processBlock (buffer, midi);
            }
            // Seconds per block converted to microseconds: 0.5 s over 375 blocks gives 1333.33 us.
            vst3Times.push_back ((cpuclock::threadSeconds() - start) / numBlocks * 1.0e6);
        }
        vst3->releaseResources();
    }

    // The CLAP (this thread plays both roles in turn: main, then marked as the audio thread).
    {
        qrvclap::ClapTestHost host;
        // The module is a function-local static. It is opened on the first call and kept for every
        // later setting and block size, so only the first call pays for opening it; each call
        // still makes a fresh instance.
        qrvclap::ClapModule& module = [&]() -> qrvclap::ClapModule&
        {
            static qrvclap::ClapModule shared (options.clap);
            return shared;
        }();
        qrvclap::PluginInstance plugin (module, host, pluginId);
        if (! plugin.isValid())
        {
            std::cerr << "the CLAP did not load: " << module.error() << "\n";
            return {};
        }
        // Oversampling and Bypass go in as events at sample 0, flushed before activation. If the
        // plug-in cannot parse the oversampling text, the value 2.0 is sent instead.
        qrvclap::InputEvents before;
        before.setValue (0, idNamed (plugin, "Oversampling"),
                         plugin.textToValue (idNamed (plugin, "Oversampling"), setting.oversampling).value_or (2.0));
        before.setValue (0, idNamed (plugin, "Bypass"), setting.bypassed ? 1.0 : 0.0);
        plugin.flushInactive (before);
        plugin.activate (sampleRate, 1, maxBlock);

        // `none` stays empty. `changes` holds two Drive changes, at a third and at two thirds of
        // the block; a 256-sample block puts them at samples 85 and 170. Both lists are reused
        // unchanged for every block.
        qrvclap::InputEvents none, changes;
        const auto drive = idNamed (plugin, "Drive");
        changes.setValue (blockSize / 3, drive, 3.0);
        changes.setValue (2 * blockSize / 3, drive, 2.0);
        juce::AudioBuffer<float> out (2, (int) blockSize);

        // The timed loops run inside this call, so the thread CPU clock reads the thread that does
        // the processing.
        host.runOnAudioThread (
            [&]
            {
                plugin.startProcessing();
                // All repeats with the empty list come first, then all with the changes; each
                // result goes to its vector by comparing the list's address.
                for (auto* list : { &none, &changes })
                    for (int r = 0; r < options.repeats; ++r)
                    {
                        const double start = cpuclock::threadSeconds();
                        for (int b = 0; b < numBlocks; ++b)
                            plugin.process (source.getArrayOfReadPointers(), out.getArrayOfWritePointers(), 2,
                                            blockSize, *list);
                        (list == &none ? clapTimes : clapChangeTimes)
                            .push_back ((cpuclock::threadSeconds() - start) / numBlocks * 1.0e6);
                    }
                plugin.stopProcessing();
            });
        plugin.deactivate();
        // Whatever the test host collected during the run goes to stderr, and the benchmark
        // carries on.
        if (! host.reports().empty())
            std::cerr << host.reports();
    }
    // Each figure is the median over the repeats.
    return { median (vst3Times), median (clapTimes), median (clapChangeTimes) };
}
} // namespace

int main (int argc, char** argv)
{
    Options options;
    const char* loadOnly = nullptr;
    // Each option takes one value. An unknown argument, or an option with no value after it,
    // prints the usage and exits with status 2.
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        if (arg == "--clap" && i + 1 < argc)
            options.clap = argv[++i];
        else if (arg == "--vst3" && i + 1 < argc)
            options.vst3 = juce::File::getCurrentWorkingDirectory().getChildFile (argv[++i]);
        else if (arg == "--seconds" && i + 1 < argc)
            options.seconds = std::atof (argv[++i]);
        else if (arg == "--repeats" && i + 1 < argc)
            options.repeats = std::max (1, std::atoi (argv[++i]));
        else if (arg == "--loads" && i + 1 < argc)
            options.loads = std::max (1, std::atoi (argv[++i]));
        else if (arg == "--load-only" && i + 1 < argc)
            loadOnly = argv[++i];
        else
        {
            std::cerr
                << "usage: qrv-clap-bench [--clap FILE] [--vst3 BUNDLE] [--seconds S] [--repeats N] [--loads N]\n";
            return 2;
        }
    }
    // The CLAP path is made absolute after parsing, so the header line and the children's --clap
    // argument carry the full path.
    options.clap = juce::File::getCurrentWorkingDirectory().getChildFile (options.clap).getFullPathName().toStdString();

    // JUCE is initialised in both modes, including the load-only child.
    juce::ScopedJuceInitialiser_GUI juce;
    // Child mode: any --load-only value other than "clap" loads the VST3.
    if (loadOnly != nullptr)
        return loadOnce (options, std::strcmp (loadOnly, "clap") == 0);

    std::printf ("qrv-clap-bench: the CLAP adapter against the VST3 on one host\n");
    std::printf ("CPU: %s\nCLAP: %s\nVST3: %s\n\n", cpuclock::cpuModel().c_str(), options.clap.c_str(),
                 options.vst3.getFullPathName().toRawUTF8());

    std::vector<double> vst3Loads, clapLoads;
    // Each round starts one VST3 child and then one CLAP child.
    for (int i = 0; i < options.loads; ++i)
    {
        vst3Loads.push_back (loadInChild (argv[0], options, false));
        clapLoads.push_back (loadInChild (argv[0], options, true));
    }
    // Any failed load, recorded as -1, ends the program with status 1 before any process call is
    // measured.
    if (std::count (vst3Loads.begin(), vst3Loads.end(), -1.0) > 0
        || std::count (clapLoads.begin(), clapLoads.end(), -1.0) > 0)
    {
        std::cerr << "a load failed\n";
        return 1;
    }
    // The vectors are never empty here, because loads is at least 1.
    auto lowest = [] (const std::vector<double>& v) { return *std::min_element (v.begin(), v.end()); };
    auto highest = [] (const std::vector<double>& v) { return *std::max_element (v.begin(), v.end()); };
    std::printf ("Load, module and first activated instance, fresh process (wall ms over %d loads):\n", options.loads);
    std::printf ("  %-5s %8s %8s %8s\n", "", "median", "lowest", "highest");
    std::printf ("  %-5s %8.1f %8.1f %8.1f   (JUCE's VST3 hosting makes one instance to describe the plug-in,\n",
                 "VST3", median (vst3Loads), lowest (vst3Loads), highest (vst3Loads));
    std::printf ("  %-5s %8.1f %8.1f %8.1f    then the one it uses)\n\n", "CLAP", median (clapLoads),
                 lowest (clapLoads), highest (clapLoads));

    std::printf ("Process call, thread CPU us per block at 48 kHz (median of %d runs of %.1f s):\n", options.repeats,
                 options.seconds);
    std::printf ("  %-14s %6s %10s %10s %10s %16s\n", "setting", "block", "VST3", "CLAP", "CLAP-VST3",
                 "CLAP, 2 changes");
    // Three settings at three block sizes give nine rows; each measureBlocks call loads its own
    // VST3 instance.
    const Setting settings[]{ { "4X (default)", "4X", false }, { "1X", "1X", false }, { "1X bypassed", "1X", true } };
    for (const auto& setting : settings)
        for (const std::uint32_t block : { 64u, 256u, 1024u })
        {
            const auto f = measureBlocks (options, setting, block);
            // The difference column is CLAP minus VST3, so it is positive when the CLAP costs more
            // per block.
            std::printf ("  %-14s %6u %10.2f %10.2f %10.2f %16.2f\n", setting.name, block, f.vst3, f.clap,
                         f.clap - f.vst3, f.clapWithChanges);
        }
    return 0;
}
