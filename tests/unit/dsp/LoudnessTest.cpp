// The K-weighting and the short-term loudness meter that compare's level match is built on.
#include "dsp/KWeighting.h"
#include "dsp/ShortTermLoudness.h"

#include "support/PlainLoudness.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

namespace
{
// Used as a double so the normalised frequencies w = 2πf/rate below are computed in double.
constexpr double pi = juce::MathConstants<double>::pi;

// Evaluates one biquad's transfer function on the unit circle, substituting z^-1 = e^{-jw} with w
// in radians per sample. The denominator's leading term is taken as 1, and a1, a2 are added with
// the sign they are stored with.
std::complex<double> response (double b0, double b1, double b2, double a1, double a2, double w)
{
    const auto z1 = std::polar (1.0, -w), z2 = std::polar (1.0, -2.0 * w);
    return (b0 + b1 * z1 + b2 * z2) / (1.0 + a1 * z1 + a2 * z2);
}

// Gain of the shelf followed by the high-pass, in dB. Multiplying the two complex responses
// cascades the stages, and 20·log10 of the magnitude converts the result. Example: f = 1000 at
// rate 48000 gives w = 2π/48 ≈ 0.131 rad per sample.
double kWeightingDb (const StereoBiquad& shelf, const StereoBiquad& highPass, double f, double rate)
{
    const double w = 2.0 * pi * f / rate;
    auto of = [w] (const StereoBiquad& c) { return response (c.b0, c.b1, c.b2, c.a1, c.a2, w); };
    return 20.0 * std::log10 (std::abs (of (shelf) * of (highPass)));
}

// The same cascade built from the reference tables, which hold 48 kHz coefficients in the order
// b0, b1, b2, a1, a2. It is the target curve for filters designed at other rates.
double publishedKWeightingDb (double f)
{
    using namespace plainloudness;
    const double w = 2.0 * pi * f / 48000.0;
    auto of = [w] (const double (&c)[5]) { return response (c[0], c[1], c[2], c[3], c[4], w); };
    return 20.0 * std::log10 (std::abs (of (shelf48k) * of (highPass48k)));
}

/** The meter's short-term loudness of `processed` and `input` after the whole of both. */
std::pair<float, float> measure (const juce::AudioBuffer<float>& processed, const juce::AudioBuffer<float>& input,
                                 int blockSize,
                                 ShortTermLoudness::Arithmetic arithmetic = ShortTermLoudness::Arithmetic::fastest)
{
    // A fresh meter for each call, so no earlier signal is in its window.
    ShortTermLoudness meter;
    meter.prepare (48000.0, arithmetic);
    for (int start = 0; start < processed.getNumSamples(); start += blockSize)
    {
        // The last chunk is shorter when the length is not a multiple of blockSize. Example:
        // 384000 samples in blocks of 7000 leave 6000 at the end.
        const int n = std::min (blockSize, processed.getNumSamples() - start);
        // For a mono buffer getNumChannels() - 1 is 0, so both pointers name channel 0, while the
        // meter is told the real channel count.
        const float* p[2] = { processed.getReadPointer (0, start),
                              processed.getReadPointer (processed.getNumChannels() - 1, start) };
        const float* i[2] = { input.getReadPointer (0, start),
                              input.getReadPointer (input.getNumChannels() - 1, start) };
        meter.process (p, i, processed.getNumChannels(), n);
    }
    // Index 0 is the first pointer set passed to process (processed) and index 1 the second
    // (input).
    return { meter.getLoudness (0), meter.getLoudness (1) };
}
} // namespace

TEST (KWeighting, CoefficientsAt48kHzAreTheStandardsTables)
{
    StereoBiquad shelf, highPass;
    makeKWeightingShelf (shelf, 48000.0);
    makeKWeightingHighPass (highPass, 48000.0);
    // The designed coefficients are floats, compared against double tables. The tolerance grows
    // with the coefficient only where its magnitude exceeds 1; below that it stays absolute.
    const float actual[2][5] = { { shelf.b0, shelf.b1, shelf.b2, shelf.a1, shelf.a2 },
                                 { highPass.b0, highPass.b1, highPass.b2, highPass.a1, highPass.a2 } };
    const double* expected[2] = { plainloudness::shelf48k, plainloudness::highPass48k };
    for (int stage = 0; stage < 2; ++stage)
        for (int k = 0; k < 5; ++k)
            EXPECT_NEAR (actual[stage][k], expected[stage][k], 4e-7 * std::max (1.0, std::abs (expected[stage][k])))
                << "stage " << stage << ", coefficient " << k;
}

TEST (KWeighting, ResponseAtOtherRatesFollowsThe48kHzFilter)
{
    // At other rates the coefficients differ from the tables, so the test compares gain in dB
    // against the 48 kHz cascade at frequencies across the band, within 0.05 dB.
    for (double rate : { 44100.0, 88200.0, 96000.0, 192000.0 })
    {
        StereoBiquad shelf, highPass;
        makeKWeightingShelf (shelf, rate);
        makeKWeightingHighPass (highPass, rate);
        for (double f : { 20.0, 38.0, 100.0, 500.0, 1000.0, 1680.0, 4000.0, 10000.0 })
            EXPECT_NEAR (kWeightingDb (shelf, highPass, f, rate), publishedKWeightingDb (f), 0.05)
                << rate << " Hz rate, " << f << " Hz";
    }
}

TEST (ShortTermLoudness, FullScaleSineInOneChannelIsMinusThreeLufs)
{
    // The standard's calibration: a 0 dBFS 1 kHz sine in one channel of two reads -3.01 LUFS.
    juce::AudioBuffer<float> sine (2, 4 * 48000);
    sine.clear();
    // Only channel 0 is written; channel 1 stays cleared. The same buffer goes in as both
    // processed and input, so the two readings must match exactly.
    for (int i = 0; i < sine.getNumSamples(); ++i)
        sine.setSample (0, i, (float) std::sin (2.0 * pi * 1000.0 * i / 48000.0));
    // Four seconds fills the three-second window.
    const auto [processed, input] = measure (sine, sine, 512);
    EXPECT_NEAR (processed, -3.01, 0.02);
    EXPECT_EQ (processed, input);
}

TEST (ShortTermLoudness, EqualsThePlainComputationOverTheLastThreeSeconds)
{
    // Eight seconds, the loudness changing within them: the meter reads only the last three.
    // Both ways of computing the filters, and block sizes that do and do not split the meter's
    // own 100 ms blocks (and its four-frame steps).
    const int length = 8 * 48000;
    using Arithmetic = ShortTermLoudness::Arithmetic;
    for (auto arithmetic : { Arithmetic::fastest, Arithmetic::portable })
        for (int channels : { 1, 2 })
            for (int blockSize : { 64, 4800, 7000, 7001 })
            {
                auto bass = testsignals::bassLine (channels, length, 48000.0);
                auto noise = testsignals::noise (channels, length, 11);
                for (int ch = 0; ch < channels; ++ch)
                    for (int i = 0; i < length; ++i)
                    {
                        // The bass is at 0.1 for the first half and at full level for the second.
                        // The noise ramps linearly from 0 toward full scale. A meter that averaged
                        // more than the last three seconds would read low for both signals; the
                        // window starts at sample 240000, where the noise gain is already 5/8.
                        bass.setSample (ch, i, bass.getSample (ch, i) * (i < length / 2 ? 0.1f : 1.0f));
                        noise.setSample (ch, i, noise.getSample (ch, i) * (float) i / (float) length);
                    }
                const auto [bassLufs, noiseLufs] = measure (bass, noise, blockSize, arithmetic);
                const auto where = juce::String (channels) + " ch, blocks of " + juce::String (blockSize)
                                   + (arithmetic == Arithmetic::fastest ? ", fastest" : ", portable");
                // The reference covers exactly the final 144000 samples, starting at length −
                // 3·48000.
                EXPECT_NEAR (bassLufs, plainloudness::loudness (bass, length - 3 * 48000, 3 * 48000), 0.01) << where;
                EXPECT_NEAR (noiseLufs, plainloudness::loudness (noise, length - 3 * 48000, 3 * 48000), 0.01) << where;
            }
}

TEST (ShortTermLoudness, BeforeThreeSecondsAveragesTheBlocksSoFar)
{
    // With less than a full window, the reading must equal the plain loudness of the one second
    // actually heard.
    auto noise = testsignals::noise (2, 48000, 4); // one second: ten blocks
    const auto [lufs, same] = measure (noise, noise, 480);
    EXPECT_NEAR (lufs, plainloudness::loudness (noise, 0, 48000), 0.01);

    // A meter that has only been prepared has seen no signal and must read below −150 LUFS.
    ShortTermLoudness fresh;
    fresh.prepare (48000.0);
    EXPECT_LT (fresh.getLoudness (0), -150.0f);
}
