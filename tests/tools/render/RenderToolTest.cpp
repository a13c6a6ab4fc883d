// Runs the qrv-render executable on generated files and checks what it writes.

#include "plugin/PluginProcessor.h"
#include "state/StoredParameters.h"
#include "support/FuzzCorpus.h"
#include "tools/render/RenderToolSupport.h"

#include <gtest/gtest.h>

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <string_view>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
using namespace qrvtest;

/** A deterministic test signal: a bass tone, a mid tone and a little noise, different per channel. */
juce::AudioBuffer<float> makeSignal (int numChannels, int numSamples)
{
    // Seeds the generator with 1234, so equal channel and sample counts always give the same
    // samples. The generator runs on across channels, so each channel's noise follows the previous
    // channel's.
    juce::AudioBuffer<float> buffer (numChannels, numSamples);
    juce::Random random (1234);
    for (int ch = 0; ch < numChannels; ++ch)
    {
        auto* data = buffer.getWritePointer (ch);
        // Channel 0 gets 70 Hz and 1234.5 Hz, channel 1 gets 81 Hz and 1134.5 Hz. The mid tone is
        // also phase-shifted by `ch` radians.
        const double bass = 70.0 + 11.0 * ch;
        const double mid = 1234.5 - 100.0 * ch;
        for (int i = 0; i < numSamples; ++i)
        {
            const double t = i / testRate;
            // The peak is at most 0.4 + 0.2 + 0.05 = 0.65, so the signal never reaches full scale
            // in any format.
            data[i] = (float) (0.4 * std::sin (juce::MathConstants<double>::twoPi * bass * t)
                               + 0.2 * std::sin (juce::MathConstants<double>::twoPi * mid * t + ch)
                               + 0.05 * (random.nextDouble() * 2.0 - 1.0));
        }
    }
    return buffer;
}

// Returns the largest absolute sample difference, or infinity when the shapes differ. Two empty
// buffers give 0.
float maxDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return std::numeric_limits<float>::infinity();
    float worst = 0.0f;
    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        for (int i = 0; i < a.getNumSamples(); ++i)
            worst = std::max (worst, std::abs (a.getSample (ch, i) - b.getSample (ch, i)));
    return worst;
}

/** A fresh output path with nothing at it. */
juce::File freshOutput (const juce::String& name)
{
    // Deleting first means a later "output does not exist" or read check cannot see a file from an
    // earlier run.
    auto file = testDir().getChildFile (name);
    (void) file.deleteFile();
    return file;
}

/** A 44-byte PCM WAV header at the test rate whose data chunk claims `dataBytes`. */
juce::MemoryBlock wavHeader (int channels, int bits, juce::uint32 dataBytes)
{
    juce::MemoryOutputStream out;
    // For 2 channels at 16 bits, blockAlign is 4 and the byte rate is 48000 × 4 = 192000.
    const auto blockAlign = (juce::uint16) (channels * bits / 8);
    out.write ("RIFF", 4);
    // The RIFF size counts everything after its own eight bytes: 36 header bytes plus the claimed
    // data. No data needs to follow.
    out.writeInt ((int) (36 + dataBytes));
    out.write ("WAVEfmt ", 8);
    // A 16-byte fmt chunk with format tag 1 (integer PCM) gives exactly 44 header bytes.
    out.writeInt (16);
    out.writeShort (1);
    out.writeShort ((short) channels);
    out.writeInt ((int) testRate);
    out.writeInt ((int) testRate * blockAlign);
    out.writeShort ((short) blockAlign);
    out.writeShort ((short) bits);
    out.write ("data", 4);
    out.writeInt ((int) dataBytes);
    return out.getMemoryBlock();
}

/** The first `numBytes` of `file`, written back in its place. */
void cutShort (const juce::File& file, juce::int64 numBytes)
{
    // Loads the whole file, checks the cut is no longer than the file, and rewrites only the kept
    // prefix.
    juce::MemoryBlock data;
    ASSERT_TRUE (file.loadFileAsData (data));
    ASSERT_LE (numBytes, (juce::int64) data.getSize());
    ASSERT_TRUE (file.replaceWithData (data.getData(), (size_t) numBytes));
}

} // namespace

//==============================================================================
struct LengthCase
{
    // Each case gives a name for the trace, the channel and sample counts, and the container. The
    // extra renderer arguments go before the input and output paths.
    const char* name;
    int channels;
    int samples;
    bool aiff;
    std::vector<const char*> args;
};

TEST (RenderTool, OutputHasExactlyTheInputLength)
{
    // 24123 frames is not a multiple of the block sizes used. Seven frames is shorter than the 8X
    // latency, and zero frames tests an empty file. All must come back at exactly their input
    // length.
    const std::vector<LengthCase> cases{
        { "mono-default", 1, 24123, false, {} },
        { "stereo-aiff-8x-block100", 2, 24123, true, { "--set", "oversampling=8X", "--block", "100" } },
        { "stereo-1x-bigblock", 2, 5000, false, { "--set", "oversampling=1X", "--block", "8192" } },
        { "shorter-than-latency", 2, 7, false, { "--set", "oversampling=8X" } },
        { "empty", 2, 0, false, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto input = testDir().getChildFile (juce::String ("len-") + c.name + (c.aiff ? ".aif" : ".wav"));
        // AIFF inputs are written as 24-bit and WAV inputs as 32-bit. The output is still expected
        // to be 24-bit integer below.
        writeAudio (input, makeSignal (c.channels, c.samples), c.aiff ? 24 : 32, c.aiff);
        const auto output = freshOutput (juce::String ("len-") + c.name + "-out.wav");

        juce::StringArray args;
        for (auto* a : c.args)
            args.add (a);
        args.add (input.getFullPathName());
        args.add (output.getFullPathName());

        const auto run = runRender (args);
        // The renderer's printed text is attached to the failure message.
        ASSERT_EQ (run.exitCode, 0) << run.text;

        const auto rendered = readAudio (output);
        EXPECT_EQ (rendered.buffer.getNumChannels(), c.channels);
        EXPECT_EQ (rendered.buffer.getNumSamples(), c.samples);
        EXPECT_EQ (rendered.sampleRate, testRate);
        // 24-bit integer unless asked for float.
        EXPECT_EQ (rendered.bitsPerSample, 24);
        EXPECT_FALSE (rendered.isFloat);
    }
}

TEST (RenderTool, MixZeroAt1XPassesTheInputUnchanged)
{
    struct Case
    {
        const char* name;
        int inputBits;
        bool floatOutput;
    };
    // Float input with --float output, and 24-bit input with the default 24-bit output. Each
    // output format holds its input's samples exactly, so the difference must be 0.
    for (const auto& c : { Case{ "float", 32, true }, Case{ "int24", 24, false } })
    {
        SCOPED_TRACE (c.name);
        const auto input = testDir().getChildFile (juce::String ("identity-in-") + c.name + ".wav");
        writeAudio (input, makeSignal (2, 30000), c.inputBits);
        const auto output = freshOutput (juce::String ("identity-out-") + c.name + ".wav");

        juce::StringArray args{ "--set", "mix=0", "--set", "oversampling=1X" };
        if (c.floatOutput)
            args.add ("--float");
        args.add (input.getFullPathName());
        args.add (output.getFullPathName());

        const auto run = runRender (args);
        ASSERT_EQ (run.exitCode, 0) << run.text;

        const auto original = readAudio (input);
        const auto rendered = readAudio (output);
        EXPECT_EQ (rendered.isFloat, c.floatOutput);
        // A difference of exactly 0 shows mix 0 at 1X changes no sample, and no delay shifts the
        // audio.
        EXPECT_EQ (maxDifference (original.buffer, rendered.buffer), 0.0f);
    }
}

// Fixed latency delays the 1X path to the largest latency, which the render compensates: at mix 0
// the output is still exactly the input, and the summary says the latency is fixed.
TEST (RenderTool, FixedLatencyRendersAlignedWithTheInput)
{
    const auto input = testDir().getChildFile ("fixed-latency-in.wav");
    writeAudio (input, makeSignal (2, 30000), 32);
    const auto output = freshOutput ("fixed-latency-out.wav");

    // Passing false drops --quiet, so the summary checked below is printed.
    const auto run = runRender ({ "--latency", "fixed", "--set", "mix=0", "--set", "oversampling=1X", "--float",
                                  input.getFullPathName(), output.getFullPathName() },
                                false);
    ASSERT_EQ (run.exitCode, 0) << run.text;
    EXPECT_TRUE (run.text.contains (", fixed, compensated")) << run.text;
    // The summary must not report 0 samples of latency: the fixed mode has to delay the 1X path.
    EXPECT_FALSE (run.text.contains ("latency  0 samples")) << run.text;
    EXPECT_EQ (maxDifference (readAudio (input).buffer, readAudio (output).buffer), 0.0f);
}

TEST (RenderTool, MixZeroAt4XEqualsTheBareOversamplerAligned)
{
    // 30011 frames is not a multiple of 512, so the reference loop ends with a partial block.
    constexpr int numSamples = 30011;
    constexpr int block = 512;
    const auto signal = makeSignal (2, numSamples);
    const auto input = testDir().getChildFile ("oversampled-in.wav");
    writeAudio (input, signal, 32);
    const auto output = freshOutput ("oversampled-out.wav");

    const auto run = runRender (
        { "--set", "mix=0", "--set", "oversampling=4X", "--float", input.getFullPathName(), output.getFullPathName() },
        false);
    ASSERT_EQ (run.exitCode, 0) << run.text;

    // Reference: the same input, padded with the latency, through a bare 4X round trip with
    // the same settings, then trimmed by that latency.
    juce::dsp::Oversampling<float> oversampler (2, 2, juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple, true,
                                                true);
    // Oversampling factor 2 means 2² = 4X, on two channels. The last two constructor flags choose
    // maximum quality and integer latency.
    oversampler.initProcessing (block);
    const int latency = (int) oversampler.getLatencyInSamples();
    ASSERT_GT (latency, 0);

    // Appending `latency` zero frames lets the delayed tail come out. Trimming the first `latency`
    // frames at the copy below then aligns the reference with the input.
    juce::AudioBuffer<float> padded (2, numSamples + latency);
    padded.clear();
    for (int ch = 0; ch < 2; ++ch)
        padded.copyFrom (ch, 0, signal, ch, 0, numSamples);
    juce::dsp::AudioBlock<float> whole (padded);
    for (int start = 0; start < padded.getNumSamples(); start += block)
    {
        // Each block goes up and straight back down with nothing in between, which is what mix 0
        // leaves of the signal path.
        auto part = whole.getSubBlock ((size_t) start, (size_t) std::min (block, padded.getNumSamples() - start));
        oversampler.processSamplesUp (part);
        oversampler.processSamplesDown (part);
    }
    juce::AudioBuffer<float> reference (2, numSamples);
    for (int ch = 0; ch < 2; ++ch)
        reference.copyFrom (ch, 0, padded, ch, latency, numSamples);

    const auto rendered = readAudio (output);
    // Allows 1e-6 for float rounding in place of an exact match.
    EXPECT_LE (maxDifference (reference, rendered.buffer), 1.0e-6f);
    // The round trip is not a plain copy: the comparison would catch a missing oversampler.
    EXPECT_GT (maxDifference (signal, rendered.buffer), 1.0e-6f);

    // The summary names the latency it compensated.
    EXPECT_EQ (run.text.fromFirstOccurrenceOf ("latency", false, false).trim().getIntValue(), latency) << run.text;
}

TEST (RenderTool, ParametersApplyFromTheFirstSample)
{
    const auto signal = makeSignal (2, 20000);
    const auto input = testDir().getChildFile ("gain-in.wav");
    writeAudio (input, signal, 32);
    const auto output = freshOutput ("gain-out.wav");

    const auto run = runRender ({ "--set", "mix=0", "--set", "oversampling=1X", "--set", "output=-6dB", "--float",
                                  input.getFullPathName(), output.getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.text;

    // No 20 ms glide from the default 0 dB: the gain holds from sample 0.
    const float gain = std::pow (10.0f, -6.0f / 20.0f);
    juce::AudioBuffer<float> expected (signal);
    expected.applyGain (gain);
    // Any ramp from 0 dB over the first samples would exceed the 1e-6 tolerance.
    EXPECT_LE (maxDifference (expected, readAudio (output).buffer), 1.0e-6f);
}

TEST (RenderTool, PresetsEqualTheirValuesSetOneByOne)
{
    const auto input = testDir().getChildFile ("preset-in.wav");
    writeAudio (input, makeSignal (2, 24000), 32);

    auto render = [&] (const juce::String& name, juce::StringArray args)
    {
        const auto output = freshOutput ("preset-" + name + ".wav");
        args.addArray ({ "--float", input.getFullPathName(), output.getFullPathName() });
        const auto run = runRender (args);
        EXPECT_EQ (run.exitCode, 0) << name << ": " << run.text;
        return readAudio (output).buffer;
    };

    // "04. Console Crush": drive 7, mix 0.7, 100 to 350 Hz, CRUSH, output -2 dB, tone 0,
    // presence 3 dB, 8X, auto gain on.
    const auto presetFile = testDir().getChildFile ("console.qrvpreset");
    ASSERT_TRUE (presetFile.replaceWithText (R"(<?xml version="1.0" encoding="UTF-8"?>
<PARAMETERS>
  <PARAM id="drive" value="7.0"/>
  <PARAM id="mix" value="0.7"/>
  <PARAM id="low_freq" value="100.0"/>
  <PARAM id="high_freq" value="350.0"/>
  <PARAM id="mode" value="2.0"/>
  <PARAM id="output" value="-2.0"/>
  <PARAM id="tone" value="0.0"/>
  <PARAM id="presence" value="3.0"/>
  <PARAM id="oversampling" value="3.0"/>
  <PARAM id="auto_gain" value="1.0"/>
  <PARAM id="bypass" value="0.0"/>
</PARAMETERS>
)"));

    // The factory preset is found by its full display name.
    const auto byName = render ("factory", { "--preset", "04. Console Crush" });
    const auto bySet = render ("set", { "--set",        "drive=7",   "--set",           "mix=0.7", "--set",
                                        "low_freq=100", "--set",     "high_freq=350",   "--set",   "mode=CRUSH",
                                        "--set",        "output=-2", "--set",           "tone=0",  "--set",
                                        "presence=3",   "--set",     "oversampling=8X", "--set",   "auto_gain=on" });
    const auto byFile = render ("file", { "--preset", presetFile.getFullPathName() });
    const auto defaults = render ("defaults", {});

    ASSERT_EQ (byName.getNumSamples(), 24000);
    EXPECT_EQ (maxDifference (byName, bySet), 0.0f);
    EXPECT_EQ (maxDifference (byName, byFile), 0.0f);
    // The defaults must differ by more than 0.01, which proves the preset actually changed the
    // sound.
    EXPECT_GT (maxDifference (byName, defaults), 0.01f);

    // A --set after the preset overrides it.
    const auto overridden = render ("override", { "--preset", "console crush", "--set", "mix=0", "--set",
                                                  "oversampling=1X", "--set", "output=0", "--set", "presence=0" });
    // The preset is named here in lower case without its number. Mix 0, 1X, output 0 and presence
    // 0 are set after it, and together they reproduce the input exactly, so every later --set
    // replaced the preset's value.
    EXPECT_EQ (maxDifference (overridden, readAudio (input).buffer), 0.0f);
}

// The listening modes render aligned like the output: DELTA is the output minus the input (the
// renderer removes the latency), and BAND is the shaped band alone, a different signal again.
TEST (RenderTool, ListeningModesRenderAlignedWithTheOutput)
{
    const auto input = testDir().getChildFile ("monitor-in.wav");
    writeAudio (input, makeSignal (2, 24000), 32);

    // The checks run at 1X and 4X, so alignment is tested both without and with oversampler
    // latency.
    for (const char* oversampling : { "1X", "4X" })
    {
        auto render = [&] (const juce::String& monitor)
        {
            const auto output = freshOutput ("monitor-" + monitor + "-" + oversampling + ".wav");
            const auto run = runRender ({ "--monitor", monitor, "--set", "drive=8", "--set", "mix=1", "--set",
                                          juce::String ("oversampling=") + oversampling, "--float",
                                          input.getFullPathName(), output.getFullPathName() });
            EXPECT_EQ (run.exitCode, 0) << monitor << ": " << run.text;
            return readAudio (output).buffer;
        };
        const auto out = render ("out");
        const auto delta = render ("delta");
        const auto band = render ("band");
        const auto dry = readAudio (input).buffer;
        ASSERT_EQ (delta.getNumSamples(), dry.getNumSamples());

        juce::AudioBuffer<float> rebuilt (delta);
        for (int ch = 0; ch < rebuilt.getNumChannels(); ++ch)
            rebuilt.addFrom (ch, 0, dry, ch, 0, dry.getNumSamples());
        // Adding the dry input back to DELTA must rebuild OUT within 1e-5. That only holds when
        // DELTA is aligned with the input.
        EXPECT_LE (maxDifference (rebuilt, out), 1.0e-5f) << oversampling;
        // Each listening mode must differ from OUT by more than 0.01, which rules out a mode that
        // silently renders OUT.
        EXPECT_GT (maxDifference (delta, out), 0.01f) << oversampling;
        EXPECT_GT (maxDifference (band, out), 0.01f) << oversampling;
        // BAND must carry signal, not silence.
        EXPECT_GT (band.getMagnitude (0, band.getNumSamples()), 0.01f) << oversampling;
    }
}

// A user preset is looked up inside the user's preset folder whatever its name starts with: a
// leading '~' is part of the name, not a home folder.
TEST (RenderTool, UserPresetNamedWithALeadingTildeIsFoundInThePresetFolder)
{
    // Under QRV_TEST_HOME/.config, the folder that runRender exports as XDG_CONFIG_HOME.
    const auto folder = juce::File (QRV_TEST_HOME).getChildFile (".config/Tovrinel/QRV-HMX07/Presets");
    ASSERT_TRUE (folder.createDirectory());
    // getChildFile would read the '~' as a home folder too.
    const juce::File presetFile (folder.getFullPathName() + "/~clean.qrvpreset");
    ASSERT_TRUE (presetFile.replaceWithText (R"(<?xml version="1.0" encoding="UTF-8"?>
<PARAMETERS>
  <PARAM id="mix" value="0.0"/>
  <PARAM id="oversampling" value="0.0"/>
</PARAMETERS>
)"));

    const auto input = testDir().getChildFile ("tilde-in.wav");
    writeAudio (input, makeSignal (2, 4800), 32);
    const auto output = freshOutput ("tilde-out.wav");
    const auto run = runRender ({ "--preset", "~clean", "--float", input.getFullPathName(), output.getFullPathName() });
    (void) presetFile.deleteFile();

    // The preset file is deleted before the checks, so a failed assertion does not leave it in the
    // folder for other tests.
    ASSERT_EQ (run.exitCode, 0) << run.text;
    // Mix 0 at 1X with every other setting at its default plays the input unchanged.
    EXPECT_EQ (maxDifference (readAudio (output).buffer, readAudio (input).buffer), 0.0f);
}

//==============================================================================
struct FailureCase
{
    // Each case names itself and gives the expected exit code and a piece of text the output must
    // contain. Codes are 2 for arguments and presets, 3 for the input, 4 for the output and 5 for
    // the plug-in.
    const char* name;
    std::vector<juce::String> args; // "IN" and "OUT" stand for the input and output paths
    int exitCode;
    const char* message;
};

TEST (RenderTool, BadRequestsFailWithoutWritingAnything)
{
    const auto dir = testDir();
    const auto input = dir.getChildFile ("fail-in.wav");
    writeAudio (input, makeSignal (2, 4800), 32);

    const auto threeChannels = dir.getChildFile ("fail-3ch.wav");
    writeAudio (threeChannels, makeSignal (3, 4800), 32);
    const auto notAudio = dir.getChildFile ("fail-text.wav");
    ASSERT_TRUE (notAudio.replaceWithText ("this is not a WAV file"));

    auto presetFile = [&dir] (const char* name, const char* text)
    {
        const auto file = dir.getChildFile (juce::String ("fail-") + name + ".qrvpreset");
        EXPECT_TRUE (file.replaceWithText (text));
        return file;
    };
    // The file ends inside an attribute name.
    const auto badXml = presetFile ("broken", "<PARAMETERS><PARAM id=\"drive\" val"); // cut short
    const auto wrongRoot = presetFile ("root", "<STATE><PARAM id=\"drive\" value=\"5\"/></STATE>");
    const auto outOfRange = presetFile ("range", "<PARAMETERS><PARAM id=\"drive\" value=\"50\"/></PARAMETERS>");
    const auto notNumber = presetFile ("nan", "<PARAMETERS><PARAM id=\"mix\" value=\"loud\"/></PARAMETERS>");
    const auto nanValue = presetFile ("nanvalue", "<PARAMETERS><PARAM id=\"drive\" value=\"nan\"/></PARAMETERS>");
    const auto lowerCaseRoot = presetFile ("lower", "<parameters><PARAM id=\"drive\" value=\"5\"/></parameters>");
    // The framework's parser loops for ever on this one.
    const auto instruction =
        presetFile ("instruction", "<PARAMETERS><?a?>b<PARAM id=\"drive\" value=\"7\"/></PARAMETERS>");
    const auto claimsTooMuch = dir.getChildFile ("fail-claims.wav");
    // A 44-byte header claiming 2³¹ bytes of 16-bit stereo data, with no data after it.
    ASSERT_TRUE (claimsTooMuch.replaceWithData (wavHeader (2, 16, 0x80000000u).getData(), 44));

    const std::vector<FailureCase> cases{
        { "unknown parameter", { "--set", "warmth=3", "IN", "OUT" }, 2, "unknown parameter \"warmth\"" },
        { "value above range", { "--set", "drive=12", "IN", "OUT" }, 2, "1 to 10" },
        { "value below range", { "--set", "output=-20", "IN", "OUT" }, 2, "-12 to 6 dB" },
        { "not a number", { "--set", "tone=lots", "IN", "OUT" }, 2, "-12 to 12 dB" },
        { "unknown choice", { "--set", "mode=LOUD", "IN", "OUT" }, 2, "WARM, GRIT, CRUSH" },
        { "unknown oversampling", { "--set", "oversampling=16X", "IN", "OUT" }, 2, "1X, 2X, 4X, 8X" },
        { "missing value", { "--set", "drive", "IN", "OUT" }, 2, "id=value" },
        { "unknown listening mode", { "--monitor", "loud", "IN", "OUT" }, 2, "out, band, delta" },
        { "unknown latency choice", { "--latency", "short", "IN", "OUT" }, 2, "follows or fixed" },
        { "unknown preset", { "--preset", "99. Nothing", "IN", "OUT" }, 2, "unknown preset" },
        { "preset not XML", { "--preset", badXml.getFullPathName(), "IN", "OUT" }, 2, "cannot read the preset" },
        { "preset wrong root", { "--preset", wrongRoot.getFullPathName(), "IN", "OUT" }, 2, "<STATE>" },
        { "preset out of range", { "--preset", outOfRange.getFullPathName(), "IN", "OUT" }, 2, "1 to 10" },
        { "preset not a number", { "--preset", notNumber.getFullPathName(), "IN", "OUT" }, 2, "not a number" },
        { "preset NaN", { "--preset", nanValue.getFullPathName(), "IN", "OUT" }, 2, "not a number" },
        { "preset root in lower case",
          { "--preset", lowerCaseRoot.getFullPathName(), "IN", "OUT" },
          2,
          "<parameters>" },
        { "preset with a processing instruction",
          { "--preset", instruction.getFullPathName(), "IN", "OUT" },
          2,
          "processing instruction" },
        { "header claims audio the file lacks", { claimsTooMuch.getFullPathName(), "OUT" }, 3, "holds none" },
        { "missing preset file", { "--preset", "nowhere/x.qrvpreset", "IN", "OUT" }, 2, "not found" },
        { "bad block size", { "--block", "0", "IN", "OUT" }, 2, "--block" },
        { "missing input", { dir.getChildFile ("no-such-file.wav").getFullPathName(), "OUT" }, 3, "not found" },
        { "three channels", { threeChannels.getFullPathName(), "OUT" }, 3, "3 channels" },
        { "not audio", { notAudio.getFullPathName(), "OUT" }, 3, "not a WAV or AIFF" },
        { "output folder missing",
          { "IN", dir.getChildFile ("no-such-dir/out.wav").getFullPathName() },
          4,
          "does not exist" },
        { "output is a folder", { "IN", dir.getFullPathName() }, 4, "is a folder" },
        { "plug-in missing",
          { "--plugin", dir.getChildFile ("none.vst3").getFullPathName(), "IN", "OUT" },
          5,
          "not found" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto output = freshOutput ("fail-out.wav");

        juce::StringArray args;
        for (const auto& a : c.args)
            args.add (a == "IN" ? input.getFullPathName() : a == "OUT" ? output.getFullPathName() : a);

        const auto run = runRender (args);
        EXPECT_EQ (run.exitCode, c.exitCode) << run.text;
        EXPECT_TRUE (run.text.contains (c.message)) << run.text;
        // A refused request must leave neither the output nor a hidden temporary file beside it.
        EXPECT_FALSE (output.exists());
        EXPECT_FALSE (hiddenLeftovers (dir, "fail-out"));
    }
}

TEST (RenderTool, FailedRenderLeavesAnExistingOutputUntouched)
{
    const auto output = testDir().getChildFile ("keep-out.wav");
    ASSERT_TRUE (output.replaceWithText ("previous render"));

    // The missing input is reported with exit code 3. The old output contents must survive byte
    // for byte.
    const auto run =
        runRender ({ testDir().getChildFile ("no-such-input.wav").getFullPathName(), output.getFullPathName() });
    EXPECT_EQ (run.exitCode, 3) << run.text;
    EXPECT_EQ (output.loadFileAsString(), "previous render");
}

//==============================================================================
struct CutShortCase
{
    const char* name;
    int channels;
    bool aiff;
    // How many whole frames stay after the cut, plus `extraBytes` of the next frame.
    int framesKept;
    int extraBytes; // part of one more frame
};

TEST (RenderTool, AFileCutShortRendersOnlyTheFramesPresent)
{
    constexpr int claimed = 10000;
    const std::vector<CutShortCase> cases{
        { "wav-stereo", 2, false, 6000, 0 },
        { "wav-stereo-mid-frame", 2, false, 6000, 5 },
        { "wav-one-frame", 2, false, 1, 0 },
        { "aiff-mono", 1, true, 3000, 2 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto signal = makeSignal (c.channels, claimed);
        const auto input = testDir().getChildFile (juce::String ("short-") + c.name + (c.aiff ? ".aif" : ".wav"));
        writeAudio (input, signal, 24, c.aiff);
        // At 24 bits each sample takes 3 bytes. For wav-stereo the data is 10000 × 2 × 3 = 60000
        // bytes, so the header size is the file size minus 60000.
        const auto headerBytes = input.getSize() - (juce::int64) claimed * c.channels * 3;
        // wav-stereo keeps 6000 × 6 = 36000 data bytes. The mid-frame case adds 5 bytes of a
        // 6-byte frame, which must be dropped rather than rendered.
        cutShort (input, headerBytes + (juce::int64) c.framesKept * c.channels * 3 + c.extraBytes);
        const auto output = freshOutput (juce::String ("short-") + c.name + "-out.wav");

        const auto run = runRender (
            { "--set", "mix=0", "--set", "oversampling=1X", input.getFullPathName(), output.getFullPathName() });
        ASSERT_EQ (run.exitCode, 0) << run.text;
        // For 6000 kept frames the warning must say "4000 of the 10000".
        EXPECT_TRUE (run.text.contains (juce::String (claimed - c.framesKept) + " of the " + juce::String (claimed)))
            << run.text;

        // The frames that are there, unchanged, and no silence after them.
        juce::AudioBuffer<float> present (c.channels, c.framesKept);
        // The reference is the frames the framework still reads from the cut input.
        for (int ch = 0; ch < c.channels; ++ch)
            present.copyFrom (ch, 0, readAudio (input).buffer, ch, 0, c.framesKept);
        // Comparing against a buffer of framesKept frames also fails on any trailing silence,
        // because the lengths would differ.
        EXPECT_EQ (maxDifference (present, readAudio (output).buffer), 0.0f);
    }
}

TEST (RenderTool, AnIntactFileGetsNoWarning)
{
    const auto input = testDir().getChildFile ("intact-in.wav");
    writeAudio (input, makeSignal (2, 5000), 24);
    const auto output = freshOutput ("intact-out.wav");
    const auto run = runRender ({ input.getFullPathName(), output.getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.text;
    // An intact file must produce no "warning" line, even in quiet mode.
    EXPECT_FALSE (run.text.contains ("warning")) << run.text;
}

//==============================================================================
// Damaged documents that once crashed or hung the plug-in, as preset files for the renderer: it
// refuses what the plug-in refuses, and otherwise applies what the plug-in applies.
TEST (RenderTool, DamagedDocumentsFromTheFuzzCorporaAreReadAsThePluginReadsThem)
{
    // Initialises the framework, which constructing the plug-in processor below needs.
    juce::ScopedJuceInitialiser_GUI juceInit;
    const auto input = testDir().getChildFile ("corpus-in.wav");
    writeAudio (input, makeSignal (2, 2000), 24);

    const auto documents = qrvtest::regressionDocuments();
    // Expects at least four stored documents.
    ASSERT_GE (documents.size(), 4u);
    int rendered = 0; // some of them are usable documents, and must render

    for (const auto& [name, document] : documents)
    {
        SCOPED_TRACE (name);
        const auto preset = testDir().getChildFile ("corpus.qrvpreset");
        ASSERT_TRUE (preset.replaceWithData (document.data(), document.size()));
        const auto output = freshOutput ("corpus-out.wav");

        const auto run = runRender (
            { "--preset", preset.getFullPathName(), input.getFullPathName(), output.getFullPathName() }, false);

        // A fresh plug-in per document, so state from one document cannot carry into the next.
        QRVHmx07AudioProcessor plugin;
        const auto stored =
            readStoredParameters (juce::String::fromUTF8 (document.data(), (int) document.size()), plugin.apvts);
        // A null tree means the plug-in's reader refused the document. The renderer must then fail
        // with code 2, name the preset path, and write nothing.
        if (stored.tree == nullptr)
        {
            EXPECT_EQ (run.exitCode, 2) << run.text;
            EXPECT_TRUE (run.text.contains (preset.getFullPathName())) << run.text;
            EXPECT_FALSE (output.exists());
            continue;
        }
        // The renderer is stricter than the plug-in about values (a value that is not a number or
        // out of range is an error, not a parameter left alone or clamped).
        if (run.exitCode == 2)
        {
            EXPECT_TRUE (run.text.contains ("broken preset file") || run.text.contains ("sets no parameter"))
                << run.text;
            EXPECT_FALSE (output.exists());
            continue;
        }

        ASSERT_EQ (run.exitCode, 0) << run.text;
        ++rendered;
        EXPECT_EQ (readAudio (output).buffer.getNumSamples(), 2000);
        // Loads the stored state into the plug-in. Each parameter's displayed value, in the form
        // "id = text unit", must then appear in the renderer's summary.
        plugin.apvts.replaceState (juce::ValueTree::fromXml (*stored.tree));
        for (auto* parameter : plugin.getParameters())
        {
            auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
            ASSERT_NE (ranged, nullptr);
            const auto unit = ranged->getLabel().trim();
            // Label and text are trimmed, and the unit is added only when present, so a unitless
            // parameter reads "id = text".
            const auto text = ranged->getParameterID() + " = " + ranged->getText (ranged->getValue(), 64).trim()
                              + (unit.isNotEmpty() ? " " + unit : juce::String());
            EXPECT_TRUE (run.text.contains (text)) << text << "\n" << run.text;
        }
    }
    // At least one document must render, so the comparison loop above actually runs.
    EXPECT_GE (rendered, 1);
}

//==============================================================================
// A file name that is not UTF-8 (another encoding, or damaged) is refused before anything is
// read or written: the framework's strings would read past its end.
TEST (RenderTool, ArgumentsThatAreNotUtf8AreRefused)
{
    // A folder of its own: the other tests list theirs with the framework's strings.
    const auto dir = testDir().getChildFile ("utf8");
    (void) dir.deleteRecursively();
    // The folder is emptied and recreated first, so leftovers from an earlier run cannot break the
    // listing check.
    ASSERT_TRUE (dir.createDirectory());
    const auto input = dir.getChildFile ("utf8-in.wav");
    writeAudio (input, makeSignal (2, 4800), 24);
    const std::string dirPath = dir.getFullPathName().toStdString(), in = input.getFullPathName().toStdString();
    // Paths holding byte sequences that are not valid UTF-8, built as raw std::string because the
    // framework's strings cannot hold them.
    const std::string badOutput = dirPath + "/utf8-\xf0\xf0-out.wav";
    const std::string badInput = dirPath + "/utf8-\xc3-in.wav";
    // The copy goes to a valid name through the framework, then ::rename gives it the invalid name
    // byte for byte.
    ASSERT_TRUE (input.copyFileTo (juce::File (juce::CharPointer_UTF8 ((dirPath + "/utf8-copy.wav").c_str()))));
    ASSERT_EQ (::rename ((dirPath + "/utf8-copy.wav").c_str(), badInput.c_str()), 0);

    // The three cases put invalid bytes in the output path, the input path, and a --set value.
    const std::vector<std::vector<std::string>> cases{ { in, badOutput },
                                                       { badInput, dirPath + "/utf8-out.wav" },
                                                       { "--set", "mode=GR\xc3IT", in, dirPath + "/utf8-out.wav" } };
    for (const auto& args : cases)
    {
        // The second-to-last argument is the input path in every case.
        SCOPED_TRACE (args[args.size() - 2]);
        (void) ::unlink (badOutput.c_str());
        (void) ::unlink ((dirPath + "/utf8-out.wav").c_str());
        const auto log = dirPath + "/utf8-stderr.txt";
        // startRender passes the bytes untouched; runRender would convert them to framework
        // strings first.
        const pid_t pid = startRender (args, log);
        ASSERT_NE (pid, 0);
        int status = 0;
        // Waits without a limit for the child to end.
        ASSERT_EQ (::waitpid (pid, &status, 0), pid);

        // Exit code 2 must come from a normal exit, not from a signal.
        EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 2) << "status " << status;
        EXPECT_TRUE (juce::File (log).loadFileAsString().contains ("not UTF-8"));
        EXPECT_NE (::access (badOutput.c_str(), F_OK), 0);
        EXPECT_NE (::access ((dirPath + "/utf8-out.wav").c_str(), F_OK), 0);
        bool leftovers = false;
        // The folder is listed with readdir, which gives raw names, looking for any hidden
        // ".utf8-" temporary.
        if (auto* listing = ::opendir (dirPath.c_str()))
        {
            while (const auto* entry = ::readdir (listing))
                leftovers = leftovers || std::string_view (entry->d_name).starts_with (".utf8-");
            ::closedir (listing);
        }
        EXPECT_FALSE (leftovers);
    }
    (void) ::unlink (badInput.c_str());
}

TEST (RenderTool, InterruptedRenderRemovesItsTemporaryFile)
{
    const auto dir = testDir();
    const auto input = dir.getChildFile ("interrupt-in.wav");
    // One minute of audio at 8X keeps the render running long enough to be interrupted mid-write.
    writeAudio (input, makeSignal (2, 60 * (int) testRate), 24);

    for (const int signal : { SIGINT, SIGTERM })
    {
        SCOPED_TRACE (signal == SIGINT ? "SIGINT" : "SIGTERM");
        const auto output = freshOutput ("interrupt-out.wav");

        // startRender resets SIGINT and SIGTERM to their defaults in the child, so the signals
        // below act as they do on a terminal, whatever this process inherited.
        const pid_t pid = startRender ({ "--set", "oversampling=8X", input.getFullPathName().toStdString(),
                                         output.getFullPathName().toStdString() });
        ASSERT_NE (pid, 0);

        // Wait until audio is being written into the temporary file, then interrupt.
        bool writing = false;
        // Polls every 10 ms, up to 6000 times (about 60 s), until a hidden temporary exceeds
        // 100000 bytes, meaning audio is being written.
        int status = 0;
        for (int i = 0; i < 6000 && ! writing; ++i)
        {
            for (const auto& f : dir.findChildFiles (juce::File::findFiles, false, ".interrupt-out*"))
                writing = writing || f.getSize() > 100000;
            if (! writing)
            {
                // If the render has already ended there is nothing left to interrupt, so the case
                // stops here.
                ASSERT_EQ (::waitpid (pid, &status, WNOHANG), 0) << "the render ended before it could be interrupted";
                std::this_thread::sleep_for (std::chrono::milliseconds (10));
            }
        }
        // Kills the child before the assertion below fails, so no render is left running.
        if (! writing)
            ::kill (pid, SIGKILL);
        ASSERT_TRUE (writing);
        ASSERT_EQ (::kill (pid, signal), 0);
        if (! waitForEnd (pid, status))
            FAIL() << "the render did not end on the signal";

        // The render must die from the same signal it was sent, not exit normally. Its temporary
        // must be gone and no output may exist.
        EXPECT_TRUE (WIFSIGNALED (status) && WTERMSIG (status) == signal) << "status " << status;
        EXPECT_FALSE (output.exists());
        EXPECT_FALSE (hiddenLeftovers (dir, "interrupt-out"));
    }
}
