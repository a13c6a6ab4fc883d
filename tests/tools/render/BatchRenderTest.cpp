// qrv-render on batches: many files at once, FLAC, the sample word, loudness figures, the report,
// failures, --dry-run and interrupts.

#include "tools/render/RenderToolSupport.h"

#include <gtest/gtest.h>

#include <juce_audio_formats/juce_audio_formats.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <sys/wait.h>
#include <thread>

namespace
{
using namespace qrvtest;

/** A fresh, empty folder inside the test folder. */
juce::File freshDir (const juce::String& name)
{
    // Whatever a previous run left is deleted, so every test starts from an empty folder.
    auto dir = testDir().getChildFile (name);
    (void) dir.deleteRecursively();
    EXPECT_TRUE (dir.createDirectory());
    return dir;
}

/** A sine per channel (frequency rising with the channel), `seconds` long. */
juce::AudioBuffer<float> sine (int channels, double rate, double seconds, double frequency, double dbfs)
{
    // dBFS to linear gain: -20 dBFS gives 0.1. Channel 1 runs 1.25 times as high, so 1 kHz becomes
    // 1250 Hz.
    const double amplitude = std::pow (10.0, dbfs / 20.0);
    juce::AudioBuffer<float> buffer (channels, (int) std::lround (rate * seconds));
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (
                ch, i,
                (float) (amplitude
                         * std::sin (juce::MathConstants<double>::twoPi * frequency * (1.0 + 0.25 * ch) * i / rate)));
    return buffer;
}

/** Bass, a little mid and noise: something for the plug-in to saturate. */
juce::AudioBuffer<float> music (int channels, double rate, double seconds, int seed)
{
    // Peaks stay at or below 0.62 (0.5 + 0.1 + 0.02). Channel 1's bass is 7 Hz higher. The seeded
    // generator gives the same noise on every run, so the inputs are reproducible.
    juce::AudioBuffer<float> buffer (channels, (int) std::lround (rate * seconds));
    juce::Random random (seed);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const double t = i / rate;
            buffer.setSample (ch, i,
                              (float) (0.5 * std::sin (juce::MathConstants<double>::twoPi * (60.0 + 7 * ch) * t)
                                       + 0.1 * std::sin (juce::MathConstants<double>::twoPi * 900.0 * t)
                                       + 0.02 * (random.nextDouble() * 2.0 - 1.0)));
        }
    return buffer;
}

// Mix 0 and no oversampling. The tests below count on this leaving the audio as it came in, so
// format changes can be checked sample for sample.
const juce::StringArray passThrough{ "--set", "mix=0", "--set", "oversampling=1X" };

/** A FLAC file of `buffer`, made by the renderer itself from a 24-bit WAV, the plug-in passing
    the audio through unchanged. */
void writeFlac (const juce::File& file, const juce::AudioBuffer<float>& buffer, double rate)
{
    // A temporary source beside the target, named after it and deleted once the render has written
    // the target.
    const auto wav = file.getSiblingFile (file.getFileNameWithoutExtension() + "-source.wav");
    writeAudio (wav, buffer, 24, false, rate);
    auto args = passThrough;
    args.addArray ({ wav.getFullPathName(), file.getFullPathName() });
    const auto run = runRender (args);
    ASSERT_EQ (run.exitCode, 0) << run.text;
    (void) wav.deleteFile();
}

// One record per input is expected in a JSON array. When the parse fails, the expectation prints
// the file's text.
juce::var readReport (const juce::File& file)
{
    const auto parsed = juce::JSON::parse (file.loadFileAsString());
    EXPECT_TRUE (parsed.isArray()) << file.loadFileAsString();
    return parsed;
}

// Records are matched by the file name of their "input" path. When none matches, a void var is
// returned, and properties read from it give their defaults.
juce::var recordFor (const juce::var& report, const juce::String& inputName)
{
    if (auto* records = report.getArray())
        for (const auto& r : *records)
            if (juce::File (r.getProperty ("input", {}).toString()).getFileName() == inputName)
                return r;
    return {};
}

// Returns false when either file cannot be read or the first is empty, so two missing files never
// count as equal.
bool sameBytes (const juce::File& a, const juce::File& b)
{
    juce::MemoryBlock x, y;
    return a.loadFileAsData (x) && b.loadFileAsData (y) && x.getSize() > 0 && x == y;
}

// Dot files are what an unfinished render leaves (the interrupt test watches for ".long-*").
// Finding none means every temporary was removed.
bool anyHiddenFile (const juce::File& dir)
{
    return ! dir.findChildFiles (juce::File::findFiles, false, ".*").isEmpty();
}

/** The batch's inputs: mono and stereo, WAV, AIFF and FLAC, several rates, a silent file and a
    damaged one (a FLAC file cut in half). */
juce::StringArray makeBatchInputs (const juce::File& dir)
{
    writeAudio (dir.getChildFile ("bass-mono-44k.wav"), music (1, 44100.0, 1.5, 1), 24, false, 44100.0);
    writeAudio (dir.getChildFile ("keys-stereo-48k.aif"), music (2, 48000.0, 1.0, 2), 16, true, 48000.0);
    // Half a second of stereo silence at 48 kHz, for figures that have no defined loudness.
    juce::AudioBuffer<float> silence (2, 24000);
    silence.clear();
    writeAudio (dir.getChildFile ("silence-stereo-48k.wav"), silence, 24);
    writeFlac (dir.getChildFile ("drums-stereo-96k.flac"), music (2, 96000.0, 1.0, 3), 96000.0);
    writeFlac (dir.getChildFile ("vox-mono-22k.flac"), music (1, 22050.0, 2.0, 4), 22050.0);

    // Rendered as a valid FLAC file, then cut to half its bytes so that reading it fails partway.
    const auto damaged = dir.getChildFile ("damaged-stereo-48k.flac");
    writeFlac (damaged, music (2, 48000.0, 2.0, 5), 48000.0);
    juce::MemoryBlock data;
    EXPECT_TRUE (damaged.loadFileAsData (data));
    EXPECT_TRUE (damaged.replaceWithData (data.getData(), data.getSize() / 2));

    // Listed in a different order from the one they were written in, with the damaged file in the
    // middle.
    return { "bass-mono-44k.wav",       "keys-stereo-48k.aif",   "silence-stereo-48k.wav",
             "damaged-stereo-48k.flac", "drums-stereo-96k.flac", "vox-mono-22k.flac" };
}

juce::StringArray pathsIn (const juce::File& dir, const juce::StringArray& names)
{
    juce::StringArray paths;
    for (const auto& n : names)
        paths.add (dir.getChildFile (n).getFullPathName());
    return paths;
}
} // namespace

//==============================================================================
TEST (BatchRender, BytesAreTheSameWhateverTheNumberOfJobsAndTheOrder)
{
    // The inputs are made once. The output folders are remade for each bit depth.
    const auto in = freshDir ("batch-in");
    const auto names = makeBatchInputs (in);

    for (const char* bits : { "16", "24" })
    {
        SCOPED_TRACE (juce::String ("--bits ") + bits);
        const auto one = freshDir ("batch-jobs1");
        const auto four = freshDir ("batch-jobs4");

        // One job, in the given order, with a report written beside the outputs.
        juce::StringArray a{ "--bits",       bits,
                             "--set",        "drive=6",
                             "--jobs",       "1",
                             "--output-dir", one.getFullPathName(),
                             "--report",     one.getChildFile ("report.json").getFullPathName() };
        a.addArray (pathsIn (in, names));
        const auto first = runRender (a);

        // The other order, four at a time.
        juce::StringArray reversed;
        // Walks the names backwards. `--i >= 0` stops after index 0.
        for (int i = names.size(); --i >= 0;)
            reversed.add (names[i]);
        juce::StringArray b{
            "--bits", bits, "--set", "drive=6", "--jobs", "4", "--output-dir", four.getFullPathName()
        };
        b.addArray (pathsIn (in, reversed));
        const auto second = runRender (b);

        // The damaged file is reported, the others are rendered, and the status says some failed.
        for (const auto* run : { &first, &second })
        {
            // Exit code 6 for the whole batch when some files failed; the damaged file's own
            // record gives 3.
            EXPECT_EQ (run->exitCode, 6) << run->text;
            EXPECT_TRUE (run->text.contains ("1 of 6 files failed")) << run->text;
            EXPECT_TRUE (run->text.contains ("damaged-stereo-48k.flac: reading")) << run->text;
        }
        for (const auto& name : names)
        {
            SCOPED_TRACE (name);
            const bool damaged = name.startsWith ("damaged");
            EXPECT_EQ (one.getChildFile (name).existsAsFile(), ! damaged);
            EXPECT_EQ (four.getChildFile (name).existsAsFile(), ! damaged);
            if (! damaged)
            {
                // Identical bytes prove a file's render depends neither on the other files, nor on
                // the order, nor on how many run at once.
                EXPECT_TRUE (sameBytes (one.getChildFile (name), four.getChildFile (name)));
            }
        }
        EXPECT_FALSE (anyHiddenFile (one));
        EXPECT_FALSE (anyHiddenFile (four));

        // What the report says of each file.
        const auto report = readReport (one.getChildFile ("report.json"));
        // The failed file still gets a record.
        ASSERT_EQ (report.size(), names.size());
        const auto damaged = recordFor (report, "damaged-stereo-48k.flac");
        EXPECT_EQ (damaged.getProperty ("status", {}).toString(), "failed");
        EXPECT_EQ ((int) damaged.getProperty ("exit_code", {}), 3);
        const auto silent = recordFor (report, "silence-stereo-48k.wav");
        EXPECT_EQ (silent.getProperty ("status", {}).toString(), "done");
        // The default 0 is not void, so this passes only when each key is present and holds null,
        // not when it is missing.
        for (const char* key : { "integrated_lufs", "sample_peak_dbfs", "true_peak_dbtp" })
            EXPECT_TRUE (silent.getProperty ("input_loudness", {}).getProperty (key, 0).isVoid()) << key;
        const auto drums = recordFor (report, "drums-stereo-96k.flac");
        EXPECT_EQ ((double) drums.getProperty ("sample_rate", {}), 96000.0);
        // The format string follows the requested bit depth, and the settings repeat it as text.
        EXPECT_EQ (drums.getProperty ("output_format", {}).toString(), juce::String ("FLAC ") + bits + "-bit integer");
        EXPECT_EQ (drums.getProperty ("settings", {}).getProperty ("bits", {}).toString(), bits);
        EXPECT_TRUE (drums.getProperty ("settings", {})
                         .getProperty ("parameters", {})
                         .getArray()
                         ->contains ("drive = 6.0000 x"));
        EXPECT_GT ((double) drums.getProperty ("seconds", {}), 0.0);

        // The AIFF input lasts one second at 48 kHz, so the output must keep its 48000 samples and
        // take the requested bit depth.
        const auto keys = readAudio (one.getChildFile ("keys-stereo-48k.aif"));
        EXPECT_EQ (keys.bitsPerSample, juce::String (bits).getIntValue());
        EXPECT_EQ (keys.buffer.getNumSamples(), 48000);
    }
}

TEST (BatchRender, SixteenBitsAreDitheredTheSameWayEveryTime)
{
    // A quiet sine below one 16-bit step: plain rounding would write silence; TPDF dither writes
    // noise around it, and the same noise on every render, whatever the folder.
    const auto dir = freshDir ("dither");
    // -100 dBFS is an amplitude of 1e-5, about a third of one 16-bit step (1/32768 ≈ 3.05e-5).
    const auto input = dir.getChildFile ("whisper.wav");
    writeAudio (input, sine (1, testRate, 0.5, 100.0, -100.0), 32);
    auto args = passThrough;
    args.addArray ({ "--bits", "16", input.getFullPathName(), dir.getChildFile ("a.wav").getFullPathName() });
    ASSERT_EQ (runRender (args).exitCode, 0);
    const auto other = freshDir ("dither-again");
    // Only the output path changes, so identical bytes show that the dither does not depend on
    // where the file goes.
    args.set (args.size() - 1, other.getChildFile ("a.wav").getFullPathName());
    ASSERT_EQ (runRender (args).exitCode, 0);

    EXPECT_TRUE (sameBytes (dir.getChildFile ("a.wav"), other.getChildFile ("a.wav")));
    const auto out = readAudio (dir.getChildFile ("a.wav"));
    ASSERT_EQ (out.bitsPerSample, 16);
    const float step = 1.0f / 32768.0f;
    int nonZero = 0;
    for (int i = 0; i < out.buffer.getNumSamples(); ++i)
    {
        const float v = out.buffer.getSample (0, i);
        // TPDF dither spans plus or minus one step, and the sine adds less than a step, so no
        // sample may reach beyond two steps.
        EXPECT_LE (std::abs (v), 2.0f * step);
        // Any sample over half a step is at least one step away from zero, so it was not written
        // as silence.
        nonZero += std::abs (v) > 0.5f * step ? 1 : 0;
    }
    EXPECT_GT (nonZero, out.buffer.getNumSamples() / 4);
}

TEST (BatchRender, FlacRoundTripIsExactAt24Bits)
{
    const auto dir = freshDir ("flac");
    // Every 24-bit value the edges allow, and a signal in between.
    auto buffer = music (2, testRate, 1.0, 7);
    // The largest 24-bit value (8388607/8388608), the smallest (-1) and one step above zero.
    buffer.setSample (0, 10, 1.0f - 1.0f / 8388608.0f);
    buffer.setSample (1, 11, -1.0f);
    buffer.setSample (0, 12, 1.0f / 8388608.0f);
    const auto wav = dir.getChildFile ("source.wav");
    writeAudio (wav, buffer, 24);

    auto render = [&] (const juce::File& from, const juce::File& to)
    {
        auto args = passThrough;
        args.addArray ({ from.getFullPathName(), to.getFullPathName() });
        const auto run = runRender (args);
        EXPECT_EQ (run.exitCode, 0) << run.text;
    };
    const auto flac = dir.getChildFile ("through.flac");
    const auto back = dir.getChildFile ("back.wav");
    const auto direct = dir.getChildFile ("direct.wav");
    // WAV to FLAC, FLAC back to WAV, and WAV straight to WAV. If the FLAC leg loses nothing, the
    // second and third outputs match byte for byte.
    render (wav, flac);
    render (flac, back);
    render (wav, direct);

    juce::MemoryBlock head;
    ASSERT_TRUE (flac.loadFileAsData (head));
    // Every FLAC stream begins with the four bytes "fLaC".
    EXPECT_EQ (juce::String::fromUTF8 ((const char*) head.getData(), 4), "fLaC");
    EXPECT_LT (flac.getSize(), wav.getSize());
    EXPECT_TRUE (sameBytes (back, direct));
    const auto a = readAudio (wav), b = readAudio (back);
    ASSERT_EQ (b.buffer.getNumSamples(), a.buffer.getNumSamples());
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < a.buffer.getNumSamples(); ++i)
            ASSERT_EQ (a.buffer.getSample (ch, i), b.buffer.getSample (ch, i)) << ch << ", " << i;

    // Float is WAV only.
    auto args = passThrough;
    // A 32-bit float output must be refused before anything is written, with the usage exit code
    // 2.
    args.addArray ({ "--bits", "32f", wav.getFullPathName(), dir.getChildFile ("float.flac").getFullPathName() });
    const auto refused = runRender (args);
    EXPECT_EQ (refused.exitCode, 2) << refused.text;
    EXPECT_TRUE (refused.text.contains ("no 32-bit float")) << refused.text;
    EXPECT_FALSE (dir.getChildFile ("float.flac").exists());
}

struct LoudnessCase
{
    const char* name;
    int channels;
    double rate;
    // Concatenated in order, on every channel.
    std::vector<std::pair<double, double>> parts; // seconds, dBFS of a 1 kHz sine
    double integrated;
    double range;
    double peak; // sample and true peak, dBFS / dBTP
};

TEST (BatchRender, LoudnessFiguresMatchTheReferenceLevels)
{
    // BS.1770 weights a 1 kHz tone so that a stereo sine at -23 dBFS on both channels reads
    // -23 LUFS (EBU Tech 3341 cases 1 and 2); one channel reads 3.01 LU less. Loudness range of two
    // steady levels is their difference (EBU Tech 3342 cases 1 and 2); their integrated loudness
    // is the mean of their powers (both pass the relative gate): 10 log10 ((10^-2 + 10^-3) / 2)
    // and 10 log10 ((10^-2 + 10^-1.5) / 2).
    const std::vector<LoudnessCase> cases{
        { "1 kHz, -20 dBFS, mono", 1, 48000.0, { { 10.0, -20.0 } }, -23.01, 0.0, -20.0 },
        { "1 kHz, -20 dBFS, mono, 44.1 kHz", 1, 44100.0, { { 10.0, -20.0 } }, -23.01, 0.0, -20.0 },
        { "Tech 3341 case 1: stereo -23 dBFS", 2, 48000.0, { { 20.0, -23.0 } }, -23.0, 0.0, -23.0 },
        { "Tech 3341 case 2: stereo -33 dBFS", 2, 48000.0, { { 20.0, -33.0 } }, -33.0, 0.0, -33.0 },
        { "Tech 3342 case 1: -20 then -30 dBFS",
          2,
          48000.0,
          { { 20.0, -20.0 }, { 20.0, -30.0 } },
          -22.60,
          10.0,
          -20.0 },
        { "Tech 3342 case 2: -20 then -15 dBFS", 2, 48000.0, { { 20.0, -20.0 }, { 20.0, -15.0 } }, -16.82, 5.0, -15.0 },
    };

    const auto dir = freshDir ("loudness");
    for (size_t c = 0; c < cases.size(); ++c)
    {
        const auto& lc = cases[c];
        SCOPED_TRACE (lc.name);
        // Starts empty and grows part by part. setSize keeps the existing samples, so each part is
        // appended.
        juce::AudioBuffer<float> signal (lc.channels, 0);
        for (const auto& [seconds, dbfs] : lc.parts)
        {
            const auto part = sine (1, lc.rate, seconds, 1000.0, dbfs);
            const int at = signal.getNumSamples();
            signal.setSize (lc.channels, at + part.getNumSamples(), true);
            for (int ch = 0; ch < lc.channels; ++ch)
                signal.copyFrom (ch, at, part, 0, 0, part.getNumSamples());
        }
        const auto input = dir.getChildFile ("tone-" + juce::String ((int) c) + ".wav");
        // Float in and float out, so no quantisation shifts the figures being checked.
        writeAudio (input, signal, 32, false, lc.rate);

        const auto reportFile = dir.getChildFile ("tone-" + juce::String ((int) c) + ".json");
        auto args = passThrough;
        args.addArray ({ "--bits", "32f", "--report", reportFile.getFullPathName(), input.getFullPathName(),
                         dir.getChildFile ("out-" + juce::String ((int) c) + ".wav").getFullPathName() });
        const auto run = runRender (args);
        ASSERT_EQ (run.exitCode, 0) << run.text;
        const auto record = readReport (reportFile)[0];

        // With the pass-through settings, input and output must both read the reference levels.
        for (const char* side : { "input_loudness", "output_loudness" })
        {
            SCOPED_TRACE (side);
            const auto l = record.getProperty (side, {});
            EXPECT_NEAR ((double) l.getProperty ("integrated_lufs", {}), lc.integrated, 0.1);
            EXPECT_NEAR ((double) l.getProperty ("range_lu", {}), lc.range, 0.1);
            EXPECT_NEAR ((double) l.getProperty ("sample_peak_dbfs", {}), lc.peak, 0.1);
            EXPECT_NEAR ((double) l.getProperty ("true_peak_dbtp", {}), lc.peak, 0.1);
        }
    }
}

TEST (BatchRender, PlansAreRefusedOrFollowedAsAsked)
{
    const auto in = freshDir ("plan-in");
    writeAudio (in.getChildFile ("a.wav"), music (2, testRate, 0.2, 1), 24);
    writeAudio (in.getChildFile ("b.wav"), music (1, testRate, 0.2, 2), 24);
    const auto other = freshDir ("plan-other");
    writeAudio (other.getChildFile ("a.wav"), music (1, testRate, 0.2, 3), 24);
    const auto a = in.getChildFile ("a.wav").getFullPathName(), b = in.getChildFile ("b.wav").getFullPathName();

    const auto out = freshDir ("plan-out");
    ASSERT_TRUE (out.getChildFile ("a.wav").replaceWithText ("an earlier render"));
    const auto list = in.getChildFile ("list.txt");
    // CRLF line ends and an empty line, which the list reader must skip.
    ASSERT_TRUE (list.replaceWithText (a + "\r\n\n" + b + "\n"));

    struct Case
    {
        const char* name;
        juce::StringArray args;
        int exitCode;
        const char* message;
    };
    // Several cases add --suffix so their outputs avoid the existing a.wav and the check each one
    // names can be reached. "float into AIFF" names an input that does not exist, so it must be
    // refused before anything is read. A missing plug-in exits with 5.
    const std::vector<Case> cases{
        { "existing output", { "--output-dir", out.getFullPathName(), a, b }, 2, "exists already" },
        { "output over its input", { "--output-dir", in.getFullPathName(), a }, 2, "would overwrite an input" },
        { "two inputs, one output",
          { "--output-dir", out.getFullPathName(), "--suffix", "-x", a,
            other.getChildFile ("a.wav").getFullPathName() },
          2,
          "would both be rendered" },
        { "input named twice", { "--output-dir", out.getFullPathName(), a, a }, 2, "named twice" },
        { "float into AIFF",
          { "--output-dir", out.getFullPathName(), "--suffix", "-f", "--bits", "32f",
            in.getChildFile ("c.aif").getFullPathName() },
          2,
          "no 32-bit float" },
        { "bad --jobs", { "--output-dir", out.getFullPathName(), "--suffix", "-j", "--jobs", "0", a }, 2, "--jobs" },
        { "several inputs without a folder",
          { a, b, out.getChildFile ("x.wav").getFullPathName() },
          2,
          "--output-dir" },
        { "plug-in missing",
          { "--plugin", in.getChildFile ("none.vst3").getFullPathName(), "--output-dir", out.getFullPathName(),
            "--suffix", "-p", a },
          5,
          "not found" },
        { "both --overwrite and --skip-existing",
          { "--output-dir", out.getFullPathName(), "--overwrite", "--skip-existing", a },
          2,
          "exclude each other" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto run = runRender (c.args);
        EXPECT_EQ (run.exitCode, c.exitCode) << run.text;
        EXPECT_TRUE (run.text.contains (c.message)) << run.text;
        // After every refusal the folder still holds only the earlier a.wav, so a refused plan
        // renders nothing, not even its other files.
        EXPECT_EQ (out.getChildFile ("a.wav").loadFileAsString(), "an earlier render");
        EXPECT_EQ (out.getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles), 1);
    }

    // --dry-run says where each file would go, and writes nothing (not even the folder).
    const auto notYet = testDir().getChildFile ("plan-dry");
    (void) notYet.deleteRecursively();
    // Both the output folder and the report path start out missing.
    const auto dry = runRender ({ "--dry-run", "--report", notYet.getFullPathName() + ".json", "--files-from",
                                  list.getFullPathName(), "--output-dir", notYet.getFullPathName() },
                                false);
    EXPECT_EQ (dry.exitCode, 0) << dry.text;
    // Each planned render is printed as "input -> output".
    EXPECT_TRUE (dry.text.contains (a + " -> " + notYet.getChildFile ("a.wav").getFullPathName())) << dry.text;
    EXPECT_TRUE (dry.text.contains (b + " -> " + notYet.getChildFile ("b.wav").getFullPathName())) << dry.text;
    EXPECT_FALSE (notYet.exists());
    EXPECT_FALSE (juce::File (notYet.getFullPathName() + ".json").exists());

    // --skip-existing leaves the earlier file; --overwrite replaces it; --suffix names the outputs.
    auto skip = runRender (
        { "--skip-existing", "--files-from", list.getFullPathName(), "--output-dir", out.getFullPathName() });
    EXPECT_EQ (skip.exitCode, 0) << skip.text;
    EXPECT_EQ (out.getChildFile ("a.wav").loadFileAsString(), "an earlier render");
    EXPECT_EQ (readAudio (out.getChildFile ("b.wav")).buffer.getNumSamples(), (int) (0.2 * testRate));
    const auto over = runRender ({ "--overwrite", "--output-dir", out.getFullPathName(), a });
    EXPECT_EQ (over.exitCode, 0) << over.text;
    // Two channels show the text file was replaced by the render of the stereo input.
    EXPECT_EQ (readAudio (out.getChildFile ("a.wav")).buffer.getNumChannels(), 2);
    const auto suffixed = runRender ({ "--suffix", "-sat", "--output-dir", out.getFullPathName(), a });
    EXPECT_EQ (suffixed.exitCode, 0) << suffixed.text;
    // --suffix names the output after the input with the suffix added (a.wav becomes a-sat.wav).
    EXPECT_TRUE (out.getChildFile ("a-sat.wav").existsAsFile());
}

TEST (BatchRender, AnInterruptStopsEveryRenderAndLeavesFinishedOutputs)
{
    const auto in = freshDir ("stop-in");
    writeAudio (in.getChildFile ("short-1.wav"), music (2, testRate, 0.5, 1), 24);
    writeAudio (in.getChildFile ("short-2.wav"), music (2, testRate, 0.5, 2), 24);
    // A minute each at 8x oversampling, so the long renders are still running when the signal
    // arrives.
    writeAudio (in.getChildFile ("long-1.wav"), music (2, testRate, 60.0, 3), 24);
    writeAudio (in.getChildFile ("long-2.wav"), music (2, testRate, 60.0, 4), 24);

    for (const int signal : { SIGINT, SIGTERM })
    {
        SCOPED_TRACE (signal == SIGINT ? "SIGINT" : "SIGTERM");
        const auto out = freshDir ("stop-out");
        // Two jobs, so both long files can be in progress at once after the short ones finish.
        std::vector<std::string> args{ "--set", "oversampling=8X", "--jobs",
                                       "2",     "--output-dir",    out.getFullPathName().toStdString() };
        for (const auto* name : { "short-1.wav", "short-2.wav", "long-1.wav", "long-2.wav" })
            args.push_back (in.getChildFile (name).getFullPathName().toStdString());
        const pid_t pid = startRender (args);
        ASSERT_NE (pid, 0);

        // Wait until the short files are done and both long ones are being written.
        int status = 0;
        bool ready = false;
        // Polls every 10 ms, for up to about 60 s. Unfinished outputs are dot files, and each must
        // pass 100000 bytes to count as being written.
        for (int i = 0; i < 6000 && ! ready; ++i)
        {
            int writing = 0;
            for (const auto& f : out.findChildFiles (juce::File::findFiles, false, ".long-*"))
                writing += f.getSize() > 100000 ? 1 : 0;
            ready = writing == 2 && out.getChildFile ("short-1.wav").existsAsFile()
                    && out.getChildFile ("short-2.wav").existsAsFile();
            if (! ready)
            {
                // WNOHANG returns 0 while the child is still running. Any other value means the
                // batch ended early.
                ASSERT_EQ (::waitpid (pid, &status, WNOHANG), 0) << "the batch ended before it could be interrupted";
                std::this_thread::sleep_for (std::chrono::milliseconds (10));
            }
        }
        // Kills the batch outright so no stray process outlives a failed wait.
        if (! ready)
            ::kill (pid, SIGKILL);
        ASSERT_TRUE (ready);
        ASSERT_EQ (::kill (pid, signal), 0);

        if (! waitForEnd (pid, status))
            FAIL() << "the batch did not end on the signal";
        // The batch must end by the very signal it was sent, not by a normal exit.
        EXPECT_TRUE (WIFSIGNALED (status) && WTERMSIG (status) == signal) << "status " << status;
        EXPECT_FALSE (anyHiddenFile (out));
        EXPECT_TRUE (out.getChildFile ("short-1.wav").existsAsFile());
        EXPECT_TRUE (out.getChildFile ("short-2.wav").existsAsFile());
        // The unfinished renders leave neither a final file nor a temporary one behind.
        EXPECT_FALSE (out.getChildFile ("long-1.wav").exists());
        EXPECT_FALSE (out.getChildFile ("long-2.wav").exists());
    }
}

TEST (BatchRender, GnuParallelDrivingSingleRendersGivesTheSameBytesAsJobs)
{
    const auto parallel = juce::File ("/usr/bin/parallel");
    if (! parallel.existsAsFile())
        GTEST_SKIP() << "GNU parallel is not installed (scripts/setup.sh installs it)";

    const auto in = freshDir ("farm-in");
    writeAudio (in.getChildFile ("one.wav"), music (2, testRate, 0.5, 1), 24);
    writeAudio (in.getChildFile ("two.aif"), music (1, 44100.0, 0.5, 2), 24, true, 44100.0);
    writeAudio (in.getChildFile ("three.wav"), music (2, testRate, 0.5, 3), 16);
    const juce::StringArray names{ "one.wav", "two.aif", "three.wav" };

    const auto batch = freshDir ("farm-jobs");
    juce::StringArray args{
        "--bits", "16", "--set", "drive=7", "--jobs", "2", "--output-dir", batch.getFullPathName()
    };
    args.addArray (pathsIn (in, names));
    const auto run = runRender (args);
    ASSERT_EQ (run.exitCode, 0) << run.text;

    // As the README shows it, on this machine only: one qrv-render per file, two at a time.
    const auto farm = freshDir ("farm-parallel");
    // --halt now,fail=1 stops every job at the first failure. {} is each input path, {/} its base
    // name, and ::: starts the list of inputs.
    juce::StringArray command{ parallel.getFullPathName(),
                               "--will-cite",
                               "--halt",
                               "now,fail=1",
                               "-j",
                               "2",
                               QRV_RENDER_EXE,
                               "--plugin",
                               QRV_VST3_BUNDLE,
                               "--quiet",
                               "--bits",
                               "16",
                               "--set",
                               "drive=7",
                               "{}",
                               farm.getFullPathName() + "/{/}",
                               ":::" };
    command.addArray (pathsIn (in, names));
    juce::ChildProcess process;
    ASSERT_TRUE (process.start (command));
    const auto text = process.readAllProcessOutput();
    // Waits up to 120 s. An exit code of 0 then means every single render succeeded.
    ASSERT_TRUE (process.waitForProcessToFinish (120000));
    ASSERT_EQ (process.getExitCode(), 0u) << text;

    // Separate processes, one per file, must give the same bytes as the batch run with two jobs.
    for (const auto& name : names)
        EXPECT_TRUE (sameBytes (batch.getChildFile (name), farm.getChildFile (name))) << name;
}
