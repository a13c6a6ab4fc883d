/*
 * A plain reference model of the whole saturation chain, fixed at the settings it is built with.
 * Each frame first passes through the raised-rate stage in raised(): the signal is split into a
 * band by the high-pass and low-pass filters, the band is shaped by the curve, cleared of DC and
 * levelled by auto gain, and then mixed back in place of the clean band. After that stage come the
 * three shelves and the output gain at the base rate. Filter, smoother and envelope state carry
 * over between calls, so blocks must be handed over in order, one after another.
 */
#pragma once

// A plain, frame-by-frame scalar implementation of the saturation chain at still settings, built
// from the framework's own parts (its oversampler, Linkwitz-Riley filters and smoothers): what
// the optimised engine is checked against.
#include "dsp/SaturationCurve.h"
#include "dsp/SaturationEngine.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace plainchain
{
using Smoothed = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;

/** One biquad section, transposed direct form II, as plainly as it can be written. */
struct PlainBiquad
{
    float b0, b1, b2, a1, a2;
    // Filter state for each channel, so `ch` can only be 0 or 1.
    float z1[2]{}, z2[2]{};

    explicit PlainBiquad (const StereoBiquad& c)
        : b0 (c.b0)
        , b1 (c.b1)
        , b2 (c.b2)
        , a1 (c.a1)
        , a2 (c.a2)
    {
    }

    // Transposed direct form II: a1 and a2 enter with a minus sign, so they are the denominator
    // coefficients of a monic (a0 = 1) biquad.
    float process (int ch, float in)
    {
        const float out = b0 * in + z1[ch];
        z1[ch] = b1 * in - a1 * out + z2[ch];
        z2[ch] = b2 * in - a2 * out;
        return out;
    }
};

/** The whole chain at still settings, one frame at a time. With a band buffer, process() also
    writes there the shaped band as it is added back (after the curve, the DC blocker and auto
    gain, before the mix), brought to the base rate by a second bare oversampler of the same
    settings: at the raised rate its up-sampled block is overwritten with the band, then
    down-sampled. */
class PlainChain
{
public:
    PlainChain (const SaturationParameters& p, double baseRate, int maxBlock, int channels)
        : params (p)
        , numChannels (channels)
        , rate (baseRate * oversamplingFactors[(size_t) p.oversamplingIndex])
    {
        // Index 0 leaves both oversamplers null, so the raised rate is the base rate. The band
        // oversampler has the same settings as the main one, so its filtering and latency match
        // the main path.
        if (p.oversamplingIndex > 0)
        {
            oversampler = std::make_unique<juce::dsp::Oversampling<float>> (
                (size_t) channels, (size_t) p.oversamplingIndex,
                juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple, true, true);
            oversampler->initProcessing ((size_t) maxBlock);
            oversampler->reset();
            bandOversampler = std::make_unique<juce::dsp::Oversampling<float>> (
                (size_t) channels, (size_t) p.oversamplingIndex,
                juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple, true, true);
            bandOversampler->initProcessing ((size_t) maxBlock);
            bandOversampler->reset();
        }
        // Room for 8 raised samples per base sample, the largest raise these buffers allow.
        for (auto& values : raisedBand)
            values.assign ((size_t) (maxBlock * 8), 0.0f);
        // Both cutoffs are kept below the raised Nyquist. At 48 kHz and 1x the ceiling is 23999
        // Hz. A low cut of 10 Hz becomes 20 Hz, and a high cut of 15 Hz with that low cut becomes
        // 21 Hz.
        const float ceiling = (float) (rate * 0.5) - 1.0f;
        const float low = p.lowCut < 20.0f ? 20.0f : std::min (ceiling, p.lowCut);
        const float high = low + 1.0f > p.highCut ? low + 1.0f : std::min (ceiling, p.highCut);
        for (auto* f : { &highPass, &lowPass })
            f->prepare ({ rate, (juce::uint32) (maxBlock * 8), (juce::uint32) channels });
        highPass.setType (juce::dsp::LinkwitzRileyFilterType::highpass);
        lowPass.setType (juce::dsp::LinkwitzRileyFilterType::lowpass);
        highPass.setCutoffFrequency (low);
        lowPass.setCutoffFrequency (high);

        // Ramps of 20 ms. Setting the current value equal to the target means no ramp ever runs at
        // still settings.
        for (auto* s : { &drive, &mix, &autoGain })
            s->reset (rate, 0.02);
        drive.setCurrentAndTargetValue (p.drive);
        mix.setCurrentAndTargetValue (p.mix);
        autoGain.setCurrentAndTargetValue (1.0f);
        // Output gain runs at the base rate because it is applied after the signal is brought back
        // down.
        outputGain.reset (baseRate, 0.02);
        outputGain.setCurrentAndTargetValue (p.outputGain);
        // Pole of a one-pole DC blocker near 5 Hz. At a raised rate of 48 kHz it is about 0.99935.
        dcR = (float) std::exp (-juce::MathConstants<double>::twoPi * 5.0 / rate);

        // The shelves are designed at the base rate and run after down-sampling. Each emplace
        // copies the coefficients, so `c` can be reused. They run in order: low shelf, high shelf,
        // presence.
        StereoBiquad c;
        makeLowShelf (c, baseRate, 700.0f, -0.5f * p.tone);
        shelves.emplace_back (c);
        makeHighShelf (c, baseRate, 700.0f, 0.5f * p.tone);
        shelves.emplace_back (c);
        makeHighShelf (c, baseRate, 4000.0f, p.presence);
        shelves.emplace_back (c);
    }

    void process (juce::AudioBuffer<float>& buffer, juce::AudioBuffer<float>* band = nullptr)
    {
        juce::dsp::AudioBlock<float> block (buffer);
        // The input is copied before the buffer is overwritten. The band oversampler's up-sampling
        // then sees the same signal the main one did, so its filter state stays in step.
        if (band != nullptr)
            band->makeCopyOf (buffer); // the input, for the band's up-sampler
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
        if (band != nullptr)
        {
            juce::dsp::AudioBlock<float> bandBlock (*band);
            // With no oversampler, `up` is the band buffer itself and the raised band lands in it
            // directly.
            auto up = bandOversampler != nullptr ? bandOversampler->processSamplesUp (bandBlock) : bandBlock;
            for (int ch = 0; ch < numChannels; ++ch)
                for (size_t j = 0; j < up.getNumSamples(); ++j)
                    up.setSample (ch, (int) j, raisedBand[(size_t) ch][j]);
            if (bandOversampler != nullptr)
                bandOversampler->processSamplesDown (bandBlock);
        }
        // The shelves and output gain touch only the main buffer. The band output leaves before
        // them.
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
        // One-pole coefficients for 10 ms attack and 50 ms release. At 48 kHz, kA = 1 -
        // exp(-1/480) ≈ 0.00208.
        const float kA = 1.0f - std::exp (-1.0f / (float) (rate * 0.01f));
        const float kR = 1.0f - std::exp (-1.0f / (float) (rate * 0.05f));
        for (size_t j = 0; j < block.getNumSamples(); ++j)
        {
            // Drive and mix advance once per frame and are shared by both channels.
            const float d = drive.getNextValue(), m = mix.getNextValue();
            float x[2], band[2], shaped[2], sumBand = 0.0f, sumShaped = 0.0f;
            for (int ch = 0; ch < numChannels; ++ch)
            {
                x[ch] = block.getSample (ch, (int) j);
                band[ch] = lowPass.processSample (ch, highPass.processSample (ch, x[ch]));
                const float s = saturateSample (band[ch], d, params.mode);
                // DC blocker, y[n] = s[n] - s[n-1] + dcR * y[n-1].
                shaped[ch] = (s - dcIn[ch]) + dcR * dcOut[ch];
                dcIn[ch] = s;
                dcOut[ch] = shaped[ch];
                sumBand += band[ch] * band[ch];
                sumShaped += shaped[ch] * shaped[ch];
            }
            const float mb = sumBand / (float) numChannels, ms = sumShaped / (float) numChannels;
            // The mean squares rise with the attack coefficient and fall with the release
            // coefficient.
            bandMS += (mb - bandMS) * (mb > bandMS ? kA : kR);
            shapedMS += (ms - shapedMS) * (ms > shapedMS ? kA : kR);
            float g = 1.0f;
            if (params.autoGain)
                g = std::clamp (std::sqrt (bandMS) / (std::sqrt (shapedMS) + 1e-9f), 0.1f, 4.0f);
            autoGain.setTargetValue (g);
            const float gain = autoGain.getNextValue();
            for (int ch = 0; ch < numChannels; ++ch)
            {
                // At mix 0 the result is x. At mix 1 it is x with its band replaced by the gained,
                // shaped band.
                block.setSample (ch, (int) j, x[ch] + (((x[ch] - band[ch]) + gain * shaped[ch]) - x[ch]) * m);
                raisedBand[(size_t) ch][j] = gain * shaped[ch];
            }
        }
    }

    SaturationParameters params;
    int numChannels;
    double rate;
    std::unique_ptr<juce::dsp::Oversampling<float>> oversampler, bandOversampler;
    // Gained shaped band per channel at the raised rate, kept for process() to hand out.
    std::vector<float> raisedBand[2];
    juce::dsp::LinkwitzRileyFilter<float> highPass, lowPass;
    Smoothed drive, mix, autoGain, outputGain;
    // DC blocker memory (last input, last output) and the smoothed mean squares, all carried
    // between blocks.
    float dcR = 0.0f, dcIn[2]{}, dcOut[2]{}, bandMS = 0.0f, shapedMS = 0.0f;
    std::vector<PlainBiquad> shelves;
};
} // namespace plainchain
