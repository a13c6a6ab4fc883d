/*
 * Tests AnalysisFeed, which takes host blocks through pushBlock and measureLevels and feeds a
 * spectrum analyser, a waveform ring of min/max points and per-channel level meters. Each test
 * pushes a signal with pushSignal, calls spectrum.update(), and reads results, bands and their
 * smoothed copies. update() consumes the one waiting block, so isBlockReady() is false afterwards.
 * Most signals are sines centred exactly on an FFT bin, so their magnitudes are known and have no
 * leakage into neighbouring bins. The rate-dependent values checked in the first test are the
 * constants the later tests expect.
 */
#include "dsp/AnalysisFeed.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
constexpr double pi = juce::MathConstants<double>::pi;
using R = SpectrumAnalyser::ResultIndex;
// 23.4375 Hz per bin.
constexpr double binWidth = 48000.0 / 2048.0; // the analyser's 2048-point FFT at 48 kHz

/** Sample i of a unit sine centred on FFT bin `bin` at 48 kHz. */
double binSine (double bin, int i) { return std::sin (2 * pi * bin * binWidth * i / 48000.0); }

// Pushes `samples` of f(i) through the feed in host blocks of `block`.
template <typename Fn>
void pushSignal (AnalysisFeed& feed, int channels, int samples, int block, Fn&& f)
{
    // The buffer is sized for a full block, and only n samples are refilled and passed on for the
    // last, shorter block.
    juce::AudioBuffer<float> buffer (channels, block);
    for (int start = 0; start < samples; start += block)
    {
        const int n = std::min (block, samples - start);
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < n; ++i)
                buffer.setSample (ch, i, f (ch, start + i));
        feed.pushBlock (buffer, n);
    }
}
} // namespace

TEST (AnalysisFeed, PrepareSetsRateDependentValues)
{
    AnalysisFeed feed;
    // Values before prepare(); prepare() then gives one point per rate / 150 samples: 44100 / 150
    // = 294 and 48000 / 150 = 320.
    EXPECT_EQ (feed.waveform.samplesPerPoint, 256);
    EXPECT_FLOAT_EQ (feed.spectrum.getSmoothing(), 0.3f);
    feed.prepare (44100.0, 64);
    EXPECT_EQ (feed.waveform.samplesPerPoint, 294);
    EXPECT_NEAR (feed.spectrum.getSmoothing(), 0.3407594f, 1e-6f);
    feed.prepare (48000.0, 64);
    EXPECT_EQ (feed.waveform.samplesPerPoint, 320);
    feed.prepare (100.0, 64);
    // At 100 Hz, 100 / 150 is below one sample, and the value is held at 1.
    EXPECT_EQ (feed.waveform.samplesPerPoint, 1);
    // The mono mix buffer is sized to the largest block passed to prepare().
    EXPECT_EQ (feed.monoScratch.getNumSamples(), 64);
}

TEST (AnalysisFeed, BinCentredSineGivesKnownLevelsAndNoHarmonics)
{
    // Bin 43 at 48 kHz: a full-scale sine there gives magnitude 1024 with the normalised Hann window,
    // i.e. -6.02 dB on the fundamental scale and 0 dB on the band scale.
    AnalysisFeed feed;
    // Four 512-sample blocks fill exactly one 2048-point frame.
    feed.prepare (48000.0, 512);
    pushSignal (feed, 1, 2048, 512, [] (int, int i) { return (float) binSine (43, i); });
    ASSERT_TRUE (feed.spectrum.isBlockReady());
    feed.spectrum.update();
    EXPECT_FALSE (feed.spectrum.isBlockReady());

    const auto& r = feed.spectrum.results;
    EXPECT_DOUBLE_EQ (r[R::fundamentalHz], 43 * binWidth);
    // Levels map dB onto 0..1 as (80 + dB) / 80: half amplitude is -6.02 dB, giving about 0.9247.
    EXPECT_NEAR (r[R::fundamentalLevel], (80.0 + 20.0 * std::log10 (0.5)) / 80.0, 1e-3);
    for (int h = R::harmonic2; h <= R::harmonic5; ++h)
        EXPECT_LT (r[h], 1e-3f) << h;
    EXPECT_LT (r[R::harmonicContent], 1e-3f);

    // The band holding bin 43 reads 0 dB on the -120..0 dB scale.
    float loudest = 0.0f;
    for (float b : feed.spectrum.bands)
        loudest = std::max (loudest, b);
    EXPECT_NEAR (loudest, 1.0f, 1e-3f);

    // Smoothing: frequency copied, the rest moves by the smoothing factor.
    EXPECT_EQ (feed.spectrum.smoothedResults[R::fundamentalHz], r[R::fundamentalHz]);
    // The smoothed copy starts at zero, so after one update it equals the result times the
    // smoothing factor.
    EXPECT_NEAR (feed.spectrum.smoothedResults[R::fundamentalLevel], r[R::fundamentalLevel] * 0.3407594f, 1e-5f);
}

TEST (AnalysisFeed, HarmonicsAreRelativeToTheFundamental)
{
    AnalysisFeed feed;
    feed.prepare (48000.0, 2048);
    pushSignal (feed, 1, 2048, 2048,
                [] (int, int i)
                { return (float) (0.5 * binSine (10, i) + 0.125 * binSine (20, i) + 0.05 * binSine (30, i)); });
    feed.spectrum.update();
    const auto& r = feed.spectrum.results;
    EXPECT_DOUBLE_EQ (r[R::fundamentalHz], 10 * binWidth);
    // The harmonic amplitudes divided by the fundamental's: 0.125 / 0.5 = 0.25 and 0.05 / 0.5 =
    // 0.1.
    EXPECT_NEAR (r[R::harmonic2], 0.25f, 2e-3f);
    EXPECT_NEAR (r[R::harmonic3], 0.1f, 2e-3f);
    EXPECT_LT (r[R::harmonic4], 2e-3f);
    // With s = 0.0625 + 0.01 = 0.0725 as the summed squares of the relative harmonics, the
    // expected content is sqrt(0.0725 / 1.0725), about 0.26.
    const double s = 0.25 * 0.25 + 0.1 * 0.1;
    EXPECT_NEAR (r[R::harmonicContent], std::sqrt (s / (1.0 + s)), 2e-3);
}

TEST (AnalysisFeed, SilenceReadsAsFloorValues)
{
    AnalysisFeed feed;
    feed.prepare (48000.0, 1024);
    pushSignal (feed, 2, 2048, 1024, [] (int, int) { return 0.0f; });
    feed.spectrum.update();
    const auto& r = feed.spectrum.results;
    EXPECT_DOUBLE_EQ (r[R::fundamentalHz], binWidth); // lo = round(30 / 23.4375) = 1
    // Every result index ordered before fundamentalHz must read its floor of zero.
    for (int i = 0; i < R::fundamentalHz; ++i)
        EXPECT_EQ (r[i], 0.0f) << i;
    for (float b : feed.spectrum.bands)
        EXPECT_EQ (b, 0.0f);
}

TEST (AnalysisFeed, SecondFullBlockBeforeAnalysisIsDropped)
{
    AnalysisFeed feed;
    feed.prepare (48000.0, 512);
    // First block at bin 20, second at bin 40: the second must be dropped.
    pushSignal (feed, 1, 4096, 512, [] (int, int i) { return (float) binSine (i < 2048 ? 20 : 40, i); });
    feed.spectrum.update();
    EXPECT_DOUBLE_EQ (feed.spectrum.results[R::fundamentalHz], 20 * binWidth);
    EXPECT_FALSE (feed.spectrum.isBlockReady());
}

TEST (AnalysisFeed, BandsRiseFastAndFallSlowly)
{
    AnalysisFeed feed;
    feed.prepare (48000.0, 2048);
    // 1000 Hz lies between bins (about 42.67), so the test only looks for the loudest band rather
    // than a known one.
    pushSignal (feed, 1, 2048, 2048, [] (int, int i) { return (float) std::sin (2 * pi * 1000.0 * i / 48000.0); });
    feed.spectrum.update();
    int band = 0;
    for (int i = 0; i < 128; ++i)
        if (feed.spectrum.bands[i] > feed.spectrum.bands[band])
            band = i;
    const float level = feed.spectrum.bands[band];
    // A band rising from zero moves 0.6 of the way to its new level in one update.
    EXPECT_NEAR (feed.spectrum.smoothedBands[band], 0.6f * level, 1e-5f);

    pushSignal (feed, 1, 2048, 2048, [] (int, int) { return 0.0f; });
    feed.spectrum.update();
    const float risen = 0.6f * level;
    // After silence the band is zero, so the smoothed value falls by the smoothing factor of its
    // previous value.
    EXPECT_NEAR (feed.spectrum.smoothedBands[band], risen - risen * 0.3407594f, 1e-5f);
}

TEST (AnalysisFeed, MonoMixOfStereoAndLevelsPerChannel)
{
    AnalysisFeed feed;
    feed.prepare (44100.0, 64);
    juce::AudioBuffer<float> buffer (2, 64);
    for (int i = 0; i < 64; ++i)
    {
        buffer.setSample (0, i, 0.5f);
        buffer.setSample (1, i, -0.5f);
    }
    // Levels are peak absolute values per channel; the negative right channel still reads 0.5.
    feed.measureLevels (buffer, true);
    EXPECT_EQ (feed.inputLevelLeft.load(), 0.5f);
    EXPECT_EQ (feed.inputLevelRight.load(), 0.5f);
    feed.pushBlock (buffer, 64);
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ (feed.monoScratch.getSample (0, i), 0.0f); // L + R cancel

    juce::AudioBuffer<float> mono (1, 64);
    mono.clear();
    mono.setSample (0, 10, -0.25f);
    // A one-channel buffer sets both the left and the right meter.
    feed.measureLevels (mono, false);
    EXPECT_EQ (feed.outputLevelLeft.load(), 0.25f);
    EXPECT_EQ (feed.outputLevelRight.load(), 0.25f);

    juce::AudioBuffer<float> none (0, 64);
    // A buffer with no channels drops the meters to zero.
    feed.measureLevels (none, false);
    EXPECT_EQ (feed.outputLevelLeft.load(), 0.0f);
}

TEST (AnalysisFeed, WaveformPointsSpanZeroAndWrap)
{
    AnalysisFeed feed;
    feed.prepare (44100.0, 64);
    auto& w = feed.waveform;

    // A constant positive input: every point is [0, c]. 64-sample blocks finish a point every 4 to 5 blocks.
    pushSignal (feed, 1, 294 * 3, 64, [] (int, int) { return 0.4f; });
    EXPECT_EQ (w.writeIndex, 3);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ (w.minValues[i], 0.0f);
        EXPECT_EQ (w.maxValues[i], 0.4f);
    }

    // Distinct points, enough to wrap: newest at writeIndex - 1, oldest at writeIndex.
    feed.prepare (44100.0, 294);
    // Block k holds the constant -k / 1000, so point 604 is the newest at -0.604 and point 5, the
    // oldest still held, is -0.005.
    pushSignal (feed, 1, 294 * 605, 294, [] (int, int i) { return -(float) (i / 294) / 1000.0f; });
    EXPECT_EQ (w.writeIndex, 5);
    EXPECT_FLOAT_EQ (w.minValues[(w.writeIndex + 599) % 600], -0.604f); // newest
    EXPECT_FLOAT_EQ (w.minValues[w.writeIndex], -0.005f);               // oldest
    EXPECT_EQ (w.maxValues[w.writeIndex], 0.0f);
}

TEST (AnalysisFeed, OverlongBlockIsTakenInPieces)
{
    AnalysisFeed feed;
    feed.prepare (48000.0, 100);
    // Blocks of 1000 samples exceed the 100 given to prepare(); 2048 samples still fill one frame
    // and 2048 / 320 = 6 points.
    pushSignal (feed, 2, 2048, 1000, [] (int, int) { return 0.5f; });
    EXPECT_TRUE (feed.spectrum.isBlockReady());
    EXPECT_EQ (feed.waveform.writeIndex, 2048 / 320);
}
