// The engine against a plain, frame-by-frame scalar implementation of the same formulas, built
// from the framework's own parts (its oversampler, Linkwitz-Riley filters and smoothers): at
// still settings the optimised engine must give the same output to the sample.
#include "plugin/ParameterSnapshot.h"
#include "dsp/SaturationCurve.h"
#include "dsp/SaturationEngine.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using Smoothed = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;

/** One biquad section, transposed direct form II, as plainly as it can be written. */
struct PlainBiquad
{
    float b0, b1, b2, a1, a2;
    float z1[2]{}, z2[2]{};

    explicit PlainBiquad (const StereoBiquad& c)
        : b0 (c.b0)
        , b1 (c.b1)
        , b2 (c.b2)
        , a1 (c.a1)
        , a2 (c.a2)
    {
    }

    float process (int ch, float in)
    {
        const float out = b0 * in + z1[ch];
        z1[ch] = b1 * in - a1 * out + z2[ch];
        z2[ch] = b2 * in - a2 * out;
        return out;
    }
};

/** The whole chain at still settings, one frame at a time. */
class PlainChain
{
public:
    PlainChain (const SaturationParameters& p, double baseRate, int maxBlock, int channels)
        : params (p)
        , numChannels (channels)
        , rate (baseRate * oversamplingFactors[(size_t) p.oversamplingIndex])
    {
        if (p.oversamplingIndex > 0)
        {
            oversampler = std::make_unique<juce::dsp::Oversampling<float>> (
                (size_t) channels, (size_t) p.oversamplingIndex,
                juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple, true, true);
            oversampler->initProcessing ((size_t) maxBlock);
            oversampler->reset();
        }
        const float ceiling = (float) (rate * 0.5) - 1.0f;
        const float low = p.lowCut < 20.0f ? 20.0f : std::min (ceiling, p.lowCut);
        const float high = low + 1.0f > p.highCut ? low + 1.0f : std::min (ceiling, p.highCut);
        for (auto* f : { &highPass, &lowPass })
            f->prepare ({ rate, (juce::uint32) (maxBlock * 8), (juce::uint32) channels });
        highPass.setType (juce::dsp::LinkwitzRileyFilterType::highpass);
        lowPass.setType (juce::dsp::LinkwitzRileyFilterType::lowpass);
        highPass.setCutoffFrequency (low);
        lowPass.setCutoffFrequency (high);

        for (auto* s : { &drive, &mix, &autoGain })
            s->reset (rate, 0.02);
        drive.setCurrentAndTargetValue (p.drive);
        mix.setCurrentAndTargetValue (p.mix);
        autoGain.setCurrentAndTargetValue (1.0f);
        outputGain.reset (baseRate, 0.02);
        outputGain.setCurrentAndTargetValue (p.outputGain);
        dcR = (float) std::exp (-juce::MathConstants<double>::twoPi * 5.0 / rate);

        StereoBiquad c;
        makeLowShelf (c, baseRate, 700.0f, -0.5f * p.tone);
        shelves.emplace_back (c);
        makeHighShelf (c, baseRate, 700.0f, 0.5f * p.tone);
        shelves.emplace_back (c);
        makeHighShelf (c, baseRate, 4000.0f, p.presence);
        shelves.emplace_back (c);
    }

    void process (juce::AudioBuffer<float>& buffer)
    {
        juce::dsp::AudioBlock<float> block (buffer);
        if (oversampler != nullptr)
        {
            auto up = oversampler->processSamplesUp (block);
            raised (up);
            oversampler->processSamplesDown (block);
        }
        else
        {
            raised (block);
        }
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const float g = outputGain.getNextValue();
            for (int ch = 0; ch < numChannels; ++ch)
            {
                float y = buffer.getSample (ch, i);
                for (auto& s : shelves)
                    y = s.process (ch, y);
                buffer.setSample (ch, i, y * g);
            }
        }
    }

private:
    void raised (juce::dsp::AudioBlock<float>& block)
    {
        const float kA = 1.0f - std::exp (-1.0f / (float) (rate * 0.01f));
        const float kR = 1.0f - std::exp (-1.0f / (float) (rate * 0.05f));
        for (size_t j = 0; j < block.getNumSamples(); ++j)
        {
            const float d = drive.getNextValue(), m = mix.getNextValue();
            float x[2], band[2], shaped[2], sumBand = 0.0f, sumShaped = 0.0f;
            for (int ch = 0; ch < numChannels; ++ch)
            {
                x[ch] = block.getSample (ch, (int) j);
                band[ch] = lowPass.processSample (ch, highPass.processSample (ch, x[ch]));
                const float s = saturateSample (band[ch], d, params.mode);
                shaped[ch] = (s - dcIn[ch]) + dcR * dcOut[ch];
                dcIn[ch] = s;
                dcOut[ch] = shaped[ch];
                sumBand += band[ch] * band[ch];
                sumShaped += shaped[ch] * shaped[ch];
            }
            const float mb = sumBand / (float) numChannels, ms = sumShaped / (float) numChannels;
            bandMS += (mb - bandMS) * (mb > bandMS ? kA : kR);
            shapedMS += (ms - shapedMS) * (ms > shapedMS ? kA : kR);
            float g = 1.0f;
            if (params.autoGain)
                g = std::clamp (std::sqrt (bandMS) / (std::sqrt (shapedMS) + 1e-9f), 0.1f, 4.0f);
            autoGain.setTargetValue (g);
            const float gain = autoGain.getNextValue();
            for (int ch = 0; ch < numChannels; ++ch)
                block.setSample (ch, (int) j, x[ch] + (((x[ch] - band[ch]) + gain * shaped[ch]) - x[ch]) * m);
        }
    }

    SaturationParameters params;
    int numChannels;
    double rate;
    std::unique_ptr<juce::dsp::Oversampling<float>> oversampler;
    juce::dsp::LinkwitzRileyFilter<float> highPass, lowPass;
    Smoothed drive, mix, autoGain, outputGain;
    float dcR = 0.0f, dcIn[2]{}, dcOut[2]{}, bandMS = 0.0f, shapedMS = 0.0f;
    std::vector<PlainBiquad> shelves;
};
} // namespace

TEST (ReferenceChain, EngineEqualsThePlainChainAtEveryOversamplingChoiceAndCurve)
{
    struct Settings
    {
        float drive, mix, low, high, tone, presence, outputDb;
        bool autoGain;
    };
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

                    constexpr double rate = 44100.0;
                    constexpr int block = 300;
                    SaturationEngine engine;
                    engine.setParameters (p);
                    engine.prepare (rate, block, channels);
                    PlainChain plain (p, rate, block, channels);

                    juce::Random rng (index * 100 + mode * 10 + channels);
                    for (int b = 0; b < 12; ++b)
                    {
                        juce::AudioBuffer<float> input (channels, block);
                        for (int ch = 0; ch < channels; ++ch)
                            for (int i = 0; i < block; ++i)
                                input.setSample (ch, i,
                                                 0.6f * std::sin (0.013f * (float) (b * block + i) * (float) (ch + 1))
                                                     + 0.3f * (rng.nextFloat() - 0.5f));
                        auto a = input, e = input;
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
