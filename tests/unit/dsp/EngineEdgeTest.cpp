// What the engine does with what a host may hand it beyond the contract: blocks with more or
// fewer channels than prepared, blocks before prepare(), empty blocks; reset(); low sample rates.
#include "plugin/ParameterSnapshot.h"
#include "dsp/SaturationCurve.h"
#include "dsp/SaturationEngine.h"

#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using testsignals::noise;

SaturationParameters gritAt (int oversamplingIndex)
{
    auto p = defaultSnapshot();
    p.oversamplingIndex = oversamplingIndex;
    p.mode = modeGrit;
    p.drive = 8.0f;
    p.mix = 1.0f;
    p.autoGain = true;
    p.tone = 4.0f;
    p.presence = 3.0f;
    return p;
}

/** Channel `from` of `source`, as a buffer of its own. */
juce::AudioBuffer<float> channelOf (const juce::AudioBuffer<float>& source, int from)
{
    juce::AudioBuffer<float> one (1, source.getNumSamples());
    one.copyFrom (0, 0, source, from, 0, source.getNumSamples());
    return one;
}

/** The first numChannels channels of `a` and `b` hold the same bits. */
void expectSameChannels (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int numChannels,
                         const std::string& what)
{
    for (int ch = 0; ch < numChannels; ++ch)
        for (int i = 0; i < a.getNumSamples(); ++i)
            ASSERT_EQ (a.getSample (ch, i), b.getSample (ch, i)) << what << ", channel " << ch << ", sample " << i;
}
} // namespace

// Every breach of the channel contract, at every oversampling choice: the prepared channels are
// processed exactly as by an engine prepared for the block's channels, channels beyond them pass
// through as they are (nothing reaches an oversampler channel it has no state for, and no stale
// raised-rate channel reaches the auto-gain detector).
TEST (EngineEdge, BlocksWithMoreOrFewerChannelsThanPrepared)
{
    constexpr int block = 256, blocks = 8;
    for (int index = 0; index < 4; ++index)
    {
        const auto p = gritAt (index);
        auto prepared = [&] (int channels)
        {
            auto engine = std::make_unique<SaturationEngine>();
            engine->setParameters (p);
            engine->prepare (48000.0, block, channels);
            return engine;
        };

        // Stereo blocks after a mono prepare; mono blocks after a stereo prepare; four channels
        // after a stereo prepare.
        auto monoPrepared = prepared (1), stereoPrepared = prepared (2), wide = prepared (2);
        auto monoReference = prepared (1), stereoReference = prepared (2);
        for (int b = 0; b < blocks; ++b)
        {
            const auto input = noise (4, block, 10 + b);
            const std::string what =
                std::to_string (oversamplingFactors[(size_t) index]) + "X, block " + std::to_string (b);

            juce::AudioBuffer<float> stereo (2, block), expectedMono = channelOf (input, 0);
            for (int ch = 0; ch < 2; ++ch)
                stereo.copyFrom (ch, 0, input, ch, 0, block);
            monoPrepared->process (stereo);
            monoReference->process (expectedMono);
            expectSameChannels (stereo, expectedMono, 1, "stereo after mono, " + what);
            for (int i = 0; i < block; ++i)
                ASSERT_EQ (stereo.getSample (1, i), input.getSample (1, i)) << "stereo after mono, " << what;

            auto mono = channelOf (input, 0);
            stereoPrepared->process (mono);
            expectSameChannels (mono, expectedMono, 1, "mono after stereo, " + what);

            auto four = input;
            juce::AudioBuffer<float> expectedStereo (2, block);
            for (int ch = 0; ch < 2; ++ch)
                expectedStereo.copyFrom (ch, 0, input, ch, 0, block);
            wide->process (four);
            stereoReference->process (expectedStereo);
            expectSameChannels (four, expectedStereo, 2, "four after stereo, " + what);
            for (int ch = 2; ch < 4; ++ch)
                for (int i = 0; i < block; ++i)
                    ASSERT_EQ (four.getSample (ch, i), input.getSample (ch, i)) << "four after stereo, " << what;
        }
    }
}

TEST (EngineEdge, BlocksBeforePrepareAndEmptyBlocksPassThrough)
{
    SaturationEngine engine;
    engine.setParameters (gritAt (3));
    auto block = noise (2, 300, 3);
    const auto input = block;
    engine.process (block); // nothing is allocated yet: the input passes through
    expectSameChannels (block, input, 2, "before prepare");

    engine.prepare (48000.0, 300, 2);
    juce::AudioBuffer<float> empty (2, 0), noChannels (0, 64);
    engine.process (empty);
    engine.process (noChannels);

    // The empty blocks changed nothing: the first real block is that of a fresh engine.
    SaturationEngine fresh;
    fresh.setParameters (gritAt (3));
    fresh.prepare (48000.0, 300, 2);
    auto a = noise (2, 300, 4), b = a;
    engine.process (a);
    fresh.process (b);
    expectSameChannels (a, b, 2, "after empty blocks");
}

// reset() forgets everything that was played: what follows is what a freshly prepared engine
// gives, and settings changed just before it apply at once (as after prepare).
TEST (EngineEdge, ResetStartsAgainAtTheSettingsInEffect)
{
    for (int index = 0; index < 4; ++index)
    {
        SaturationEngine engine;
        engine.setParameters (gritAt (index));
        engine.prepare (48000.0, 256, 2);
        for (int b = 0; b < 20; ++b)
        {
            auto loud = noise (2, 256, 50 + b);
            loud.applyGain (4.0f);
            engine.process (loud);
        }
        auto p = gritAt ((index + 2) % 4); // another oversampling choice, another curve and drive
        p.mode = modeCrush;
        p.drive = 3.0f;
        p.presence = -6.0f;
        engine.setParameters (p);
        engine.reset();

        SaturationEngine fresh;
        fresh.setParameters (p);
        fresh.prepare (48000.0, 256, 2);
        for (int b = 0; b < 10; ++b)
        {
            auto x = noise (2, 256, 200 + b), y = x;
            engine.setParameters (p);
            engine.process (x);
            fresh.setParameters (p);
            fresh.process (y);
            expectSameChannels (x, y, 2, std::to_string (index) + ", block " + std::to_string (b));
        }
        EXPECT_EQ (engine.getLatencySamples(), fresh.getLatencySamples());
    }
}

// The presence and tone shelves at full boost and cut: both poles inside the unit circle (for
// x^2 + a1 x + a2: |a2| < 1 and |a1| < 1 + a2) at every rate down to 8 kHz.
TEST (EngineEdge, ShelvesAreStableAtLowSampleRates)
{
    for (double rate : { 8000.0, 11025.0, 16000.0, 22050.0, 44100.0 })
        for (float gain : { -12.0f, 12.0f })
        {
            SaturationEngine engine;
            auto p = defaultSnapshot();
            p.presence = gain;
            p.tone = gain;
            engine.setParameters (p);
            engine.prepare (rate, 64, 2);
            for (const auto* f : { &engine.getPresenceShelf(), &engine.getToneLowShelf(), &engine.getToneHighShelf() })
            {
                EXPECT_LT (std::abs (f->a2), 0.999f) << rate << " Hz, " << gain << " dB";
                EXPECT_LT (std::abs (f->a1), 1.0f + f->a2 - 1e-4f) << rate << " Hz, " << gain << " dB";
            }
        }
}
