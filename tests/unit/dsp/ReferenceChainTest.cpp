// The engine against a plain, frame-by-frame scalar implementation of the same formulas
// (support/PlainChain.h): at still settings the optimised engine must give the same output to
// the sample.
#include "plugin/ParameterSnapshot.h"
#include "dsp/SaturationEngine.h"

#include "support/PlainChain.h"

#include <gtest/gtest.h>

#include <cmath>

using plainchain::PlainChain;

TEST (ReferenceChain, EngineEqualsThePlainChainAtEveryOversamplingChoiceAndCurve)
{
    struct Settings
    {
        float drive, mix, low, high, tone, presence, outputDb;
        bool autoGain;
    };
    // The third setting has the low and high cuts both at 150 Hz.
    const Settings settings[] = { { 2.0f, 0.5f, 80.0f, 250.0f, 0.0f, 0.0f, 0.0f, true },
                                  { 9.5f, 1.0f, 40.0f, 500.0f, 7.5f, -4.0f, -3.0f, true },
                                  { 6.0f, 0.8f, 150.0f, 150.0f, -12.0f, 12.0f, 6.0f, false } };
    for (int index = 0; index < 4; ++index)
        for (int mode : { 0, 1, 2, 7 })
            for (int channels : { 1, 2 })
                for (const auto& s : settings)
                {
                    auto p = defaultSnapshot();
                    p.oversamplingIndex = index;
                    p.mode = mode;
                    p.drive = s.drive;
                    p.mix = s.mix;
                    p.lowCut = s.low;
                    p.highCut = s.high;
                    p.tone = s.tone;
                    p.presence = s.presence;
                    p.outputGain = juce::Decibels::decibelsToGain (s.outputDb);
                    p.autoGain = s.autoGain;

                    // 44.1 kHz, so the comparison also covers a rate other than 48 kHz.
                    constexpr double rate = 44100.0;
                    constexpr int block = 300;
                    SaturationEngine engine;
                    engine.setParameters (p);
                    engine.prepare (rate, block, channels);
                    PlainChain plain (p, rate, block, channels);

                    // The seed differs for each oversampling index, mode and channel count, but
                    // repeats across the three settings.
                    juce::Random rng (index * 100 + mode * 10 + channels);
                    for (int b = 0; b < 12; ++b)
                    {
                        juce::AudioBuffer<float> input (channels, block);
                        for (int ch = 0; ch < channels; ++ch)
                            for (int i = 0; i < block; ++i)
                                input.setSample (ch, i,
                                                 0.6f * std::sin (0.013f * (float) (b * block + i) * (float) (ch + 1))
                                                     + 0.3f * (rng.nextFloat() - 0.5f));
                        // The engine and the plain chain each get their own copy of the same
                        // block.
                        auto a = input, e = input;
                        // The parameters are set again every block with unchanged values, as a
                        // host would. These are the still settings under which the output must
                        // match exactly.
                        engine.setParameters (p);
                        engine.process (a);
                        plain.process (e);
                        for (int ch = 0; ch < channels; ++ch)
                            for (int i = 0; i < block; ++i)
                                ASSERT_EQ (a.getSample (ch, i), e.getSample (ch, i))
                                    << oversamplingFactors[(size_t) index] << "X, mode " << mode << ", " << channels
                                    << " ch, drive " << s.drive << ", block " << b << ", channel " << ch << ", sample "
                                    << i;
                    }
                }
}
