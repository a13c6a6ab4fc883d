// What a listener hears when something changes while audio plays, through the VST3 interface:
// every change arrives as host automation between blocks, on a steady signal.
#include "HostTestSupport.h"
#include "support/SampleChecks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

using namespace qrvhosttest;

using samplechecks::largestStep;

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
    const int changeWindow = (int) (0.3 * rate);             // where a click would be: warm-up and fade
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

namespace
{
/** GRIT at drive 10 with auto gain: the curve's offset is largest and the gain moves most. */
const std::vector<Setting> gritSettings{ { "mix", "1" }, { "auto_gain", "On" }, { "mode", "GRIT" }, { "drive", "10" } };

double meanOf (const juce::AudioBuffer<float>& b, int ch, int start, int length)
{
    double sum = 0.0;
    for (int i = start; i < start + length; ++i)
        sum += b.getSample (ch, i);
    return sum / length;
}

double rmsDb (const juce::AudioBuffer<float>& b, int start, int length)
{
    double sum = 0.0;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = start; i < start + length; ++i)
            sum += (double) b.getSample (ch, i) * b.getSample (ch, i);
    return 10.0 * std::log10 (sum / (2.0 * length) + 1e-30);
}

/** A stereo block of the sine, or silence, block after block. */
void playSineOrSilence (juce::AudioProcessor& plugin, Sine& sine, bool silent, int blocks,
                        juce::AudioBuffer<float>& out, int& written)
{
    runOnAudioThread (
        [&]
        {
            juce::AudioBuffer<float> buffer (2, blockSize);
            juce::MidiBuffer midi;
            for (int b = 0; b < blocks; ++b)
            {
                if (silent)
                    buffer.clear();
                else
                    sine.fill (buffer);
                plugin.processBlock (buffer, midi);
                for (int ch = 0; ch < 2; ++ch)
                    out.copyFrom (ch, written, buffer, ch, 0, blockSize);
                written += blockSize;
            }
        });
}
} // namespace

// A path that comes in (another oversampling choice, or bypass ending) first warms up until its
// DC blocker has settled on the curve's offset: once it is heard alone, every 100 ms of the
// output (ten whole periods of the sine) has a mean at or below -80 dBFS, as at still settings.
// While the change is crossfaded the level stays between the levels before and after it (no
// dip or bump from the auto gain), and no step is larger than the still signal's.
TEST (HostTransition, ANewPathBringsNoDcAndKeepsTheLevel)
{
    const std::vector<Change> changes{
        { "oversampling 4X -> 2X", { { "oversampling", "4X" } }, { { "oversampling", "2X" } }, true },
        { "oversampling 2X -> 8X", { { "oversampling", "2X" } }, { { "oversampling", "8X" } }, true },
        { "bypass off", { { "oversampling", "4X" }, { "bypass", "On" } }, { { "bypass", "Off" } } },
    };
    const int settleBlocks = (int) (1.0 * rate / blockSize), afterBlocks = (int) (1.5 * rate / blockSize);
    const int window = (int) (0.1 * rate), comeIn = (int) (0.25 * rate); // warm-up, latency and fade
    const int levelWindow = (int) (0.01 * rate);                         // one period

    for (const auto& change : changes)
    {
        auto plugin = loadPrepared (rate, blockSize);
        ASSERT_NE (plugin, nullptr);
        applySettings (*plugin, gritSettings);
        applySettings (*plugin, change.before);
        reprepare (*plugin, rate, blockSize);

        juce::AudioBuffer<float> out (2, (settleBlocks + afterBlocks) * blockSize);
        int written = 0;
        Sine sine;
        play (*plugin, sine, settleBlocks, out, written);
        const int changeAt = written;
        applySettings (*plugin, change.after);
        play (*plugin, sine, afterBlocks, out, written);

        for (int ch = 0; ch < 2; ++ch)
            for (int start = changeAt + comeIn; start + window <= written; start += window / 4)
            {
                const double mean = meanOf (out, ch, start, window);
                ASSERT_LE (std::abs (mean), 1e-4)
                    << change.name << ": " << 20.0 * std::log10 (std::abs (mean)) << " dBFS DC in the 100 ms from "
                    << (start - changeAt) * 1000 / (int) rate << " ms";
            }

        const double levelBefore = rmsDb (out, changeAt - window, window);
        const double levelAfter = rmsDb (out, written - window, window);
        for (int start = changeAt; start + levelWindow <= written; start += levelWindow)
        {
            const double level = rmsDb (out, start, levelWindow);
            ASSERT_GE (level, std::min (levelBefore, levelAfter) - 1.0)
                << change.name << " at " << (start - changeAt) * 1000 / (int) rate << " ms";
            ASSERT_LE (level, std::max (levelBefore, levelAfter) + 1.0)
                << change.name << " at " << (start - changeAt) * 1000 / (int) rate << " ms";
        }

        const int steadyWindow = (int) (0.2 * rate);
        const float steadyStep = std::max (largestStep (out, changeAt - steadyWindow, steadyWindow),
                                           largestStep (out, written - steadyWindow, steadyWindow));
        EXPECT_LE (largestStep (out, changeAt, comeIn), (change.oversampling ? 4.0f : 2.0f) * steadyStep)
            << change.name;
    }
}

// Bypass switched on while an oversampling change is being brought in: the change completes,
// then bypass fades in, and the output ends up exactly the input delayed by the latency now
// reported (that of the new choice).
TEST (HostTransition, BypassDuringAnOversamplingChangeEndsOnTheInputAtTheNewLatency)
{
    for (const char* to : { "1X", "8X" })
    {
        auto plugin = loadPrepared (rate, blockSize);
        ASSERT_NE (plugin, nullptr);
        applySettings (*plugin, gritSettings);
        applySettings (*plugin, { { "oversampling", "4X" } });
        reprepare (*plugin, rate, blockSize);

        const int blocks = (int) (1.5 * rate / blockSize);
        juce::AudioBuffer<float> input (2, blocks * blockSize), output (2, blocks * blockSize);
        TestSignal signal (rate, 9);
        signal.fill (input, 0, input.getNumSamples());
        const int changeBlock = 20, bypassBlock = 24; // 43 ms into the 200 ms warm-up
        runOnAudioThread (
            [&]
            {
                juce::AudioBuffer<float> buffer (2, blockSize);
                juce::MidiBuffer midi;
                for (int b = 0; b < blocks; ++b)
                {
                    if (b == changeBlock)
                        applySettings (*plugin, { { "oversampling", to } });
                    if (b == bypassBlock)
                        setNormalised (*plugin, "bypass", 1.0f);
                    for (int ch = 0; ch < 2; ++ch)
                        buffer.copyFrom (ch, 0, input, ch, b * blockSize, blockSize);
                    plugin->processBlock (buffer, midi);
                    for (int ch = 0; ch < 2; ++ch)
                        output.copyFrom (ch, b * blockSize, buffer, ch, 0, blockSize);
                }
            });
        pumpMessages (20);

        auto reference = loadPrepared (rate, blockSize);
        ASSERT_NE (reference, nullptr);
        applySettings (*reference, { { "oversampling", to } });
        reprepare (*reference, rate, blockSize);
        const int latency = plugin->getLatencySamples();
        EXPECT_EQ (latency, reference->getLatencySamples()) << to;

        EXPECT_EQ (findBadSample (output, output.getNumSamples()), "") << to;
        const int settled = (int) (0.6 * rate); // change (about 230 ms) and bypass fade done
        for (int ch = 0; ch < 2; ++ch)
            for (int i = settled; i < output.getNumSamples(); ++i)
                ASSERT_EQ (output.getSample (ch, i), input.getSample (ch, i - latency))
                    << to << ", channel " << ch << ", sample " << i;
    }
}

// The oversampling choice changed while bypassed, then bypass off: the latency reported moves to
// the new choice's, and an impulse comes out exactly that late (mix 0: the path is the
// oversampler's round trip, whose peak is at its latency).
TEST (HostTransition, OversamplingChangedWhileBypassedPlaysAtTheNewLatencyWhenBypassEnds)
{
    for (const auto& change : { std::pair{ "4X", "8X" }, std::pair{ "8X", "2X" }, std::pair{ "2X", "1X" } })
    {
        const char* const from = change.first;
        const char* const to = change.second;
        auto plugin = loadPrepared (rate, blockSize);
        ASSERT_NE (plugin, nullptr);
        applySettings (*plugin, { { "mix", "0" }, { "oversampling", from }, { "bypass", "On" } });
        reprepare (*plugin, rate, blockSize);
        const int latencyFrom = plugin->getLatencySamples();

        const int blocks = (int) (1.0 * rate / blockSize);
        juce::AudioBuffer<float> output (2, blocks * blockSize);
        const int impulseAt = (int) (0.8 * rate);
        int latencyWhileBypassed = -1;
        runOnAudioThread (
            [&]
            {
                juce::AudioBuffer<float> buffer (2, blockSize);
                juce::MidiBuffer midi;
                for (int b = 0; b < blocks; ++b)
                {
                    if (b == 10)
                        applySettings (*plugin, { { "oversampling", to } });
                    if (b == 20)
                    {
                        latencyWhileBypassed = plugin->getLatencySamples();
                        setNormalised (*plugin, "bypass", 0.0f);
                    }
                    buffer.clear();
                    if (impulseAt >= b * blockSize && impulseAt < (b + 1) * blockSize)
                        for (int ch = 0; ch < 2; ++ch)
                            buffer.setSample (ch, impulseAt - b * blockSize, 1.0f);
                    plugin->processBlock (buffer, midi);
                    for (int ch = 0; ch < 2; ++ch)
                        output.copyFrom (ch, b * blockSize, buffer, ch, 0, blockSize);
                }
            });
        pumpMessages (20);

        auto reference = loadPrepared (rate, blockSize);
        ASSERT_NE (reference, nullptr);
        applySettings (*reference, { { "oversampling", to } });
        reprepare (*reference, rate, blockSize);
        EXPECT_EQ (latencyWhileBypassed, latencyFrom) << from << " -> " << to;
        EXPECT_EQ (plugin->getLatencySamples(), reference->getLatencySamples()) << from << " -> " << to;

        for (int ch = 0; ch < 2; ++ch)
        {
            int peakAt = -1;
            float largest = 0.0f;
            for (int i = impulseAt - 100; i < output.getNumSamples(); ++i)
                if (std::abs (output.getSample (ch, i)) > largest)
                    largest = std::abs (output.getSample (ch, i)), peakAt = i;
            EXPECT_GT (largest, 0.5f) << from << " -> " << to;
            EXPECT_EQ (peakAt - impulseAt, reference->getLatencySamples())
                << from << " -> " << to << ", channel " << ch;
        }
    }
}

// A note played again after 2 s of silence (the auto-gain factor sinks towards 0.1 meanwhile and
// rises again with the band) is within 1.5 dB of its settled level in every 20 ms from its start.
TEST (HostTransition, ANoteAfterSilenceComesBackAtItsLevel)
{
    auto plugin = loadPrepared (rate, blockSize);
    ASSERT_NE (plugin, nullptr);
    applySettings (*plugin, gritSettings);
    reprepare (*plugin, rate, blockSize);

    const int noteBlocks = (int) (1.0 * rate / blockSize), silentBlocks = (int) (2.0 * rate / blockSize);
    juce::AudioBuffer<float> out (2, (2 * noteBlocks + silentBlocks) * blockSize);
    int written = 0;
    Sine sine;
    playSineOrSilence (*plugin, sine, false, noteBlocks, out, written);
    playSineOrSilence (*plugin, sine, true, silentBlocks, out, written);
    const int noteAt = written + plugin->getLatencySamples();
    playSineOrSilence (*plugin, sine, false, noteBlocks, out, written);

    const int window = (int) (0.02 * rate);
    const double settled = rmsDb (out, written - 10 * window, 10 * window);
    for (int start = noteAt; start + window <= noteAt + (int) (0.5 * rate); start += window)
        EXPECT_NEAR (rmsDb (out, start, window), settled, 1.5) << (start - noteAt) * 1000 / (int) rate << " ms";
}

// Input too large for the detectors to square (or not finite) is silence in its channel, at
// mix 0 too: the output equals that of the same input with zeros in those places, and is finite.
TEST (HostTransition, HugeOrNonFiniteInputIsTakenAsSilence)
{
    const float badValues[]{ std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 1e19f,
                             -3e15f, std::numeric_limits<float>::max() };
    for (const char* mix : { "0", "1" })
        for (const float bad : badValues)
        {
            auto run = [&] (bool damage)
            {
                auto plugin = loadPrepared (rate, blockSize);
                applySettings (*plugin, gritSettings);
                applySettings (*plugin, { { "mix", mix } });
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
                            if (b == 3)
                            {
                                buffer.setSample (0, 100, damage ? bad : 0.0f);
                                buffer.setSample (1, 101, damage ? -bad : 0.0f);
                            }
                            plugin->processBlock (buffer, midi);
                            for (int ch = 0; ch < 2; ++ch)
                                out.copyFrom (ch, b * blockSize, buffer, ch, 0, blockSize);
                        }
                    });
                return out;
            };
            const auto damaged = run (true), zeros = run (false);
            EXPECT_EQ (findBadSample (damaged, damaged.getNumSamples()), "") << bad << ", mix " << mix;
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < zeros.getNumSamples(); ++i)
                    ASSERT_EQ (damaged.getSample (ch, i), zeros.getSample (ch, i))
                        << bad << ", mix " << mix << ", channel " << ch << ", sample " << i;
        }
}

// At low sample rates the presence shelf (4 kHz) and the tone shelves are held below Nyquist:
// full boost and cut stay stable, the output finite and of the input's order, and an impulse
// dies away (a pole on the unit circle would ring on at Nyquist).
TEST (HostTransition, ShelvesStayStableAtLowSampleRates)
{
    for (const double lowRate : { 8000.0, 11025.0 })
        for (const char* gain : { "12", "-12" })
        {
            auto plugin = loadPrepared (lowRate, blockSize);
            ASSERT_NE (plugin, nullptr);
            applySettings (*plugin, { { "presence", gain }, { "tone", gain }, { "oversampling", "1X" } });
            reprepare (*plugin, lowRate, blockSize);
            const int blocks = (int) (3.0 * lowRate / blockSize);
            juce::AudioBuffer<float> out (2, blocks * blockSize);
            runOnAudioThread (
                [&]
                {
                    TestSignal signal (lowRate, 4);
                    juce::AudioBuffer<float> buffer (2, blockSize);
                    juce::MidiBuffer midi;
                    for (int b = 0; b < blocks; ++b)
                    {
                        signal.fill (buffer, 0, blockSize);
                        plugin->processBlock (buffer, midi);
                        for (int ch = 0; ch < 2; ++ch)
                            out.copyFrom (ch, b * blockSize, buffer, ch, 0, blockSize);
                    }
                });
            EXPECT_EQ (findBadSample (out, out.getNumSamples()), "") << lowRate << " Hz, " << gain << " dB";
            // +12 dB of tone and presence together can lift the 0.9 peak signal about 16 dB.
            EXPECT_LT (peak (out, out.getNumSamples()), 8.0f) << lowRate << " Hz, " << gain << " dB";
            EXPECT_GT (peak (out, out.getNumSamples()), 0.05f) << lowRate << " Hz, " << gain << " dB";

            reprepare (*plugin, lowRate, blockSize);
            juce::AudioBuffer<float> response (2, blocks * blockSize);
            runOnAudioThread (
                [&]
                {
                    juce::AudioBuffer<float> buffer (2, blockSize);
                    juce::MidiBuffer midi;
                    for (int b = 0; b < blocks; ++b)
                    {
                        buffer.clear();
                        if (b == 0)
                            for (int ch = 0; ch < 2; ++ch)
                                buffer.setSample (ch, 0, 1.0f);
                        plugin->processBlock (buffer, midi);
                        for (int ch = 0; ch < 2; ++ch)
                            response.copyFrom (ch, b * blockSize, buffer, ch, 0, blockSize);
                    }
                });
            const int lastSecond = (int) lowRate;
            float tail = 0.0f;
            for (int ch = 0; ch < 2; ++ch)
                tail = std::max (tail, response.getMagnitude (ch, response.getNumSamples() - lastSecond, lastSecond));
            EXPECT_LT (tail, 1e-6f) << lowRate << " Hz, " << gain << " dB: the impulse still rings after 2 s";
        }
}
