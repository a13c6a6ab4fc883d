// qrv-demo: the demo's helper. Makes the bass line, then measures the rendered files and
// draws one picture of them.
//   qrv-demo generate <out.wav> [--rate HZ]
//   qrv-demo report --input <bass.wav> --picture <out.png> [--summary <table.txt>] <name>=<file.wav>...

#include "DemoAnalysis.h"
#include "DemoPicture.h"
#include "DemoSignal.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <iostream>

using namespace qrvdemo;

namespace
{
// Prints the message and returns 1, so callers can return the result directly as the program's
// exit status.
int fail (const juce::String& message)
{
    std::cerr << "qrv-demo: error: " << message << std::endl;
    return 1;
}

bool readFile (const juce::File& file, juce::AudioBuffer<float>& audio, double& sampleRate, juce::String& error)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    // Files longer than 1 << 28 (268435456) samples are refused, just like unreadable ones.
    if (reader == nullptr || reader->lengthInSamples > (1 << 28))
    {
        error = "cannot read " + file.getFullPathName();
        return false;
    }
    audio.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
    sampleRate = reader->sampleRate;
    if (! reader->read (&audio, 0, audio.getNumSamples(), 0, true, true))
    {
        error = "cannot read " + file.getFullPathName();
        return false;
    }
    return true;
}

int generate (const juce::StringArray& args)
{
    juce::String outPath;
    double rate = 48000.0;
    for (int i = 0; i < args.size(); ++i)
    {
        // The first argument that is not an option becomes the output path; any further one is
        // rejected.
        if (args[i] == "--rate" && i + 1 < args.size())
            rate = args[++i].getDoubleValue();
        else if (outPath.isEmpty())
            outPath = args[i];
        else
            return fail ("unexpected argument " + args[i]);
    }
    // The rate check is written so that a non-numeric --rate, which reads as 0, fails it.
    if (outPath.isEmpty() || ! (rate >= 22050.0 && rate <= 192000.0))
        return fail ("usage: qrv-demo generate <out.wav> [--rate 22050..192000]");

    const auto score = Score::make (rate);
    // Rendered in two channels, matching the writer below.
    const auto audio = renderScore (score, rate, 2);

    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (outPath);
    (void) file.deleteFile();
    // The old file was deleted first, so the stream starts an empty file rather than adding to
    // existing data.
    auto stream = file.createOutputStream();
    if (stream == nullptr)
        return fail ("cannot write " + file.getFullPathName());
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), rate, 2, 32, {}, 0));
    if (writer == nullptr)
        return fail ("cannot write " + file.getFullPathName());
    // Once the writer exists it owns the stream, so the unique_ptr gives it up. If the writer
    // could not be made, the unique_ptr still frees the stream.
    stream.release();
    if (! writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()))
        return fail ("cannot write " + file.getFullPathName());
    return 0;
}

juce::String cell (const juce::String& text, int width) { return text.paddedLeft (' ', width); }

// The -200 dB threshold catches the -240 dB that toDb gives for silence.
juce::String dbCell (double db, int width)
{
    return cell (db <= -200.0 ? juce::String ("-inf") : juce::String (db, 1), width);
}

int report (const juce::StringArray& args)
{
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    juce::File inputFile, pictureFile, summaryFile;
    std::vector<std::pair<juce::String, juce::File>> renders;
    for (int i = 0; i < args.size(); ++i)
    {
        // A name=file pair is split at its last '=', so a name may contain '=' but a file path may
        // not.
        if (args[i] == "--input" && i + 1 < args.size())
            inputFile = cwd.getChildFile (args[++i]);
        else if (args[i] == "--picture" && i + 1 < args.size())
            pictureFile = cwd.getChildFile (args[++i]);
        else if (args[i] == "--summary" && i + 1 < args.size())
            summaryFile = cwd.getChildFile (args[++i]);
        else if (args[i].containsChar ('='))
            renders.emplace_back (args[i].upToLastOccurrenceOf ("=", false, false),
                                  cwd.getChildFile (args[i].fromLastOccurrenceOf ("=", false, false)));
        else
            return fail ("unexpected argument " + args[i]);
    }
    // A default juce::File means the option was not given.
    if (inputFile == juce::File() || pictureFile == juce::File() || renders.empty())
        return fail (
            "usage: qrv-demo report --input <bass.wav> --picture <out.png> [--summary <txt>] <name>=<file.wav>...");

    juce::String error;
    juce::AudioBuffer<float> input;
    double rate = 0.0;
    if (! readFile (inputFile, input, rate, error))
        return fail (error);

    // The score is rebuilt at the input's rate; a length equal to totalSamples shows the file came
    // from generate at that rate.
    const auto score = Score::make (rate);
    if (input.getNumSamples() != (int) score.totalSamples)
        return fail (inputFile.getFullPathName() + " is not the demo bass line (made by qrv-demo generate)");

    const auto inputFigures = measureFile (input, score, rate);

    std::vector<PictureRow> rows;
    for (const auto& [name, file] : renders)
    {
        PictureRow row;
        row.name = name;
        double fileRate = 0.0;
        if (! readFile (file, row.audio, fileRate, error))
            return fail (error);
        // Every render must match the input's length and rate, because all files are measured
        // against the same score.
        if (row.audio.getNumSamples() != input.getNumSamples() || ! juce::approximatelyEqual (fileRate, rate))
            return fail (file.getFullPathName() + " does not match the input's length and rate");
        row.figures = measureFile (row.audio, score, rate);
        rows.push_back (std::move (row));
    }

    juce::StringArray table;
    // The name column is 22 characters and left-aligned; the figure columns are right-aligned to
    // their widths.
    table.add (juce::String ("preset").paddedRight (' ', 22) + cell ("peak dBFS", 10) + cell ("RMS dBFS", 10)
               + cell ("harmonics", 11) + cell ("added", 9) + cell ("H2 dBc", 9) + cell ("H3 dBc", 9));
    table.add (juce::String ("(input bass line)").paddedRight (' ', 22) + dbCell (inputFigures.peakDb, 10)
               + dbCell (inputFigures.rmsDb, 10) + cell (juce::String (inputFigures.harmonicPercent, 2) + " %", 11)
               + cell ("-", 9) + dbCell (inputFigures.h2Db, 9) + dbCell (inputFigures.h3Db, 9));
    for (const auto& row : rows)
    {
        const auto& f = row.figures;
        // The difference in percentage points: 12.50 % out against 0.30 % in shows as +12.20.
        const double added = f.harmonicPercent - inputFigures.harmonicPercent;
        table.add (row.name.paddedRight (' ', 22) + dbCell (f.peakDb, 10) + dbCell (f.rmsDb, 10)
                   + cell (juce::String (f.harmonicPercent, 2) + " %", 11)
                   + cell ((added >= 0.0 ? "+" : "") + juce::String (added, 2), 9) + dbCell (f.h2Db, 9)
                   + dbCell (f.h3Db, 9));
    }
    const auto tableText = table.joinIntoString ("\n") + "\n";
    std::cout << tableText;
    std::cout << "harmonics: energy of harmonics 2-10 against the fundamental over the steady part of every note;\n"
                 "added: harmonics of the output minus those of the input, in percentage points.\n";

    // The summary file is written only when asked for, with the table alone and not the two
    // explanation lines.
    if (summaryFile != juce::File() && ! summaryFile.replaceWithText (tableText))
        return fail ("cannot write " + summaryFile.getFullPathName());

    // The picture is drawn last, after the table has been printed and saved.
    if (! writePicture (pictureFile, input, rows, score, rate, error))
        return fail (error);
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    juce::StringArray args;
    // argv[1] is the command; the arguments after it go to that command.
    for (int i = 2; i < argc; ++i)
        args.add (juce::CharPointer_UTF8 (argv[i]));

    const juce::String command = argc > 1 ? juce::String (juce::CharPointer_UTF8 (argv[1])) : juce::String();
    if (command == "generate")
        return generate (args);
    if (command == "report")
        return report (args);

    // A missing or unknown command prints both usages and exits with status 2.
    std::cerr
        << "usage: qrv-demo generate <out.wav> [--rate HZ]\n"
           "       qrv-demo report --input <bass.wav> --picture <out.png> [--summary <txt>] <name>=<file.wav>...\n";
    return 2;
}
