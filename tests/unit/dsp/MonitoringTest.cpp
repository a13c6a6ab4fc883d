// The listening modes (OUT, BAND, DELTA) and compare with its loudness match.
#include "plugin/ParameterSnapshot.h"
#include "dsp/SaturationEngine.h"

#include "support/AllocationGuard.h"
#include "support/PlainChain.h"
#include "support/PlainLoudness.h"
#include "support/SampleChecks.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>

using samplechecks::largestStep;

namespace
{
constexpr double rate = 48000.0;
// Tests below model a crossfade as running exactly fadeLength samples at this rate.
constexpr int fadeLength = 960; // 20 ms at 48 kHz

using Schedule = std::function<MonitorSettings (int)>; // the settings for a block starting at a sample

// Compare is off; only the listening mode changes.
MonitorSettings listen (ListenMode mode) { return { mode, false }; }
Schedule always (MonitorSettings m)
{
    // The same settings for every block, whatever its start.
    return [m] (int) { return m; };
}

/** The input through an engine prepared with `p`, in blocks, the monitoring set before each. */
juce::AudioBuffer<float> render (const SaturationParameters& p, const juce::AudioBuffer<float>& input, int blockSize,
                                 const Schedule& schedule, SaturationEngine* engineOut = nullptr)
{
    SaturationEngine local;
    // Passing an engine lets the caller query it afterwards, for example isMonitorChanging or
    // getCompareMatchDb.
    auto& engine = engineOut != nullptr ? *engineOut : local;
    engine.setParameters (p);
    // The first block's monitoring is set before prepare, so the engine starts in the scheduled
    // mode rather than fading into it.
    engine.setMonitoring (schedule (0));
    engine.prepare (rate, blockSize, input.getNumChannels());
    // The copy is processed in place; the input buffer is never touched.
    auto out = input;
    for (int start = 0; start < out.getNumSamples(); start += blockSize)
    {
        const int n = std::min (blockSize, out.getNumSamples() - start);
        // A view without ownership over out's channels, starting at start and n samples long, so
        // the engine writes straight into out.
        juce::AudioBuffer<float> view (out.getArrayOfWritePointers(), out.getNumChannels(), start, n);
        engine.setParameters (p);
        // Parameters and monitoring are set again before every block, the order a host follows.
        // Schedules switch modes only at block starts.
        engine.setMonitoring (schedule (start));
        engine.process (view);
    }
    return out;
}

// Shifts the input later by latency samples: the first latency samples are zero and the last
// latency samples are dropped. latency must not exceed the length.
juce::AudioBuffer<float> delayed (const juce::AudioBuffer<float>& input, int latency)
{
    juce::AudioBuffer<float> d (input.getNumChannels(), input.getNumSamples());
    d.clear();
    for (int ch = 0; ch < input.getNumChannels(); ++ch)
        d.copyFrom (ch, latency, input, ch, 0, input.getNumSamples() - latency);
    return d;
}

int latencyOf (const SaturationParameters& p)
{
    SaturationEngine engine;
    engine.setParameters (p);
    // Tests use this figure for engines prepared with other block sizes and channel counts.
    engine.prepare (rate, 512, 2);
    return engine.getLatencySamples();
}

/** Bass line plus a little noise: something in the band and something above it. */
juce::AudioBuffer<float> programme (int channels, int samples)
{
    auto b = testsignals::bassLine (channels, samples, rate);
    const auto n = testsignals::noise (channels, samples, 21);
    for (int ch = 0; ch < channels; ++ch)
        b.addFrom (ch, 0, n, ch, 0, samples, 0.1f);
    return b;
}

SaturationParameters crushAtDriveTen (int oversamplingIndex)
{
    auto p = defaultSnapshot();
    p.oversamplingIndex = oversamplingIndex;
    // Mode 2 is the crush curve. At drive 10 every input above 0.08 sits at the 0.7 ceiling, as
    // the curve tests show.
    p.drive = 10.0f;
    p.mode = 2;
    p.autoGain = false;
    return p;
}

} // namespace

TEST (Monitoring, DeltaPlusTheDelayedInputIsOut)
{
    for (int index = 0; index < 4; ++index)
        for (int mode : { 0, 1, 2 })
            for (int channels : { 1, 2 })
            {
                auto p = defaultSnapshot();
                p.oversamplingIndex = index;
                p.mode = mode;
                p.drive = 7.0f;
                const auto input = programme (channels, 24000);
                const auto out = render (p, input, 512, always (listen (ListenMode::out)));
                const auto delta = render (p, input, 512, always (listen (ListenMode::delta)));
                // Out lines up with the dry path only after the input is delayed by the engine's
                // reported latency.
                const auto dry = delayed (input, latencyOf (p));
                for (int ch = 0; ch < channels; ++ch)
                    for (int i = 0; i < input.getNumSamples(); ++i)
                    {
                        const float o = out.getSample (ch, i), d = dry.getSample (ch, i);
                        // Two roundings: of the difference and of the sum.
                        ASSERT_NEAR (delta.getSample (ch, i) + d, o, 1.2e-7f * (std::abs (o) + std::abs (d)))
                            << oversamplingFactors[(size_t) index] << "X, mode " << mode << ", " << channels
                            << " ch, sample " << i;
                    }
            }
}

TEST (Monitoring, DeltaWhileBypassedIsSilence)
{
    for (int index : { 0, 2 })
    {
        auto p = defaultSnapshot();
        p.oversamplingIndex = index;
        p.bypass = true;
        const auto delta = render (p, programme (2, 9600), 256, always (listen (ListenMode::delta)));
        // getMagnitude is the largest absolute sample over all channels, so this requires every
        // sample to be exactly zero.
        EXPECT_EQ (delta.getMagnitude (0, delta.getNumSamples()), 0.0f) << index;
    }
}

TEST (Monitoring, BandIsTheShapedBandAsAddedBackBroughtToTheBaseRate)
{
    // At 1X the plain chain's band itself; at the raised rates, that band through a bare
    // down-sampler of the same settings. Tone, presence and output gain play no part.
    struct Settings
    {
        float drive, mix;
        bool autoGain;
    };
    const Settings settings[] = { { 6.0f, 0.8f, true }, { 10.0f, 1.0f, false } };
    for (int index = 0; index < 4; ++index)
        for (int mode : { 0, 1, 2 })
            for (int channels : { 1, 2 })
                for (const auto& s : settings)
                {
                    auto p = defaultSnapshot();
                    p.oversamplingIndex = index;
                    p.mode = mode;
                    p.drive = s.drive;
                    p.mix = s.mix;
                    p.autoGain = s.autoGain;
                    p.tone = 6.0f;
                    p.presence = -4.0f;
                    p.outputGain = 2.0f;
                    // 16 blocks of 300 give 4800 samples. Each plain block below copies a whole
                    // block from the input, so the length must be a multiple of block.
                    constexpr int block = 300;
                    const auto input = programme (channels, block * 16);
                    const auto band = render (p, input, block, always (listen (ListenMode::band)));

                    plainchain::PlainChain plain (p, rate, block, channels);
                    juce::AudioBuffer<float> expected (channels, input.getNumSamples());
                    for (int start = 0; start < input.getNumSamples(); start += block)
                    {
                        juce::AudioBuffer<float> in (channels, block), bandBlock (channels, block);
                        for (int ch = 0; ch < channels; ++ch)
                            in.copyFrom (ch, 0, input, ch, start, block);
                        // The second argument receives the band. The processed output left in `in`
                        // is not used.
                        plain.process (in, &bandBlock);
                        for (int ch = 0; ch < channels; ++ch)
                            expected.copyFrom (ch, start, bandBlock, ch, 0, block);
                    }
                    for (int ch = 0; ch < channels; ++ch)
                        for (int i = 0; i < input.getNumSamples(); ++i)
                            ASSERT_EQ (band.getSample (ch, i), expected.getSample (ch, i))
                                << oversamplingFactors[(size_t) index] << "X, mode " << mode << ", " << channels
                                << " ch, drive " << s.drive << ", sample " << i;
                }
}

TEST (Monitoring, ListenModeChangesCrossfadeOneAtATimeAndOutReturnsUntouched)
{
    // OUT, then DELTA asked for at t0 and BAND a little later, during that crossfade: BAND starts
    // when it ends. OUT again at t1. Judged against engines that play one mode throughout.
    constexpr int block = 240, t0 = 4800, t1 = 14400, length = 24000;
    for (int index : { 0, 3 })
    {
        auto p = defaultSnapshot();
        p.oversamplingIndex = index;
        p.drive = 8.0f;
        const auto input = programme (2, length);
        // DELTA is asked for only in the single block starting at t0 (4800 to 5039). BAND is asked
        // for from 5040, while DELTA's 960-sample fade still runs until 5759.
        const Schedule schedule = [] (int start)
        {
            if (start < t0 || start >= t1)
                return listen (ListenMode::out);
            return listen (start < t0 + block ? ListenMode::delta : ListenMode::band);
        };
        SaturationEngine engine;
        const auto heard = render (p, input, block, schedule, &engine);
        // The last fade, from t1 to 15360, has finished well before the buffer ends at 24000.
        EXPECT_FALSE (engine.isMonitorChanging());
        const auto out = render (p, input, block, always (listen (ListenMode::out)));
        const auto delta = render (p, input, block, always (listen (ListenMode::delta)));
        const auto band = render (p, input, block, always (listen (ListenMode::band)));

        // The band's down-sampler starts clean when BAND starts: its delay lines fill first.
        const int fill = index == 0 ? 0 : 4 * latencyOf (p) + 1;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < length; ++i)
            {
                const float o = out.getSample (ch, i), d = delta.getSample (ch, i), b = band.getSample (ch, i);
                const float y = heard.getSample (ch, i);
                // The new mode's share across a fade. At i = from it is 1/960; at i = from + 959
                // it is exactly 1, so the last sample of a fade is already the new mode alone.
                auto weight = [i] (int from) { return (float) (i - from + 1) / (float) fadeLength; };
                float expected = o, tolerance = 1e-6f;
                bool judged = true;
                // Before t0 and after the return fade to OUT, the output must equal the OUT-only
                // engine exactly.
                if (i < t0 || i >= t1 + fadeLength)
                    tolerance = 0.0f; // OUT exactly
                else if (i < t0 + fadeLength)
                    expected = o * (1.0f - weight (t0)) + d * weight (t0);
                else if (i < t0 + 2 * fadeLength)
                {
                    // BAND's fade begins only when DELTA's ends, at t0 + 960, although BAND was
                    // requested at 5040.
                    expected = d * (1.0f - weight (t0 + fadeLength)) + b * weight (t0 + fadeLength);
                    // Only in this fade are samples skipped: the first fill samples after BAND
                    // begins, while the down-sampler's delay lines fill.
                    judged = i >= t0 + fadeLength + fill;
                }
                else if (i < t1)
                    expected = b; // from a restarted down-sampler: the same within rounding
                else
                    expected = b * (1.0f - weight (t1)) + o * weight (t1);
                if (judged)
                {
                    ASSERT_NEAR (y, expected, tolerance) << index << " " << i;
                }
            }
    }
}

TEST (Monitoring, ComparePlaysTheInputAtTheProcessedOutputsLoudness)
{
    // Five seconds measured, then compare: the compared signal over three seconds after the
    // crossfade against the processed output over the same three seconds.
    const int length = 10 * (int) rate, from = (int) (5.5 * rate), window = 3 * (int) rate;
    const auto p = crushAtDriveTen (2);
    struct Case
    {
        const char* name;
        juce::AudioBuffer<float> input;
        float smallestMatchDb; // white noise has little in the band: the match stays near 0 dB
    };
    const Case cases[] = { { "bass line", testsignals::bassLine (2, length, rate), 1.0f },
                           { "noise", testsignals::noise (2, length, 8), 0.0f } };
    for (const auto& c : cases)
    {
        SaturationEngine engine;
        const auto compared = render (
            p, c.input, 512,
            [] (int start) {
                // Compare switches on at a block boundary, since 240000 is a multiple of 512 only
                // approximately; the engine sees it from the first block starting at or after 5 s.
                return MonitorSettings{ ListenMode::out, start >= 5 * 48000 };
            },
            &engine);
        // Value-initialised settings, so compare is off; this is the processed output to match.
        const auto processed = render (p, c.input, 512, always ({}));
        const double error =
            plainloudness::loudness (compared, from, window) - plainloudness::loudness (processed, from, window);
        std::printf ("compare match on %s: %+.3f LU off (match %+.2f dB)\n", c.name, error,
                     (double) engine.getCompareMatchDb());
        // The printed line reports the error and the match for each signal. The test requires the
        // compared signal within half an LU of the processed one.
        EXPECT_LT (std::abs (error), 0.5) << c.name;
        // Without this check, a match near 0 dB could pass the loudness test without the match
        // doing anything.
        EXPECT_GE (std::abs (engine.getCompareMatchDb()), c.smallestMatchDb) << c.name << ": a match worth testing";
    }
}

TEST (Monitoring, CompareMatchStaysWithinEighteenDbAndHoldsWhileComparing)
{
    // Output gain far beyond the limit either way; then, while comparing, back to 0 dB: held.
    const int length = 6 * (int) rate, compareFrom = 4 * (int) rate;
    const auto input = testsignals::bassLine (2, length, rate);
    for (float outputDb : { 30.0f, -30.0f })
    {
        auto p = crushAtDriveTen (1);
        // Example: +30 dB is a gain of about 31.6, well beyond the ±18 dB the match may reach.
        p.outputGain = juce::Decibels::decibelsToGain (outputDb);
        SaturationEngine engine;
        engine.setParameters (p);
        engine.prepare (rate, 480, 2);
        for (int start = 0; start < length; start += 480)
        {
            juce::AudioBuffer<float> b (2, 480);
            for (int ch = 0; ch < 2; ++ch)
                b.copyFrom (ch, 0, input, ch, start, 480);
            // 192000 is exactly block 400 of 480, so this branch runs once. It runs before that
            // block is processed, so it reads the match from four seconds with compare off.
            if (start == compareFrom)
            {
                // copysign gives +18 for the loud case and −18 for the quiet one: the match is
                // clamped at the limit, with its sign following outputDb.
                EXPECT_EQ (engine.getCompareMatchDb(), std::copysign (18.0f, outputDb)) << outputDb;
                p.outputGain = 1.0f;
            }
            engine.setParameters (p);
            engine.setMonitoring ({ ListenMode::out, start >= compareFrom });
            engine.process (b);
        }
        // Two seconds of comparing at 0 dB output gain have not moved the match.
        EXPECT_EQ (engine.getCompareMatchDb(), std::copysign (18.0f, outputDb)) << outputDb;
    }
}

TEST (Monitoring, SilenceDoesNotMoveTheMatch)
{
    const int length = 10 * (int) rate, signalEnd = 4 * (int) rate;
    auto input = testsignals::bassLine (2, length, rate);
    for (int ch = 0; ch < 2; ++ch)
        input.clear (ch, signalEnd, length - signalEnd);
    auto silence = input;
    silence.clear();

    const auto p = crushAtDriveTen (2);
    SaturationEngine engine;
    engine.setParameters (p);
    engine.prepare (rate, 480, 2);
    float matchSoonAfterTheEnd = 0.0f;
    for (int start = 0; start < length; start += 480)
    {
        juce::AudioBuffer<float> b (2, 480);
        for (int ch = 0; ch < 2; ++ch)
            b.copyFrom (ch, 0, input, ch, start, 480);
        // No monitoring is set, so the engine runs with whatever monitoring it starts with.
        engine.process (b);
        // Catches the block ending at 201600, 0.2 s after the signal stops at 192000.
        if (start + 480 == signalEnd + (int) (0.2 * rate)) // the tails have gone by
            matchSoonAfterTheEnd = engine.getCompareMatchDb();
    }
    // The bass line through crush at drive 10 must have produced a match worth holding.
    EXPECT_GT (std::abs (matchSoonAfterTheEnd), 1.0f);
    // Six more seconds of silence must leave the match unchanged to the bit.
    EXPECT_EQ (engine.getCompareMatchDb(), matchSoonAfterTheEnd);

    SaturationEngine quiet;
    render (p, silence, 480, always ({}), &quiet);
    // Silence from the first sample gives no level to match, and the match stays at exactly 0 dB.
    EXPECT_EQ (quiet.getCompareMatchDb(), 0.0f);
}

TEST (Monitoring, EnteringAndLeavingCompareMakesNoClick)
{
    // The step rule of the motion tests: the largest sample-to-sample step within 150 ms of a
    // change against the steady signals' own, before and after (a whole period of the bass line).
    const int length = 10 * (int) rate, enterAt = 4 * (int) rate, leaveAt = 7 * (int) rate;
    // At 48 kHz: period 72000, settle 24000, changeWindow 7200 samples.
    const int period = (int) (1.5 * rate), settle = (int) (0.5 * rate), changeWindow = (int) (0.15 * rate);
    const auto input = testsignals::bassLine (2, length, rate);
    for (int index : { 0, 2 })
    {
        const auto heard =
            render (crushAtDriveTen (index), input, 512,
                    [] (int start) {
                        // Compare is on for blocks starting in [4 s, 7 s), written with the
                        // literal rate.
                        return MonitorSettings{ ListenMode::out, start >= 4 * 48000 && start < 7 * 48000 };
                    });
        const float processedStep =
            std::max (largestStep (heard, enterAt - period, period), largestStep (heard, leaveAt + settle, period));
        // Compared steps are taken from half a second after entering; that period ends at 288000,
        // before leaving.
        const float comparedStep = largestStep (heard, enterAt + settle, period);
        for (auto [name, at] : { std::pair{ "entering", enterAt }, std::pair{ "leaving", leaveAt } })
        {
            const float steady = std::max (processedStep, comparedStep);
            // Within 150 ms of either change, no step may exceed the larger steady step by more
            // than 5%.
            EXPECT_LE (largestStep (heard, at, changeWindow), 1.05f * steady)
                << index << ", " << name << ": " << largestStep (heard, at, changeWindow) / steady << "x";
        }
    }
}

TEST (Monitoring, NoAllocationOrLockInAnyMonitoringChange)
{
    if (! qrvtest::realtimeChecksAvailable())
        GTEST_SKIP() << "allocation interception is unavailable in sanitizer builds";
    for (int index : { 0, 3 })
    {
        auto p = defaultSnapshot();
        p.oversamplingIndex = index;
        SaturationEngine engine;
        engine.setParameters (p);
        engine.prepare (rate, 256, 2);
        auto input = programme (2, 256);
        // Every transition between these four settings happens inside the scope below: band to
        // delta, delta to compare, compare back to out.
        const MonitorSettings sequence[] = {
            listen (ListenMode::band), listen (ListenMode::delta), { ListenMode::out, true }, listen (ListenMode::out)
        };
        // The scope opens after prepare, so only the allocations and locks of processing and
        // monitoring changes are counted.
        qrvtest::RealtimeScope scope;
        for (const auto& m : sequence)
            for (int block = 0; block < 8; ++block)
            {
                engine.setMonitoring (m);
                // The input is processed in place, so each block feeds the previous block's output
                // back in.
                engine.process (input);
            }
        scope.end();
        EXPECT_EQ (scope.violations().total(), 0) << index;
    }
}
