#include "plugin/ParameterSnapshot.h"
#include "dsp/SaturationCurve.h"
#include "dsp/SaturationEngine.h"

#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

namespace
{
constexpr double pi = juce::MathConstants<double>::pi;

SaturationParameters makeParams (int oversamplingIndex, float mix = 0.5f)
{
    auto p = defaultSnapshot();
    p.oversamplingIndex = oversamplingIndex;
    p.mix = mix;
    return p;
}

using testsignals::noise;

juce::AudioBuffer<float> sine (int channels, int samples, double freq, double rate, float amp, int offset = 0)
{
    juce::AudioBuffer<float> b (channels, samples);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < samples; ++i)
            b.setSample (ch, i, amp * (float) std::sin (2.0 * pi * freq * (i + offset) / rate));
    return b;
}

double rms (const juce::AudioBuffer<float>& b, int ch, int start, int n)
{
    double s = 0;
    for (int i = start; i < start + n; ++i)
        s += (double) b.getSample (ch, i) * b.getSample (ch, i);
    return std::sqrt (s / n);
}

// Analog 4th-order Linkwitz-Riley responses (squared 2nd-order Butterworth sections).
std::complex<double> lr4HighPass (double f, double fc)
{
    const std::complex<double> s (0.0, f / fc);
    const auto bw = s * s / (s * s + std::sqrt (2.0) * s + 1.0);
    return bw * bw;
}
std::complex<double> lr4LowPass (double f, double fc)
{
    const std::complex<double> s (0.0, f / fc);
    const auto bw = 1.0 / (s * s + std::sqrt (2.0) * s + 1.0);
    return bw * bw;
}

// Biquad response at angular frequency w (a0 = 1).
std::complex<double> response (const StereoBiquad& f, double w)
{
    const auto z1 = std::polar (1.0, -w), z2 = std::polar (1.0, -2 * w);
    return ((double) f.b0 + (double) f.b1 * z1 + (double) f.b2 * z2) / (1.0 + (double) f.a1 * z1 + (double) f.a2 * z2);
}
double gainDb (const StereoBiquad& f, double w) { return 20.0 * std::log10 (std::abs (response (f, w))); }

// The DC blocker after the curve, (1 - z^-1) / (1 - R z^-1) with R = exp(-2 pi 5 Hz / rate), at f Hz.
std::complex<double> dcBlocker (double f, double rate)
{
    const double R = std::exp (-2.0 * pi * 5.0 / rate);
    const auto z1 = std::polar (1.0, -2.0 * pi * f / rate);
    return (1.0 - z1) / (1.0 - R * z1);
}

/** Prepares `engine` at 48 kHz in stereo at drive 1 and plays a block (the first block takes its
    settings at once), then asks for drive 10: the ramp is pending. */
void startDriveRamp (SaturationEngine& engine, int oversamplingIndex, int maxBlockSize)
{
    auto p = makeParams (oversamplingIndex);
    p.drive = 1.0f;
    engine.setParameters (p);
    engine.prepare (48000.0, maxBlockSize, 2);
    juce::AudioBuffer<float> first (2, 1);
    first.clear();
    engine.process (first);
    p.drive = 10.0f;
    engine.setParameters (p);
}

void processInBlocks (SaturationEngine& engine, juce::AudioBuffer<float>& buffer, int blockSize)
{
    for (int start = 0; start < buffer.getNumSamples(); start += blockSize)
    {
        const int n = std::min (blockSize, buffer.getNumSamples() - start);
        juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, n);
        engine.process (view);
    }
}
} // namespace

TEST (SaturationEngine, MixZeroAtOneXIsBitExact)
{
    for (int channels : { 1, 2 })
    {
        SaturationEngine engine;
        engine.setParameters (makeParams (0, 0.0f));
        engine.prepare (44100.0, 128, channels);
        EXPECT_EQ (engine.getLatencySamples(), 0);

        auto input = noise (channels, 1024, 1);
        auto output = input;
        processInBlocks (engine, output, 128);
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < 1024; ++i)
                ASSERT_EQ (output.getSample (ch, i), input.getSample (ch, i));
    }
}

TEST (SaturationEngine, MixZeroAtRaisedRatesEqualsBareOversamplerRoundTrip)
{
    for (int index = 1; index <= 3; ++index)
        for (int channels : { 1, 2 })
        {
            SaturationEngine engine;
            engine.setParameters (makeParams (index, 0.0f));
            engine.prepare (48000.0, 256, channels);

            juce::dsp::Oversampling<float> reference ((size_t) channels, (size_t) index,
                                                      juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple, true,
                                                      true);
            reference.initProcessing (256);
            reference.reset();
            EXPECT_EQ (engine.getLatencySamples(), (int) reference.getLatencyInSamples()) << index;

            auto expected = noise (channels, 2048, 3);
            auto output = expected;
            processInBlocks (engine, output, 256);
            for (int start = 0; start < 2048; start += 256)
            {
                juce::dsp::AudioBlock<float> block (expected.getArrayOfWritePointers(), (size_t) channels,
                                                    (size_t) start, 256);
                reference.processSamplesUp (block);
                reference.processSamplesDown (block);
            }
            for (int ch = 0; ch < channels; ++ch)
                for (int i = 0; i < 2048; ++i)
                    ASSERT_EQ (output.getSample (ch, i), expected.getSample (ch, i)) << index << " " << ch << " " << i;
        }
}

TEST (SaturationEngine, ImpulseComesOutDelayedByReportedLatency)
{
    for (int index = 1; index <= 3; ++index)
    {
        SaturationEngine engine;
        engine.setParameters (makeParams (index, 0.0f));
        engine.prepare (48000.0, 512, 1);
        juce::AudioBuffer<float> buffer (1, 512);
        buffer.clear();
        buffer.setSample (0, 0, 1.0f);
        engine.process (buffer);
        int peakAt = 0;
        for (int i = 1; i < 512; ++i)
            if (std::abs (buffer.getSample (0, i)) > std::abs (buffer.getSample (0, peakAt)))
                peakAt = i;
        EXPECT_EQ (peakAt, engine.getLatencySamples()) << index;
    }
}

TEST (SaturationEngine, DriveRampTakesTwentyMillisecondsAtEveryOversamplingChoice)
{
    // floor(0.02 x raised rate) raised-rate steps: 960 base-rate samples at 48 kHz, whatever the factor.
    for (int index = 0; index < 4; ++index)
    {
        SaturationEngine engine;
        startDriveRamp (engine, index, 1024);

        juce::AudioBuffer<float> buffer (2, 959);
        buffer.clear();
        engine.process (buffer);
        EXPECT_LT (engine.getCurrentDrive(), 10.0f) << index;
        EXPECT_GT (engine.getCurrentDrive(), 9.9f) << index;
        juce::AudioBuffer<float> one (2, 1);
        one.clear();
        engine.process (one);
        EXPECT_EQ (engine.getCurrentDrive(), 10.0f) << index;
    }
}

// What setting the oversampling choice does to the path that was playing. One engine plays loud
// noise at 4X, then goes through the case's choices (each move completed by 200 blocks of noise);
// another does the same without the loud block. Then both play the same noise at 4X. The same
// choice again keeps the path running (its delay line still holds the loud tail, so the outputs
// differ); a path left and returned to starts clean (nothing of its earlier use is heard: the
// outputs are identical). A move takes about 230 ms (the incoming path warms up for 200 ms).
TEST (SaturationEngine, OversamplingChoiceAgainKeepsThePathAndAReturnStartsItClean)
{
    struct Case
    {
        const char* name;
        std::vector<int> choices; // after the loud block; the last is 4X
        bool identical;
    };
    const Case cases[] = {
        { "4X again", { 2 }, false },
        { "4X -> 2X -> 4X", { 1, 2 }, true },
    };

    auto run = [] (const Case& c, bool loudFirst)
    {
        SaturationEngine engine;
        auto p = makeParams (2, 1.0f);
        p.autoGain = false;
        engine.setParameters (p);
        engine.prepare (48000.0, 256, 2);
        if (loudFirst)
        {
            auto loud = noise (2, 256, 5);
            engine.process (loud);
        }
        for (size_t i = 0; i < c.choices.size(); ++i)
        {
            p.oversamplingIndex = c.choices[i];
            engine.setParameters (p);
            if (i + 1 == c.choices.size())
                break;
            for (int block = 0; block < 200; ++block) // the move completes, then the path runs on
            {
                auto b = noise (2, 256, 100 + block);
                engine.process (b);
            }
            EXPECT_FALSE (engine.isChanging()) << c.name;
        }
        juce::AudioBuffer<float> out (2, 256 * 12);
        for (int block = 0; block < 12; ++block)
        {
            auto b = noise (2, 256, 200 + block);
            engine.process (b);
            for (int ch = 0; ch < 2; ++ch)
                out.copyFrom (ch, 256 * block, b, ch, 0, 256);
        }
        return out;
    };

    for (const auto& c : cases)
    {
        const auto played = run (c, true), fresh = run (c, false);
        float largestDifference = 0.0f;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < fresh.getNumSamples(); ++i)
                largestDifference =
                    std::max (largestDifference, std::abs (played.getSample (ch, i) - fresh.getSample (ch, i)));
        if (c.identical)
            EXPECT_EQ (largestDifference, 0.0f) << c.name;
        else
            EXPECT_GT (largestDifference, 1e-3f) << c.name;
    }
}

TEST (SaturationEngine, SmallInBandSineGainFollowsBandResponse)
{
    // At the geometric centre of 80..250 Hz the Linkwitz-Riley band is zero-phase with gain H, so a
    // small sine through WARM (unit slope at 0) with drive d and mix 1 comes out as
    // x (1 - H + d D H), D the response of the DC blocker after the curve.
    const double rate = 48000.0, f = std::sqrt (80.0 * 250.0);
    const double H = std::real (lr4HighPass (f, 80.0) * lr4LowPass (f, 250.0));
    const auto D = dcBlocker (f, rate);
    auto expectedDb = [&] (double d) { return 20.0 * std::log10 (std::abs (1.0 - H + d * D * H)); };

    struct Case
    {
        float drive;
        bool autoGain;
        double expectedDb;
    };
    const Case cases[] = { { 1.0f, false, expectedDb (1.0) },
                           { 2.0f, false, expectedDb (2.0) }, // about +5.2 dB
                           { 2.0f, true, 0.0 } };             // auto gain brings it back

    for (const auto& c : cases)
    {
        SaturationEngine engine;
        auto p = makeParams (0, 1.0f);
        p.drive = c.drive;
        p.autoGain = c.autoGain;
        engine.setParameters (p);
        engine.prepare (rate, 4800, 2);

        auto buffer = sine (2, 48000, f, rate, 0.001f);
        auto input = buffer;
        processInBlocks (engine, buffer, 4800);
        const double db = 20.0 * std::log10 (rms (buffer, 0, 24000, 24000) / rms (input, 0, 24000, 24000));
        EXPECT_NEAR (db, c.expectedDb, 0.05) << c.drive << " " << c.autoGain;
    }
}

TEST (SaturationEngine, AutoGainSettlesOnBandToShapedRmsRatio)
{
    // Expected factor from the steady-state envelopes: for a periodic mean square m(t) and time
    // constants much longer than the period, the asymmetric follower settles where
    // kA * mean((m - e)+) = kR * mean((e - m)+). Band and shaped waveforms are derived analytically;
    // the DC blocker takes the shaped waveform's mean away (and passes its harmonics, all at or
    // above 141 Hz, within 0.1 %).
    const double rate = 48000.0, f = std::sqrt (80.0 * 250.0);
    const double bandAmp = 0.5 * std::real (lr4HighPass (f, 80.0) * lr4LowPass (f, 250.0));
    const double kA = 1.0 - std::exp (-1.0 / (rate * 0.01));
    const double kR = 1.0 - std::exp (-1.0 / (rate * 0.05));

    auto settle = [&] (auto&& squareAt)
    {
        double lo = 0.0, hi = 10.0;
        for (int it = 0; it < 100; ++it)
        {
            const double e = 0.5 * (lo + hi);
            double up = 0, down = 0;
            for (int k = 0; k < 4000; ++k)
            {
                const double m = squareAt (k / 4000.0);
                (m > e ? up : down) += std::abs (m - e);
            }
            (kA * up > kR * down ? lo : hi) = e;
        }
        return 0.5 * (lo + hi);
    };

    for (int mode : { 0, 1, 2 })
    {
        const float drive = 4.0f;
        const double eBand = settle ([&] (double t) { return std::pow (bandAmp * std::sin (2 * pi * t), 2.0); });
        auto shapedAt = [&] (double t)
        { return (double) saturateSample ((float) (bandAmp * std::sin (2 * pi * t)), drive, mode); };
        double shapedMean = 0.0;
        for (int k = 0; k < 4000; ++k)
            shapedMean += shapedAt (k / 4000.0) / 4000.0;
        const double eShaped = settle ([&] (double t) { return std::pow (shapedAt (t) - shapedMean, 2.0); });
        const double expected = std::clamp (std::sqrt (eBand) / std::sqrt (eShaped), 0.1, 4.0);

        SaturationEngine engine;
        auto p = makeParams (0, 1.0f);
        p.drive = drive;
        p.mode = mode;
        engine.setParameters (p);
        engine.prepare (rate, 4800, 2);
        auto buffer = sine (2, 48000, f, rate, 0.5f);
        processInBlocks (engine, buffer, 4800);
        EXPECT_NEAR (engine.getAutoGain(), expected, 0.02 * expected) << "mode " << mode;
    }
}

TEST (SaturationEngine, AutoGainStartsLowAfterSilence)
{
    SaturationEngine engine;
    engine.setParameters (makeParams (0, 1.0f));
    engine.prepare (48000.0, 4800, 2);
    juce::AudioBuffer<float> silence (2, 4800);
    for (int i = 0; i < 10; ++i)
    {
        silence.clear();
        engine.process (silence);
    }
    EXPECT_NEAR (engine.getAutoGain(), 0.1f, 1e-4f);
}

TEST (SaturationEngine, NoDcAtTheOutputFromAnyCurve)
{
    // WARM and GRIT are asymmetric: without the DC blocker they leave about -31 dBFS of DC here.
    for (int index : { 0, 2 })
        for (int mode : { 0, 1, 2 })
        {
            SaturationEngine engine;
            auto p = makeParams (index, 1.0f);
            p.drive = 10.0f;
            p.mode = mode;
            p.autoGain = false;
            engine.setParameters (p);
            engine.prepare (48000.0, 4800, 1);
            auto buffer = sine (1, 96000, 150.0, 48000.0, 0.5f); // whole periods in the window below
            processInBlocks (engine, buffer, 4800);
            double mean = 0;
            for (int i = 48000; i < 96000; ++i)
                mean += buffer.getSample (0, i);
            mean /= 48000;
            EXPECT_LT (std::abs (mean), 1e-4) << index << " " << mode; // -80 dBFS
        }
}

TEST (SaturationEngine, BandEdgesAreClampedPerRate)
{
    SaturationEngine engine;
    auto p = makeParams (0);
    p.lowCut = 150.0f;
    p.highCut = 150.0f;
    engine.setParameters (p);
    engine.prepare (44100.0, 64, 2);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ (engine.getAppliedLowCut (i), 150.0f);
        EXPECT_EQ (engine.getAppliedHighCut (i), 151.0f);
    }

    p.lowCut = 5.0f;
    p.highCut = 250.0f;
    engine.prepare (400.0, 64, 1); // a very low rate: the ceiling (rate / 2 - 1) bites at 1X only
    engine.setParameters (p);
    EXPECT_EQ (engine.getAppliedLowCut (0), 20.0f);
    EXPECT_EQ (engine.getAppliedHighCut (0), 199.0f);
    EXPECT_EQ (engine.getAppliedHighCut (1), 250.0f);
}

TEST (SaturationEngine, ToneIsATiltAndPresenceAShelf)
{
    const double rate = 48000.0;
    SaturationEngine engine;
    auto p = makeParams (0);
    p.tone = 12.0f;
    p.presence = 12.0f;
    engine.setParameters (p);
    engine.prepare (rate, 64, 2);

    const double w700 = 2 * pi * 700 / rate, w4k = 2 * pi * 4000 / rate;
    EXPECT_NEAR (gainDb (engine.getToneLowShelf(), 1e-6), -6.0, 0.01);
    EXPECT_NEAR (gainDb (engine.getToneLowShelf(), pi), 0.0, 0.01);
    EXPECT_NEAR (gainDb (engine.getToneLowShelf(), w700), -3.0, 0.01);
    EXPECT_NEAR (gainDb (engine.getToneHighShelf(), 1e-6), 0.0, 0.01);
    EXPECT_NEAR (gainDb (engine.getToneHighShelf(), pi), 6.0, 0.01);
    EXPECT_NEAR (gainDb (engine.getToneHighShelf(), w700), 3.0, 0.01);
    EXPECT_NEAR (gainDb (engine.getPresenceShelf(), pi), 12.0, 0.02);
    EXPECT_NEAR (gainDb (engine.getPresenceShelf(), w4k), 6.0, 0.01);
    EXPECT_NEAR (gainDb (engine.getPresenceShelf(), 1e-6), 0.0, 0.01);

    p.tone = -12.0f;
    p.presence = 0.0f;
    engine.setParameters (p);
    juce::AudioBuffer<float> buffer (2, 960); // the glide to the new settings: 20 ms
    buffer.clear();
    engine.process (buffer);
    EXPECT_NEAR (gainDb (engine.getToneLowShelf(), 1e-6), 6.0, 0.01);
    EXPECT_NEAR (gainDb (engine.getToneHighShelf(), pi), -6.0, 0.01);
    const auto& flat = engine.getPresenceShelf();
    EXPECT_EQ (flat.b0, 1.0f);
    EXPECT_EQ (flat.b1, flat.a1);
    EXPECT_EQ (flat.b2, flat.a2);
}

TEST (SaturationEngine, ToneAndPresenceGlideAndLandOnTheSettingsExactCoefficients)
{
    const double rate = 48000.0;
    SaturationEngine engine;
    auto p = makeParams (0);
    engine.setParameters (p);
    engine.prepare (rate, 64, 2);
    auto first = noise (2, 64, 99); // heard at the settings prepared with; what follows glides
    engine.process (first);

    p.tone = 12.0f;
    p.presence = -12.0f;
    engine.setParameters (p);
    const double w20k = 2 * pi * 20000 / rate;
    double lastPresenceDb = 0.0;
    for (int block = 0; block < 15; ++block) // 15 x 64 = 960 samples
    {
        auto b = noise (2, 64, block);
        engine.process (b);
        const double presenceDb = gainDb (engine.getPresenceShelf(), w20k);
        EXPECT_LT (presenceDb, lastPresenceDb) << block;       // moves a little with every block ...
        EXPECT_GT (presenceDb, lastPresenceDb - 1.2) << block; // ... never in one jump
        lastPresenceDb = presenceDb;
    }

    // At rest: exactly the coefficients of the settings.
    StereoBiquad low, high, presence;
    makeLowShelf (low, rate, 700.0f, -6.0f);
    makeHighShelf (high, rate, 700.0f, 6.0f);
    makeHighShelf (presence, rate, 4000.0f, -12.0f);
    for (auto [actual, expected] :
         { std::pair{ &engine.getToneLowShelf(), &low }, std::pair{ &engine.getToneHighShelf(), &high },
           std::pair{ &engine.getPresenceShelf(), &presence } })
    {
        EXPECT_EQ (actual->b0, expected->b0);
        EXPECT_EQ (actual->b1, expected->b1);
        EXPECT_EQ (actual->b2, expected->b2);
        EXPECT_EQ (actual->a1, expected->a1);
        EXPECT_EQ (actual->a2, expected->a2);
    }
}

TEST (SaturationEngine, OverlongBlockMatchesPreparedSizePieces)
{
    auto run = [] (int blockSize)
    {
        SaturationEngine engine;
        auto p = makeParams (3, 0.7f);
        p.drive = 6.0f;
        engine.setParameters (p);
        engine.prepare (48000.0, 256, 2);
        auto buffer = noise (2, 1000, 9);
        processInBlocks (engine, buffer, blockSize);
        return buffer;
    };
    const auto whole = run (1000), pieces = run (256);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 1000; ++i)
            ASSERT_EQ (whole.getSample (ch, i), pieces.getSample (ch, i));
}

TEST (SaturationEngine, NonFiniteInputIsTakenAsSilenceInItsOwnChannelOnly)
{
    // Auto gain off, so the channels are independent: the other channel is exactly what it
    // would have been, and the damaged one exactly as if the bad samples had been zeros.
    for (int index : { 0, 2, 3 })
    {
        enum Variant
        {
            clean,
            zeros,
            damaged
        };
        auto run = [&] (Variant variant)
        {
            SaturationEngine engine;
            auto p = makeParams (index, 1.0f);
            p.autoGain = false;
            p.drive = 6.0f;
            engine.setParameters (p);
            engine.prepare (48000.0, 512, 2);
            juce::AudioBuffer<float> out (2, 512 * 4);
            for (int block = 0; block < 4; ++block)
            {
                auto buffer = sine (2, 512, 141.0, 48000.0, 0.5f, 512 * block);
                if (block == 1 && variant != clean)
                {
                    const bool bad = variant == damaged;
                    buffer.setSample (0, 100, bad ? std::numeric_limits<float>::quiet_NaN() : 0.0f);
                    buffer.setSample (0, 101, bad ? -std::numeric_limits<float>::infinity() : 0.0f);
                }
                engine.process (buffer);
                for (int ch = 0; ch < 2; ++ch)
                    out.copyFrom (ch, 512 * block, buffer, ch, 0, 512);
            }
            return out;
        };
        const auto withBadSamples = run (damaged), withZeros = run (zeros), untouched = run (clean);
        for (int i = 0; i < withBadSamples.getNumSamples(); ++i)
        {
            ASSERT_EQ (withBadSamples.getSample (0, i), withZeros.getSample (0, i)) << index << " " << i;
            ASSERT_TRUE (std::isfinite (withBadSamples.getSample (0, i))) << index << " " << i;
            ASSERT_EQ (withBadSamples.getSample (1, i), untouched.getSample (1, i)) << index << " " << i;
        }
    }
}

TEST (SaturationEngine, EmptyBlockAdvancesNothing)
{
    SaturationEngine engine;
    startDriveRamp (engine, 0, 64);
    juce::AudioBuffer<float> empty (2, 0);
    engine.process (empty);
    EXPECT_EQ (engine.getCurrentDrive(), 1.0f);
}

TEST (SaturationEngine, OversamplingIndexIsClamped)
{
    SaturationEngine engine;
    engine.setParameters (makeParams (7));
    EXPECT_EQ (engine.getParameters().oversamplingIndex, 3);
    engine.setParameters (makeParams (-2));
    EXPECT_EQ (engine.getParameters().oversamplingIndex, 0);
}
