// What a listener hears when something changes while audio plays, through the VST3 interface:
// every change arrives as host automation between blocks, on a steady signal.
#include "HostTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace qrvhosttest;

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;
constexpr float sineLevel = 0.31622777f; // -10 dBFS
constexpr double sineHz = 100.0;

struct Setting
{
    const char* id;
    const char* text; // as typed into the host's field
};

void applySettings (juce::AudioProcessor& plugin, const std::vector<Setting>& settings)
{
    for (const auto& s : settings)
    {
        auto& p = parameter (plugin, s.id);
        p.beginChangeGesture();
        p.setValueNotifyingHost (p.getValueForText (s.text));
        p.endChangeGesture();
    }
}

/** Mix 100 %, auto gain off, 4X: the settings the changes start from. */
const std::vector<Setting> baseSettings{ { "mix", "1" }, { "auto_gain", "Off" }, { "oversampling", "4X" } };

/** A steady stereo sine, continued block after block. */
struct Sine
{
    juce::int64 position = 0;
    void fill (juce::AudioBuffer<float>& buffer)
    {
        for (int i = 0; i < buffer.getNumSamples(); ++i, ++position)
        {
            const auto x =
                (float) (sineLevel * std::sin (juce::MathConstants<double>::twoPi * sineHz * (double) position / rate));
            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                buffer.setSample (ch, i, x);
        }
    }
};

/** Runs `blocks` blocks of the sine through the plug-in; appends the output to `out`. */
void play (juce::AudioProcessor& plugin, Sine& sine, int blocks, juce::AudioBuffer<float>& out, int& written)
{
    runOnAudioThread (
        [&]
        {
            juce::AudioBuffer<float> buffer (2, blockSize);
            juce::MidiBuffer midi;
            for (int b = 0; b < blocks; ++b)
            {
                sine.fill (buffer);
                plugin.processBlock (buffer, midi);
                for (int ch = 0; ch < 2; ++ch)
                    out.copyFrom (ch, written, buffer, ch, 0, blockSize);
                written += blockSize;
            }
        });
}

float largestStep (const juce::AudioBuffer<float>& b, int start, int length)
{
    float step = 0.0f;
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        for (int i = std::max (1, start); i < start + length; ++i)
            step = std::max (step, std::abs (b.getSample (ch, i) - b.getSample (ch, i - 1)));
    return step;
}

int longestSilentRun (const juce::AudioBuffer<float>& b, int start, int length)
{
    int longest = 0;
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        for (int i = start, run = 0; i < start + length; ++i)
            longest = std::max (longest, run = std::abs (b.getSample (ch, i)) < 1e-6f ? run + 1 : 0);
    return longest;
}

/** Energy above 3 kHz of a stretch of channel 0, in dB: the whole channel through eight poles
    of high-pass at 3 kHz (the 100 Hz tone is 230 dB down), summed over the stretch. */
double highBandDb (const juce::AudioBuffer<float>& b, int start, int length)
{
    std::vector<juce::IIRFilter> poles (4);
    for (auto& f : poles)
        f.setCoefficients (juce::IIRCoefficients::makeHighPass (rate, 3000.0));
    std::vector<float> x (b.getReadPointer (0), b.getReadPointer (0) + start + length);
    for (auto& f : poles)
        f.processSamples (x.data(), (int) x.size());
    double energy = 1e-30;
    for (int i = start; i < start + length; ++i)
        energy += (double) x[(size_t) i] * x[(size_t) i];
    return 10.0 * std::log10 (energy);
}

struct Change
{
    const char* name;
    std::vector<Setting> before, after;
    bool oversampling = false;
};
} // namespace

TEST (HostTransition, ChangesWhileAudioPlaysMakeNoClickGapOrBurst)
{
    const std::vector<Change> changes{
        { "presence 0 -> +12 dB", {}, { { "presence", "12" } } },
        { "tone 0 -> +12 dB", { { "presence", "12" } }, { { "tone", "12" } } },
        { "drive 2 -> 10", {}, { { "drive", "10" } } },
        { "mix 100 -> 20 %", {}, { { "mix", "0.2" } } },
        { "output 0 -> +6 dB", {}, { { "output", "6" } } },
        { "mode WARM -> CRUSH", { { "drive", "6" } }, { { "mode", "CRUSH" } } },
        { "mode CRUSH -> GRIT", { { "drive", "6" }, { "mode", "CRUSH" } }, { { "mode", "GRIT" } } },
        { "auto gain on", { { "drive", "6" } }, { { "auto_gain", "On" } } },
        { "low cut 80 -> 150 Hz", {}, { { "low_freq", "150" } } },
        { "high cut 250 -> 150 Hz", {}, { { "high_freq", "150" } } },
        { "bypass on", { { "presence", "12" } }, { { "bypass", "On" } } },
        { "bypass off", { { "presence", "12" }, { "bypass", "On" } }, { { "bypass", "Off" } } },
        { "oversampling 1X -> 8X",
          { { "oversampling", "1X" }, { "tone", "12" }, { "presence", "12" } },
          { { "oversampling", "8X" } },
          true },
        { "oversampling 8X -> 2X", { { "oversampling", "8X" } }, { { "oversampling", "2X" } }, true },
        { "oversampling 4X -> 1X", {}, { { "oversampling", "1X" } }, true },
    };

    const int settleBlocks = (int) (1.0 * rate / blockSize); // before the change
    const int afterBlocks = (int) (1.5 * rate / blockSize);  // after it
    const int steadyWindow = (int) (0.2 * rate);             // for the steady signal's own steps
    const int changeWindow = (int) (0.15 * rate);            // where a click would be
    const int compareWindow = (int) (0.1 * rate);            // still settings: end of the run

    for (const auto& change : changes)
    {
        auto before = baseSettings, after = baseSettings;
        before.insert (before.end(), change.before.begin(), change.before.end());
        after = before;
        after.insert (after.end(), change.after.begin(), change.after.end());

        auto plugin = loadPrepared (rate, blockSize);
        ASSERT_NE (plugin, nullptr);
        applySettings (*plugin, before);
        reprepare (*plugin, rate, blockSize);

        juce::AudioBuffer<float> out (2, (settleBlocks + afterBlocks) * blockSize);
        int written = 0;
        Sine sine;
        play (*plugin, sine, settleBlocks, out, written);
        const int changeAt = written;
        applySettings (*plugin, change.after);
        play (*plugin, sine, afterBlocks, out, written);

        // The same still settings from the start, for what the change should settle on.
        auto reference = loadPrepared (rate, blockSize);
        ASSERT_NE (reference, nullptr);
        applySettings (*reference, after);
        reprepare (*reference, rate, blockSize);
        juce::AudioBuffer<float> expected (2, out.getNumSamples());
        int expectedWritten = 0;
        Sine referenceSine;
        play (*reference, referenceSine, settleBlocks + afterBlocks, expected, expectedWritten);

        const float steadyStep = std::max (largestStep (out, changeAt - steadyWindow, steadyWindow),
                                           largestStep (out, written - steadyWindow, steadyWindow));
        const float changeStep = largestStep (out, changeAt, changeWindow);
        EXPECT_LE (changeStep, (change.oversampling ? 4.0f : 2.0f) * steadyStep)
            << change.name << ": " << changeStep / steadyStep << "x the steady signal's largest step";
        EXPECT_LE (longestSilentRun (out, changeAt, changeWindow), 2) << change.name;

        float difference = 0.0f;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = written - compareWindow; i < written; ++i)
                difference = std::max (difference, std::abs (out.getSample (ch, i) - expected.getSample (ch, i)));
        EXPECT_LT (difference, 1e-4f) << change.name << ": does not settle on the still settings' output";
    }
}

TEST (HostTransition, KnobDragsOfToneAndPresenceAddNoZipperNoise)
{
    // A knob drag as automation: one value per block, 28 blocks from 0 to +12 dB. The content
    // above 3 kHz during the drag stays within 6 dB of the still settings at either end.
    constexpr int dragBlocks = 28;
    for (const char* id : { "presence", "tone" })
    {
        auto stillRun = [&] (const char* text, bool drag)
        {
            auto plugin = loadPrepared (rate, blockSize);
            applySettings (*plugin, baseSettings);
            applySettings (*plugin, { { id, text } });
            reprepare (*plugin, rate, blockSize);
            juce::AudioBuffer<float> out (2, (40 + dragBlocks) * blockSize);
            int written = 0;
            Sine sine;
            play (*plugin, sine, 40, out, written);
            for (int b = 0; b < dragBlocks; ++b)
            {
                if (drag)
                {
                    auto& p = parameter (*plugin, id);
                    p.setValueNotifyingHost (p.getValueForText (juce::String (12.0 * (b + 1) / dragBlocks, 2)));
                    // The host also hands the value to the plug-in's controller from its message
                    // loop (60 times a second); let that happen before the block, so the block
                    // sees this value and no older one, whatever the machine's load.
                    pumpMessages (20);
                }
                play (*plugin, sine, 1, out, written);
            }
            return highBandDb (out, 40 * blockSize, dragBlocks * blockSize);
        };
        const double atZero = stillRun ("0", false), atTwelve = stillRun ("12", false);
        const double dragged = stillRun ("0", true);
        EXPECT_LE (dragged, std::max (atZero, atTwelve) + 6.0)
            << id << ": drag " << dragged << " dB, still " << atZero << " / " << atTwelve << " dB";
    }
}

TEST (HostTransition, BypassPlaysTheInputDelayedByTheReportedLatency)
{
    constexpr int blocks = 16;
    for (int os = 0; os < 4; ++os)
    {
        auto plugin = loadPrepared (rate, blockSize);
        ASSERT_NE (plugin, nullptr);
        applySettings (*plugin, { { "drive", "10" }, { "presence", "12" } });
        setChoice (*plugin, "oversampling", os, 4);
        reprepare (*plugin, rate, blockSize);
        const int latency = plugin->getLatencySamples();
        EXPECT_EQ (latency == 0, os == 0) << oversamplingNames[os];

        juce::AudioBuffer<float> input (2, blocks * blockSize), output (2, blocks * blockSize);
        TestSignal signal (rate, os + 1);
        signal.fill (input, 0, input.getNumSamples());
        runOnAudioThread (
            [&]
            {
                juce::AudioBuffer<float> buffer (2, blockSize);
                juce::MidiBuffer midi;
                for (int b = 0; b < blocks; ++b)
                {
                    if (b == 4)
                        setNormalised (*plugin, "bypass", 1.0f);
                    for (int ch = 0; ch < 2; ++ch)
                        buffer.copyFrom (ch, 0, input, ch, b * blockSize, blockSize);
                    plugin->processBlock (buffer, midi);
                    for (int ch = 0; ch < 2; ++ch)
                        output.copyFrom (ch, b * blockSize, buffer, ch, 0, blockSize);
                }
            });
        EXPECT_EQ (plugin->getLatencySamples(), latency) << oversamplingNames[os];

        const int fadeEnd = 4 * blockSize + (int) (0.02 * rate);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = fadeEnd; i < output.getNumSamples(); ++i)
                ASSERT_EQ (output.getSample (ch, i), input.getSample (ch, i - latency))
                    << oversamplingNames[os] << ", channel " << ch << ", sample " << i;
    }
}

TEST (HostTransition, NoDcAtTheOutputFromTheAsymmetricCurves)
{
    for (const char* mode : { "WARM", "GRIT" })
    {
        auto plugin = loadPrepared (rate, blockSize);
        ASSERT_NE (plugin, nullptr);
        applySettings (*plugin, baseSettings);
        applySettings (*plugin, { { "drive", "10" }, { "mode", mode } });
        reprepare (*plugin, rate, blockSize);
        const int blocks = (int) (2.0 * rate / blockSize);
        juce::AudioBuffer<float> out (2, blocks * blockSize);
        int written = 0;
        Sine sine;
        play (*plugin, sine, blocks, out, written);

        const int window = (int) rate; // one second: whole periods of the 100 Hz sine
        for (int ch = 0; ch < 2; ++ch)
        {
            double mean = 0.0;
            for (int i = written - window; i < written; ++i)
                mean += out.getSample (ch, i);
            mean /= window;
            EXPECT_LT (std::abs (mean), 1e-4) << mode << ", channel " << ch << ": DC " << mean; // -80 dBFS
        }
    }
}

TEST (HostTransition, ANonFiniteSampleIsSilenceInItsChannelAndLeavesTheOtherAlone)
{
    auto run = [] (bool damage)
    {
        auto plugin = loadPrepared (rate, blockSize);
        applySettings (*plugin, baseSettings);
        applySettings (*plugin, { { "drive", "6" } });
        reprepare (*plugin, rate, blockSize);
        juce::AudioBuffer<float> out (2, 8 * blockSize);
        runOnAudioThread (
            [&]
            {
                Sine sine;
                juce::AudioBuffer<float> buffer (2, blockSize);
                juce::MidiBuffer midi;
                for (int b = 0; b < 8; ++b)
                {
                    sine.fill (buffer);
                    if (damage && b == 3)
                    {
                        buffer.setSample (0, 100, std::numeric_limits<float>::quiet_NaN());
                        buffer.setSample (0, 300, std::numeric_limits<float>::infinity());
                    }
                    plugin->processBlock (buffer, midi);
                    for (int ch = 0; ch < 2; ++ch)
                        out.copyFrom (ch, b * blockSize, buffer, ch, 0, blockSize);
                }
            });
        return out;
    };
    const auto damaged = run (true), clean = run (false);
    EXPECT_EQ (findBadSample (damaged, damaged.getNumSamples()), "");
    for (int i = 0; i < clean.getNumSamples(); ++i)
        ASSERT_EQ (damaged.getSample (1, i), clean.getSample (1, i)) << "sample " << i;
}
