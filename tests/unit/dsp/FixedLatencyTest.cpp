/*
 * Tests SaturationEngine's fixed-latency setting. When it is on, every oversampling choice, and
 * bypass too, reports and applies the latency of the 8X choice. It is off by default, and then
 * each choice reports its own latency. An impulse through the engine shows the delay actually
 * applied, found with peakIndex. A 100 Hz sine shows that the output stays on the delayed input
 * while the oversampling choice changes. After setFixedLatency the reported latency changes only
 * once the next block has been processed.
 */
#include "plugin/ParameterSnapshot.h"
#include "dsp/SaturationEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace
{
constexpr double rates[] = { 44100.0, 48000.0, 96000.0, 192000.0 };
// Also passed to initProcessing, so the reference oversampler is set up for the same block size as
// the engines.
constexpr int blockSize = 256;

SaturationParameters settings (int oversamplingIndex, float mix, bool bypass = false)
{
    auto p = defaultSnapshot();
    p.oversamplingIndex = oversamplingIndex;
    // Mix 0 sends each path's input through its oversampler round trip without saturation.
    p.mix = mix;
    p.bypass = bypass;
    return p;
}

// The latency of the 8X choice, from a bare oversampler of the kind the paths use.
int eightTimesLatency()
{
    // One channel, factor 3 (2^3 = 8X), half-band equiripple FIR, maximum quality, integer
    // latency; the latency is therefore a whole number of samples and the int cast loses nothing.
    juce::dsp::Oversampling<float> reference (1, 3, juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple, true,
                                              true);
    reference.initProcessing (blockSize);
    return (int) reference.getLatencyInSamples();
}

void processInBlocks (SaturationEngine& engine, juce::AudioBuffer<float>& buffer, int start, int end)
{
    // The last view is shorter when end - start is not a multiple of blockSize.
    for (int i = start; i < end; i += blockSize)
    {
        juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), i,
                                       std::min (blockSize, end - i));
        engine.process (view);
    }
}

int peakIndex (const juce::AudioBuffer<float>& b)
{
    int at = 0;
    // Only channel 0 is searched; on equal magnitudes the earliest index is kept.
    for (int i = 1; i < b.getNumSamples(); ++i)
        if (std::abs (b.getSample (0, i)) > std::abs (b.getSample (0, at)))
            at = i;
    return at;
}

juce::AudioBuffer<float> sine (int samples, double freq, double rate, float amp)
{
    juce::AudioBuffer<float> b (1, samples);
    for (int i = 0; i < samples; ++i)
        b.setSample (0, i, amp * (float) std::sin (juce::MathConstants<double>::twoPi * freq * i / rate));
    return b;
}
} // namespace

TEST (FixedLatency, EveryChoiceAndBypassAtEveryRateDelayByTheLargestLatency)
{
    const int largest = eightTimesLatency();
    // A non-zero latency means the 1X choice, which has no latency of its own, can only pass if
    // the fixed delay is applied.
    ASSERT_GT (largest, 0);
    for (double rate : rates)
        for (int index = 0; index < 4; ++index)
            for (bool bypass : { false, true })
            {
                SCOPED_TRACE (testing::Message() << rate << " Hz, choice " << index << (bypass ? ", bypassed" : ""));
                SaturationEngine engine;
                engine.setFixedLatency (true);
                engine.setParameters (settings (index, 0.0f, bypass));
                engine.prepare (rate, blockSize, 1);
                EXPECT_TRUE (engine.isLatencyFixed());
                EXPECT_EQ (engine.getLatencySamples(), largest);

                juce::AudioBuffer<float> buffer (1, 4 * blockSize);
                buffer.clear();
                // An impulse at sample 10; the expected peak is at 10 + largest, within the 1024
                // samples.
                buffer.setSample (0, 10, 1.0f);
                processInBlocks (engine, buffer, 0, buffer.getNumSamples());
                // The impulse must come out exactly at 10 + largest for every choice.
                EXPECT_EQ (peakIndex (buffer), 10 + largest);
                // At 1X, mix 0 and bypassed the output is the input itself, delayed.
                if (index == 0 || bypass)
                {
                    // At 1X or when bypassed, every sample must match the delayed impulse exactly.
                    for (int i = 0; i < buffer.getNumSamples(); ++i)
                        ASSERT_EQ (buffer.getSample (0, i), i == 10 + largest ? 1.0f : 0.0f) << i;
                }
            }
}

TEST (FixedLatency, FollowingIsTheDefaultAndReportsEachChoicesOwnLatency)
{
    const int largest = eightTimesLatency();
    for (int index = 0; index < 4; ++index)
    {
        SaturationEngine engine;
        engine.setParameters (settings (index, 0.0f));
        engine.prepare (48000.0, blockSize, 1);
        EXPECT_FALSE (engine.isLatencyFixed());
        // 1X uses no oversampler, so it reports zero latency.
        if (index == 0)
            EXPECT_EQ (engine.getLatencySamples(), 0);
        else if (index == 3)
            EXPECT_EQ (engine.getLatencySamples(), largest);
        else
            EXPECT_LT (engine.getLatencySamples(), largest);
    }
}

// Mix 0: every path plays the input through its oversampler round trip, delayed by the fixed
// latency; across oversampling changes the output stays on the delayed input (followed, the new
// path would come in 4 to 16 samples early or late: at 100 Hz an error of up to a fifth of the
// amplitude).
TEST (FixedLatency, OversamplingChangesStayAlignedWithTheDelayedInput)
{
    const double rate = 48000.0;
    const int largest = eightTimesLatency();
    // 6144 samples per choice.
    const int segment = 24 * blockSize; // longer than warm-up and crossfade
    // The order goes up, down to 1X and back, so both increases and decreases of the path's own
    // latency are covered.
    const int choices[] = { 2, 3, 1, 0, 2 };
    const auto input = sine (segment * 5, 100.0, rate, 0.3f);
    auto output = input;

    SaturationEngine engine;
    engine.setFixedLatency (true);
    engine.setParameters (settings (choices[0], 0.0f));
    engine.prepare (rate, blockSize, 1);
    for (int s = 0; s < 5; ++s)
    {
        engine.setParameters (settings (choices[s], 0.0f));
        processInBlocks (engine, output, s * segment, (s + 1) * segment);
        EXPECT_EQ (engine.getLatencySamples(), largest);
    }

    float worst = 0.0f;
    // The first largest + 64 samples are skipped: before largest there is no delayed input to
    // compare with, and 64 more samples give some margin.
    for (int i = largest + 64; i < output.getNumSamples(); ++i)
        worst = std::max (worst, std::abs (output.getSample (0, i) - input.getSample (0, i - largest)));
    // The allowed error is 0.2% of the 0.3 amplitude.
    EXPECT_LT (worst, 0.3f * 0.002f);
}

TEST (FixedLatency, TurningItOnAndOffChangesTheReportedLatencyFromTheNextBlock)
{
    SaturationEngine engine;
    engine.setParameters (settings (1, 1.0f));
    engine.prepare (48000.0, blockSize, 2);
    // The 2X choice's own latency, below the fixed one.
    const int own = engine.getLatencySamples();
    juce::AudioBuffer<float> buffer (2, blockSize);
    buffer.clear();
    engine.process (buffer);

    engine.setFixedLatency (true);
    // Turning the setting on does not change the reported latency until a block has been
    // processed.
    EXPECT_EQ (engine.getLatencySamples(), own);
    engine.process (buffer);
    EXPECT_EQ (engine.getLatencySamples(), eightTimesLatency());

    engine.setFixedLatency (false);
    engine.process (buffer);
    EXPECT_EQ (engine.getLatencySamples(), own);
}
