// qrv-measure: measures the built QRV-HMX07 VST3, hosted through JUCE's VST3 hosting as a DAW
// hosts it, and writes the measurement sheet (Markdown) with its plots (PNG).
//
//   qrv-measure [--bundle DIR] [--engine EXE] [--out DIR] [--quick]
//
// Writes DIR/measurements.md and DIR/measurements/*.png (DIR defaults to ./docs). --engine is the
// qrv-measure-engine program for the band-split null (default: the one built alongside).
// --quick measures one rate and fewer cases, as a smoke test of the tool.

#include "HostedPlugin.h"
#include "Measurements.h"
#include "Sheet.h"
#include "SheetPlots.h"
#include "common/CpuClock.h"

#include <fstream>
#include <iostream>

namespace
{
using cpuclock::cpuModel;

/** Runs the engine program and reads its "bandsplit <choice> <tones dB> <noise dB>" lines. */
bool measureBandSplit (const juce::File& engine, std::vector<qrvmeasure::BandSplitNull>& out, juce::String& error)
{
    // Fails at once when the engine file is missing or cannot be started.
    juce::ChildProcess child;
    if (! engine.existsAsFile() || ! child.start (engine.getFullPathName()))
    {
        error = "cannot run " + engine.getFullPathName();
        return false;
    }
    // The output is collected before the exit status is checked, so a failure message carries
    // whatever the program printed. The program must exit with 0 within 60 s.
    const auto text = child.readAllProcessOutput();
    if (! child.waitForProcessToFinish (60000) || child.getExitCode() != 0)
    {
        error = engine.getFileName() + " failed: " + text;
        return false;
    }
    // Only lines of exactly four whitespace-separated words starting with "bandsplit" count, and
    // other output is ignored. Exactly four entries must end up in out, one per oversampling
    // choice, or the run fails.
    for (const auto& line : juce::StringArray::fromLines (text))
    {
        const auto words = juce::StringArray::fromTokens (line, false);
        if (words.size() == 4 && words[0] == "bandsplit")
            out.push_back ({ words[1], words[2].getDoubleValue(), words[3].getDoubleValue() });
    }
    if (out.size() != 4)
    {
        error = engine.getFileName() + " printed no result for every choice: " + text;
        return false;
    }
    return true;
}

// Writes the message to stderr and returns status 1, which main returns as it is; usage errors
// return 2 instead.
int fail (const juce::String& message)
{
    std::cerr << "qrv-measure: " << message << "\n";
    return 1;
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    using namespace qrvmeasure;

    juce::File bundle = qrvhost::defaultBundle();
    juce::File engine (QRV_MEASURE_ENGINE);
    juce::File outDir = juce::File::getCurrentWorkingDirectory().getChildFile ("docs");
    bool quick = false;
    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg (argv[i]);
        const auto cwd = juce::File::getCurrentWorkingDirectory();
        // Relative paths resolve against the working directory, and an absolute path is taken as
        // it is. An option given without its value falls through to the usage message.
        if (arg == "--bundle" && i + 1 < argc)
            bundle = cwd.getChildFile (argv[++i]);
        else if (arg == "--engine" && i + 1 < argc)
            engine = cwd.getChildFile (argv[++i]);
        else if (arg == "--out" && i + 1 < argc)
            outDir = cwd.getChildFile (argv[++i]);
        else if (arg == "--quick")
            quick = true;
        else
        {
            std::cerr << "usage: qrv-measure [--bundle DIR] [--engine EXE] [--out DIR] [--quick]\n";
            return 2;
        }
    }

    // The timer starts before the plug-in is loaded, so the seconds reported include loading and
    // every measurement, but not writing the plots and the sheet.
    const auto started = juce::Time::getMillisecondCounterHiRes();
    HostedPlugin plugin;
    juce::String error;
    if (! plugin.load (bundle, error))
        return fail (error);

    SheetData data;
    data.pluginName = plugin.getName();
    data.cpuModel = cpuModel();

    std::cout << "Measuring " << bundle.getFullPathName() << (quick ? " (quick)" : "") << "\n" << std::flush;
    std::cout << "  aliasing\n" << std::flush;
    data.aliasing = measureAliasing (plugin, quick);
    // The method floor needs no plug-in: it analyses the plain input sine.
    data.floors = measureMethodFloor();
    std::cout << "  frequency response and latency\n" << std::flush;
    data.responses = measureResponses (plugin, quick);
    std::cout << "  nulls\n" << std::flush;
    data.nulls = measureNulls (plugin, quick);
    // A failing engine program ends the run here, before the CPU section and before anything is
    // written.
    if (! measureBandSplit (engine, data.bandSplit, error))
        return fail (error);
    std::cout << "  CPU\n" << std::flush;
    data.cpu = measureCpu (plugin, quick);
    data.seconds = (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;

    const auto plotDir = outDir.getChildFile ("measurements");
    // createDirectory also succeeds when the folder already exists.
    if (! plotDir.createDirectory())
        return fail ("cannot create " + plotDir.getFullPathName());

    // Only the aliasing cases kept with a spectrum (curve 2, 487 Hz, 48 kHz, choices 0 and 3) are
    // non-empty. Choice 0 fills at1x and the other kept choice fills at8x. A quick run still
    // measures both at 48 kHz, so the plot is drawn there too.
    const AliasingResult *at1x = nullptr, *at8x = nullptr;
    for (const auto& r : data.aliasing)
        if (! r.spectrumDb.empty())
            (r.choice == 0 ? at1x : at8x) = &r;
    if (at1x == nullptr || at8x == nullptr)
        return fail ("the spectrum for the aliasing plot is missing");
    if (! writeAliasingPlot (plotDir.getChildFile ("aliasing-spectrum.png"), *at1x, *at8x, error))
        return fail (error);

    // The response plot takes every choice measured at 48 kHz, the one rate a quick run keeps.
    std::vector<const ResponseResult*> at48k;
    for (const auto& r : data.responses)
        if (same (r.rate, 48000.0))
            at48k.push_back (&r);
    if (! writeResponsePlot (plotDir.getChildFile ("frequency-response.png"), at48k, error))
        return fail (error);

    const auto sheet = outDir.getChildFile ("measurements.md");
    // Written without a byte-order mark and with \n line endings. The folder name passed in is the
    // one the sheet's image links point into.
    if (! sheet.replaceWithText (writeSheet (data, "measurements"), false, false, "\n"))
        return fail ("cannot write " + sheet.getFullPathName());

    std::cout << "Wrote " << sheet.getFullPathName() << " and " << plotDir.getFullPathName() << "/*.png in "
              << juce::String (data.seconds, 0) << " s of measuring\n";
    return 0;
}
