// The tone stage on its own: the settled response against the shelf formulas (DC, Nyquist) and
// across the band against the shelves' analog prototypes, identity at 0 dB, the 20 ms glide (its
// end, its continuity against a plain direct-form-I chain) and the stereo path against the mono one.
#include "dsp/ToneStage.h"

#include "support/SampleChecks.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <vector>

using samplechecks::sameSamples;
using testsignals::noise;
using testsignals::oneChannel;

namespace
{
constexpr double rate = 48000.0;
constexpr int glideSamples = 960; // 20 ms at 48 kHz

struct Settings
{
    float toneDb, presenceDb, gain;
};

ToneStage preparedAt (Settings s)
{
    ToneStage stage;
    stage.setTargets (s.toneDb, s.presenceDb, s.gain);
    stage.prepare (rate);
    return stage;
}

void process (ToneStage& stage, juce::AudioBuffer<float>& buffer, int start, int length)
{
    juce::dsp::AudioBlock<float> block (buffer);
    auto piece = block.getSubBlock ((size_t) start, (size_t) length);
    stage.process (piece, buffer.getNumChannels());
}

void processInBlocks (ToneStage& stage, juce::AudioBuffer<float>& buffer, int blockSize, int length = -1)
{
    const int end = length < 0 ? buffer.getNumSamples() : length;
    for (int start = 0; start < end; start += blockSize)
        process (stage, buffer, start, std::min (blockSize, end - start));
}

bool sameCoefficients (const StereoBiquad& a, const StereoBiquad& b)
{
    return juce::exactlyEqual (a.b0, b.b0) && juce::exactlyEqual (a.b1, b.b1) && juce::exactlyEqual (a.b2, b.b2)
           && juce::exactlyEqual (a.a1, b.a1) && juce::exactlyEqual (a.a2, b.a2);
}

/** A biquad section as direct form I in double precision: it carries its last inputs and outputs
    across a change of coefficients by construction. */
struct DirectFormOne
{
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;

    void setCoefficients (const StereoBiquad& f)
    {
        b0 = f.b0;
        b1 = f.b1;
        b2 = f.b2;
        a1 = f.a1;
        a2 = f.a2;
    }

    double run (double x)
    {
        const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }
};
} // namespace

TEST (ToneStage, SettledGainAtDcAndNyquistIsTheShelvesClosedForm)
{
    // At DC only the low shelf acts (its gain there is 10^(gain/20)), at Nyquist only the two
    // high shelves. The tilt puts -tone/2 on the low shelf and +tone/2 on the high one. Single
    // precision coefficients put the settled gain within 0.001 dB of the formula; a shelf of the
    // wrong gain or frequency is off by far more.
    const double tolerance = std::pow (10.0, 0.001 / 20.0) - 1.0;
    const Settings cases[] = { { 12.0f, 0.0f, 1.0f },
                               { -12.0f, 6.0f, 0.5f },
                               { 5.0f, -9.0f, 2.0f },
                               { 0.0f, 12.0f, 1.0f },
                               { -3.5f, -12.0f, 0.25f } };
    for (const auto& s : cases)
    {
        const double dcGain = s.gain * std::pow (10.0, -0.5 * s.toneDb / 20.0);
        const double nyquistGain = s.gain * std::pow (10.0, (0.5 * s.toneDb + s.presenceDb) / 20.0);

        auto stage = preparedAt (s);
        constexpr int length = 9600; // long enough for every section to settle
        juce::AudioBuffer<float> buffer (2, length);
        for (int i = 0; i < length; ++i)
        {
            buffer.setSample (0, i, 0.5f);                        // DC
            buffer.setSample (1, i, (i % 2 == 0) ? 0.5f : -0.5f); // Nyquist
        }
        process (stage, buffer, 0, length);

        for (int i = length - 4; i < length; ++i)
        {
            EXPECT_NEAR (buffer.getSample (0, i), 0.5 * dcGain, 0.5 * tolerance * dcGain)
                << "tone " << s.toneDb << ", presence " << s.presenceDb << ", sample " << i;
            EXPECT_NEAR (std::abs (buffer.getSample (1, i)), 0.5 * nyquistGain, 0.5 * tolerance * nyquistGain)
                << "tone " << s.toneDb << ", presence " << s.presenceDb << ", sample " << i;
        }
    }
}

TEST (ToneStage, ZeroDecibelSettingsPassTheSignalBitForBit)
{
    for (const int channels : { 1, 2 })
    {
        auto stage = preparedAt ({ 0.0f, 0.0f, 1.0f });
        const auto input = noise (channels, 1000, channels);
        auto buffer = input;
        processInBlocks (stage, buffer, 37);
        for (int ch = 0; ch < channels; ++ch)
            ASSERT_TRUE (sameSamples (buffer, ch, input, ch)) << channels << " channels, channel " << ch;
    }
}

TEST (ToneStage, GlideLandsOnTheSettingAfterTwentyMillisecondsAndNotBefore)
{
    const Settings target{ 12.0f, -9.0f, 2.0f };
    StereoBiquad low, high, presence;
    makeLowShelf (low, rate, 700.0f, -0.5f * target.toneDb);
    makeHighShelf (high, rate, 700.0f, 0.5f * target.toneDb);
    makeHighShelf (presence, rate, 4000.0f, target.presenceDb);

    auto landed = [&] (const ToneStage& stage)
    {
        return sameCoefficients (stage.getToneLowShelf(), low) && sameCoefficients (stage.getToneHighShelf(), high)
               && sameCoefficients (stage.getPresenceShelf(), presence);
    };
    auto anyLanded = [&] (const ToneStage& stage)
    {
        return sameCoefficients (stage.getToneLowShelf(), low) || sameCoefficients (stage.getToneHighShelf(), high)
               || sameCoefficients (stage.getPresenceShelf(), presence);
    };

    // The glide counts samples, whatever the host's block size.
    for (const int blockSize : { glideSamples + 1, 100, 64, 1 })
    {
        auto stage = preparedAt ({ 0.0f, 0.0f, 1.0f });
        stage.setTargets (target.toneDb, target.presenceDb, target.gain);
        auto buffer = noise (1, glideSamples + 200, blockSize);

        processInBlocks (stage, buffer, blockSize, glideSamples - 1);
        EXPECT_FALSE (anyLanded (stage)) << "block size " << blockSize;

        process (stage, buffer, glideSamples - 1, 1);
        EXPECT_TRUE (landed (stage)) << "block size " << blockSize;

        process (stage, buffer, glideSamples, 200);
        EXPECT_TRUE (landed (stage)) << "block size " << blockSize;
    }
}

TEST (ToneStage, OutputGainRampsLinearlySampleBySample)
{
    // At 0 dB tone and presence the shelves are the identity, so DC shows the gain itself:
    // 1 + (G - 1) (i + 1) / 960 at sample i (but for the rounding the steps add up in single
    // precision, well below one step), exactly G from the 960th sample on.
    for (const float gain : { 2.0f, 0.25f })
    {
        auto stage = preparedAt ({ 0.0f, 0.0f, 1.0f });
        stage.setTargets (0.0f, 0.0f, gain);
        juce::AudioBuffer<float> buffer (2, glideSamples + 100);
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), 1.0f, buffer.getNumSamples());
        processInBlocks (stage, buffer, 128);

        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const double expected = i < glideSamples - 1 ? 1.0 + (gain - 1.0) * (i + 1) / glideSamples : gain;
            for (int ch = 0; ch < 2; ++ch)
            {
                if (i < glideSamples - 1)
                    ASSERT_NEAR (buffer.getSample (ch, i), expected, 1e-4) << gain << ", sample " << i;
                else
                    ASSERT_EQ (buffer.getSample (ch, i), gain) << gain << ", sample " << i;
            }
        }
    }
}

TEST (ToneStage, GlideContinuesTheSignalLikeADirectFormOneChain)
{
    // While gliding, the coefficients change every 16 samples (to those of the value reached at
    // the end of the 16) and each section's state is rebuilt from its last inputs and outputs. A
    // direct-form-I chain, which carries those by construction, given the same coefficients at
    // the same samples, must give the same signal but for rounding. A section that kept its old
    // state or lost it would be off by orders of magnitude more.
    const Settings from{ -6.0f, 9.0f, 1.0f }, to{ 12.0f, -12.0f, 1.0f };
    constexpr int length = 2048, interval = 16;

    auto stage = preparedAt (from);
    const auto input = noise (1, length, 11);
    auto buffer = input;
    process (stage, buffer, 0, 256); // some history before the change
    stage.setTargets (to.toneDb, to.presenceDb, to.gain);
    process (stage, buffer, 256, length - 256);

    DirectFormOne low, high, presence;
    auto setFor = [&] (double toneDb, double presenceDb)
    {
        StereoBiquad f;
        makeLowShelf (f, rate, 700.0f, (float) (-0.5 * toneDb));
        low.setCoefficients (f);
        makeHighShelf (f, rate, 700.0f, (float) (0.5 * toneDb));
        high.setCoefficients (f);
        makeHighShelf (f, rate, 4000.0f, (float) presenceDb);
        presence.setCoefficients (f);
    };
    setFor (from.toneDb, from.presenceDb);

    double worst = 0.0;
    for (int i = 0; i < length; ++i)
    {
        const int sinceChange = i - 256;
        if (sinceChange >= 0 && sinceChange % interval == 0)
        {
            const double progress = std::min (1.0, (double) (sinceChange + interval) / glideSamples);
            setFor (from.toneDb + (to.toneDb - from.toneDb) * progress,
                    from.presenceDb + (to.presenceDb - from.presenceDb) * progress);
        }
        const double expected = presence.run (high.run (low.run (input.getSample (0, i))));
        worst = std::max (worst, std::abs (buffer.getSample (0, i) - expected));
    }
    EXPECT_LT (worst, 1e-4);
}

TEST (ToneStage, StereoEqualsTwoMonoRunsBitForBit)
{
    // Stereo runs both channels side by side in one register; each lane must do exactly what the
    // mono path does, through a glide and at rest.
    const auto input = noise (2, 3000, 5);
    auto run = [] (juce::AudioBuffer<float> buffer)
    {
        auto stage = preparedAt ({ 3.0f, -4.0f, 0.8f });
        process (stage, buffer, 0, 300);
        stage.setTargets (-10.0f, 7.5f, 1.3f);
        for (int start = 300; start < buffer.getNumSamples(); start += 250)
            process (stage, buffer, start, std::min (250, buffer.getNumSamples() - start));
        return buffer;
    };

    const auto stereo = run (input);
    for (int ch = 0; ch < 2; ++ch)
        ASSERT_TRUE (sameSamples (stereo, ch, run (oneChannel (input, ch)), 0)) << "channel " << ch;
}

TEST (ToneStage, NonFiniteSettingsAreIgnored)
{
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    auto stage = preparedAt ({ 6.0f, -3.0f, 0.5f });
    auto reference = preparedAt ({ 6.0f, -3.0f, 0.5f });
    stage.setTargets (nan, inf, -inf);

    auto buffer = noise (2, 2000, 3);
    auto expected = buffer;
    processInBlocks (stage, buffer, 128);
    processInBlocks (reference, expected, 128);
    for (int ch = 0; ch < 2; ++ch)
        ASSERT_TRUE (sameSamples (buffer, ch, expected, ch)) << "channel " << ch;
    EXPECT_FALSE (stage.hasNonFiniteState());
}

namespace
{
/** The Audio EQ Cookbook's analog shelf prototypes with slope S = 1 (1/Q = sqrt 2), A the square
    root of the linear gain, at normalised frequency w (1 at the corner): the digital shelves are
    their bilinear transforms, so at frequency f they have the prototype's response at
    w = tan (pi f / rate) / tan (pi corner / rate). */
double shelfMagnitude (bool high, double gainDb, double corner, double f, double sampleRate)
{
    const double A = std::pow (10.0, gainDb / 40.0);
    const double w = std::tan (juce::MathConstants<double>::pi * f / sampleRate)
                     / std::tan (juce::MathConstants<double>::pi * corner / sampleRate);
    const std::complex<double> s (0.0, w);
    const double k = std::sqrt (A) * std::sqrt (2.0);
    const auto low = A * (s * s + k * s + A) / (A * s * s + k * s + 1.0);
    const auto highShelf = A * (A * s * s + k * s + 1.0) / (s * s + k * s + A);
    return std::abs (high ? highShelf : low);
}
} // namespace

TEST (ToneStage, SettledResponseAcrossTheBandIsTheShelfPrototypes)
{
    // Independent of the coefficient formulas: the response at each frequency from the analog
    // prototypes (tilt: low shelf -tone/2 and high shelf +tone/2 at 700 Hz; presence: high shelf
    // at 4 kHz), measured with a cosine in one channel and a sine in the other, whose outputs'
    // root sum square is the magnitude once the stage has settled. A corner 5 % off or a shelf of
    // another slope misses by over 0.05 dB at some frequency; single precision stays within 0.005 dB.
    const Settings cases[] = {
        { 12.0f, 0.0f, 1.0f }, { -9.0f, 6.0f, 1.0f }, { 0.0f, -12.0f, 0.5f }, { 5.0f, 12.0f, 2.0f }
    };
    const double frequencies[] = { 30, 150, 400, 700, 1200, 2500, 4000, 7000, 12000, 20000 };
    constexpr int length = 9600;
    for (const auto& s : cases)
        for (const double f : frequencies)
        {
            const double expected = s.gain * shelfMagnitude (false, -0.5 * s.toneDb, 700.0, f, rate)
                                    * shelfMagnitude (true, 0.5 * s.toneDb, 700.0, f, rate)
                                    * shelfMagnitude (true, s.presenceDb, 4000.0, f, rate);
            auto stage = preparedAt (s);
            juce::AudioBuffer<float> buffer (2, length);
            for (int i = 0; i < length; ++i)
            {
                const double phase = 2.0 * juce::MathConstants<double>::pi * f * i / rate;
                buffer.setSample (0, i, (float) (0.25 * std::cos (phase)));
                buffer.setSample (1, i, (float) (0.25 * std::sin (phase)));
            }
            process (stage, buffer, 0, length);
            for (int i = length - 50; i < length; ++i)
            {
                const double magnitude =
                    std::hypot ((double) buffer.getSample (0, i), (double) buffer.getSample (1, i)) / 0.25;
                EXPECT_NEAR (20.0 * std::log10 (magnitude / expected), 0.0, 0.005)
                    << "tone " << s.toneDb << ", presence " << s.presenceDb << ", " << f << " Hz, sample " << i;
            }
        }
}
