#include "SaturationEngine.h"
#include "SaturationCurve.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float bandEdgeFloor = 20.0f;
constexpr float minimumBandWidth = 1.0f;
constexpr float envelopeAttackSeconds = 0.01f;
constexpr float envelopeReleaseSeconds = 0.05f;
constexpr float autoGainGuard = 1e-9f;
constexpr float autoGainMin = 0.1f;
constexpr float autoGainMax = 4.0f;
constexpr float tonePivotHz = 700.0f;
constexpr float presenceHz = 4000.0f;
constexpr double smoothingSeconds = 0.02;
constexpr int maxChainChannels = 2; // the shelves hold state for two channels

int clampIndex (int index) noexcept { return std::clamp (index, 0, 3); }
} // namespace

void SaturationEngine::prepare (double newSampleRate, int newMaxBlockSize, int newNumChannels)
{
    sampleRate = newSampleRate;
    numChannels = std::max (1, newNumChannels);
    maxBlockSize = std::max (1, newMaxBlockSize);

    for (size_t i = 0; i < oversamplers.size(); ++i)
    {
        if (i == 0)
        {
            oversamplers[i].reset();
        }
        else
        {
            auto os = std::make_unique<juce::dsp::Oversampling<float>> (
                (size_t) numChannels, i, juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple, true, true);
            os->initProcessing ((size_t) maxBlockSize);
            oversamplers[i] = std::move (os);
        }
    }

    const auto raisedBlockSize = (size_t) maxBlockSize * (size_t) oversamplingFactors.back();
    for (auto* values :
         { &driveValues, &mixValues, &gainValues, &bandValues[0], &bandValues[1], &shapedValues[0], &shapedValues[1] })
        values->assign (raisedBlockSize, 0.0f);

    // Ramp lengths are counted at the base rate for all four smoothers.
    driveSmoothed.reset (sampleRate, smoothingSeconds);
    mixSmoothed.reset (sampleRate, smoothingSeconds);
    outputGainSmoothed.reset (sampleRate, smoothingSeconds);
    autoGainSmoothed.reset (sampleRate, smoothingSeconds);

    driveSmoothed.setCurrentAndTargetValue (params.drive);
    mixSmoothed.setCurrentAndTargetValue (params.mix);
    outputGainSmoothed.setCurrentAndTargetValue (params.outputGain);
    autoGainSmoothed.setCurrentAndTargetValue (1.0f);

    crossoverLow = params.lowFreq;
    crossoverHigh = params.highFreq;
    updateCrossover();

    lastTone = lastPresence = 1e9f;
    updateToneFilters();

    prepared = true;

    for (size_t i = 0; i < oversamplers.size(); ++i)
    {
        if (oversamplers[i] != nullptr)
            oversamplers[i]->reset();
        bandHighPass[i].reset();
        bandLowPass[i].reset();
    }

    toneLowShelf.clearState();
    toneHighShelf.clearState();
    presenceShelf.clearState();
    bandMeanSquare = shapedMeanSquare = 0.0f;
    autoGainSmoothed.setCurrentAndTargetValue (1.0f);
}

void SaturationEngine::setParameters (const SaturationParameters& p)
{
    const int newIndex = clampIndex (p.oversamplingIndex);
    const int oldIndex = clampIndex (params.oversamplingIndex);

    params = p;
    params.oversamplingIndex = newIndex;

    driveSmoothed.setTargetValue (p.drive);
    mixSmoothed.setTargetValue (p.mix);
    outputGainSmoothed.setTargetValue (p.outputGain);

    crossoverLow = p.lowFreq;
    crossoverHigh = p.highFreq;
    updateCrossover();
    updateToneFilters();

    // The path being switched to starts clean; the one left keeps its stale state
    // until it is selected again.
    if (newIndex != oldIndex && prepared)
        resetPath (newIndex);
}

void SaturationEngine::resetPath (int index)
{
    if (oversamplers[(size_t) index] != nullptr)
        oversamplers[(size_t) index]->reset();
    bandHighPass[(size_t) index].reset();
    bandLowPass[(size_t) index].reset();
    bandMeanSquare = shapedMeanSquare = 0.0f;
}

void SaturationEngine::process (juce::AudioBuffer<float>& buffer)
{
    const int numSamples = buffer.getNumSamples();
    if (numSamples == 0)
        return;

    const int index = clampIndex (params.oversamplingIndex);
    buffer.setNotClear();
    juce::dsp::AudioBlock<float> block (buffer);

    // Hosts must not exceed the prepared block size; if one does, work through it in
    // prepared-size pieces (every stage runs sample by sample, so the result is the same).
    for (int start = 0; start < numSamples; start += maxBlockSize)
    {
        const int length = std::min (maxBlockSize, numSamples - start);
        auto chunk = block.getSubBlock ((size_t) start, (size_t) length);

        if (index > 0 && oversamplers[(size_t) index] != nullptr)
        {
            auto& os = *oversamplers[(size_t) index];
            auto up = os.processSamplesUp (chunk);
            processAtRate (up, index, oversamplingFactors[(size_t) index] * sampleRate);
            os.processSamplesDown (chunk);
        }
        else
        {
            processAtRate (chunk, 0, sampleRate);
        }

        applyPostStage (chunk);
    }

    recoverFromNonFiniteState();
}

void SaturationEngine::processAtRate (juce::dsp::AudioBlock<float>& block, int index, double rate)
{
    // One loop per channel count and curve, so neither is decided per sample.
    const int n = std::min ({ numChannels, (int) block.getNumChannels(), maxChainChannels });
    const int mode = params.mode;
    if (n == 2)
    {
        switch (mode)
        {
            case modeWarm:
                return processAtRateFor<2, modeWarm> (block, index, rate);
            case modeGrit:
                return processAtRateFor<2, modeGrit> (block, index, rate);
            case modeCrush:
                return processAtRateFor<2, modeCrush> (block, index, rate);
            default:
                return processAtRateFor<2, -1> (block, index, rate);
        }
    }
    if (n == 1)
    {
        switch (mode)
        {
            case modeWarm:
                return processAtRateFor<1, modeWarm> (block, index, rate);
            case modeGrit:
                return processAtRateFor<1, modeGrit> (block, index, rate);
            case modeCrush:
                return processAtRateFor<1, modeCrush> (block, index, rate);
            default:
                return processAtRateFor<1, -1> (block, index, rate);
        }
    }
}

// The raised-rate pass in four loops over the block. Every value is computed with the same
// operations in the same order as a single frame-by-frame loop would; splitting the loops lets
// the state of each stage stay in registers (nothing written to the audio buffer can alias it)
// and lets the compiler vectorise the independent parts. mode -1 stands for any other curve.
template <int numChans, int mode>
void SaturationEngine::processAtRateFor (juce::dsp::AudioBlock<float>& block, int index, double rate)
{
    const float kA = 1.0f - std::exp (-1.0f / (float) (rate * envelopeAttackSeconds));
    const float kR = 1.0f - std::exp (-1.0f / (float) (rate * envelopeReleaseSeconds));
    const float divisor = (float) numChans;
    const bool autoOn = params.autoGain;
    const int runtimeMode = params.mode;
    const auto numFrames = block.getNumSamples();

    // 1. The drive and mix ramps: one step per raised-rate frame.
    {
        auto drive = driveSmoothed;
        auto mix = mixSmoothed;
        for (size_t j = 0; j < numFrames; ++j)
        {
            driveValues[j] = drive.getNextValue();
            mixValues[j] = mix.getNextValue();
        }
        driveSmoothed = drive;
        mixSmoothed = mix;
    }

    // 2. Band filters and curve.
    if constexpr (numChans == 2)
    {
        filterAndShapeStereo<mode> (block, index);
    }
    else
    {
        auto highPass = bandHighPass[(size_t) index];
        auto lowPass = bandLowPass[(size_t) index];
        const float* x = block.getChannelPointer (0);
        for (size_t j = 0; j < numFrames; ++j)
        {
            const float band = lowPass.processSample<true> (0, highPass.processSample<false> (0, x[j]));
            bandValues[0][j] = band;
            shapedValues[0][j] = saturateSample (band, driveValues[j], mode >= 0 ? mode : runtimeMode);
        }
        bandHighPass[(size_t) index] = highPass;
        bandLowPass[(size_t) index] = lowPass;
    }

    // 3. Level detector and auto gain: the part that runs frame by frame.
    {
        auto autoGain = autoGainSmoothed;
        float bandMS = bandMeanSquare, shapedMS = shapedMeanSquare;
        for (size_t j = 0; j < numFrames; ++j)
        {
            float sumBand = 0.0f, sumShaped = 0.0f;
            for (int ch = 0; ch < numChans; ++ch)
            {
                const float band = bandValues[(size_t) ch][j];
                const float shaped = shapedValues[(size_t) ch][j];
                sumBand += band * band;
                sumShaped += shaped * shaped;
            }

            const float mb = sumBand / divisor;
            const float ms = sumShaped / divisor;
            bandMS += (mb - bandMS) * (mb > bandMS ? kA : kR);
            shapedMS += (ms - shapedMS) * (ms > shapedMS ? kA : kR);

            float g = 1.0f;
            if (autoOn)
            {
                g = std::sqrt (bandMS) / (std::sqrt (shapedMS) + autoGainGuard);
                g = g < autoGainMin ? autoGainMin : std::min (g, autoGainMax);
            }
            autoGain.setTargetValue (g);
            gainValues[j] = autoGain.getNextValue();
        }
        autoGainSmoothed = autoGain;
        bandMeanSquare = bandMS;
        shapedMeanSquare = shapedMS;
    }

    // 4. The band replaced by the gain-matched shaped band, blended with the dry input.
    for (int ch = 0; ch < numChans; ++ch)
    {
        float* out = block.getChannelPointer ((size_t) ch);
        const float* band = bandValues[(size_t) ch].data();
        const float* shaped = shapedValues[(size_t) ch].data();
        const float* gain = gainValues.data();
        const float* mix = mixValues.data();
        for (size_t j = 0; j < numFrames; ++j)
        {
            const float x = out[j];
            out[j] = x + (((x - band[j]) + gain[j] * shaped[j]) - x) * mix[j];
        }
    }
}

// Both channels' band filters at once, left and right side by side in one SIMD register; the
// lanes see exactly the scalar operations, so the results are bit for bit those of the scalar
// filters. Compilers without vector extensions take the scalar route.
template <int mode>
void SaturationEngine::filterAndShapeStereo (juce::dsp::AudioBlock<float>& block, int index)
{
    const auto numFrames = block.getNumSamples();
    const int runtimeMode = params.mode;
    auto& hp = bandHighPass[(size_t) index];
    auto& lp = bandLowPass[(size_t) index];
    const float* xl = block.getChannelPointer (0);
    const float* xr = block.getChannelPointer (1);
    float* bandL = bandValues[0].data();
    float* bandR = bandValues[1].data();

#if defined(__GNUC__) || defined(__clang__)
    using Lanes = float __attribute__ ((vector_size (16)));
    const Lanes hk = Lanes{} + (hp.R2 + hp.g), hg = Lanes{} + hp.g, hh = Lanes{} + hp.h;
    const Lanes lk = Lanes{} + (lp.R2 + lp.g), lg = Lanes{} + lp.g, lh = Lanes{} + lp.h;
    Lanes h1{ hp.s1[0], hp.s1[1], 0.0f, 0.0f }, h2{ hp.s2[0], hp.s2[1], 0.0f, 0.0f };
    Lanes h3{ hp.s3[0], hp.s3[1], 0.0f, 0.0f }, h4{ hp.s4[0], hp.s4[1], 0.0f, 0.0f };
    Lanes l1{ lp.s1[0], lp.s1[1], 0.0f, 0.0f }, l2{ lp.s2[0], lp.s2[1], 0.0f, 0.0f };
    Lanes l3{ lp.s3[0], lp.s3[1], 0.0f, 0.0f }, l4{ lp.s4[0], lp.s4[1], 0.0f, 0.0f };

    for (size_t j = 0; j < numFrames; ++j)
    {
        const Lanes x{ xl[j], xr[j], 0.0f, 0.0f };

        // High-pass: the second section takes the first one's high-pass output.
        Lanes yH = (x - hk * h1 - h2) * hh;
        Lanes yB = hg * yH + h1;
        h1 = hg * yH + yB;
        Lanes yL = hg * yB + h2;
        h2 = hg * yB + yL;
        Lanes yH2 = (yH - hk * h3 - h4) * hh;
        Lanes yB2 = hg * yH2 + h3;
        h3 = hg * yH2 + yB2;
        Lanes yL2 = hg * yB2 + h4;
        h4 = hg * yB2 + yL2;

        // Low-pass: the second section takes the first one's low-pass output.
        yH = (yH2 - lk * l1 - l2) * lh;
        yB = lg * yH + l1;
        l1 = lg * yH + yB;
        yL = lg * yB + l2;
        l2 = lg * yB + yL;
        yH2 = (yL - lk * l3 - l4) * lh;
        yB2 = lg * yH2 + l3;
        l3 = lg * yH2 + yB2;
        yL2 = lg * yB2 + l4;
        l4 = lg * yB2 + yL2;

        bandL[j] = yL2[0];
        bandR[j] = yL2[1];
    }

    for (int ch = 0; ch < 2; ++ch)
    {
        hp.s1[ch] = h1[ch];
        hp.s2[ch] = h2[ch];
        hp.s3[ch] = h3[ch];
        hp.s4[ch] = h4[ch];
        lp.s1[ch] = l1[ch];
        lp.s2[ch] = l2[ch];
        lp.s3[ch] = l3[ch];
        lp.s4[ch] = l4[ch];
    }
#else
    for (int ch = 0; ch < 2; ++ch)
    {
        auto highPass = hp, lowPass = lp;
        const float* x = ch == 0 ? xl : xr;
        float* band = ch == 0 ? bandL : bandR;
        for (size_t j = 0; j < numFrames; ++j)
            band[j] = lowPass.processSample<true> (ch, highPass.processSample<false> (ch, x[j]));
        hp.s1[ch] = highPass.s1[ch];
        hp.s2[ch] = highPass.s2[ch];
        hp.s3[ch] = highPass.s3[ch];
        hp.s4[ch] = highPass.s4[ch];
        lp.s1[ch] = lowPass.s1[ch];
        lp.s2[ch] = lowPass.s2[ch];
        lp.s3[ch] = lowPass.s3[ch];
        lp.s4[ch] = lowPass.s4[ch];
    }
#endif

    for (int ch = 0; ch < 2; ++ch)
    {
        const float* band = bandValues[(size_t) ch].data();
        float* shaped = shapedValues[(size_t) ch].data();
        for (size_t j = 0; j < numFrames; ++j)
            shaped[j] = saturateSample (band[j], driveValues[j], mode >= 0 ? mode : runtimeMode);
    }
}

void SaturationEngine::applyPostStage (juce::dsp::AudioBlock<float>& block)
{
    const int n = std::min ({ (int) block.getNumChannels(), numChannels, maxChainChannels });
    if (n == 2)
        applyPostStageFor<2> (block);
    else if (n == 1)
        applyPostStageFor<1> (block);
}

template <int numChans>
void SaturationEngine::applyPostStageFor (juce::dsp::AudioBlock<float>& block)
{
    // Filter and ramp state in locals for the block (see processAtRateFor).
    auto lowShelf = toneLowShelf, highShelf = toneHighShelf, presence = presenceShelf;
    auto outputGain = outputGainSmoothed;

    float* channels[(size_t) numChans]{};
    for (int ch = 0; ch < numChans; ++ch)
        channels[ch] = block.getChannelPointer ((size_t) ch);

    const auto numFrames = block.getNumSamples();
    for (size_t i = 0; i < numFrames; ++i)
    {
        const float gain = outputGain.getNextValue();
        for (int ch = 0; ch < numChans; ++ch)
        {
            float y = lowShelf.processSample (ch, channels[ch][i]);
            y = highShelf.processSample (ch, y);
            y = presence.processSample (ch, y);
            channels[ch][i] = y * gain;
        }
    }

    toneLowShelf = lowShelf;
    toneHighShelf = highShelf;
    presenceShelf = presence;
    outputGainSmoothed = outputGain;
}

void SaturationEngine::updateCrossover()
{
    for (size_t i = 0; i < bandHighPass.size(); ++i)
    {
        const float ceiling = (float) (sampleRate * oversamplingFactors[i] * 0.5) - 1.0f;
        const float low = crossoverLow < bandEdgeFloor ? bandEdgeFloor : std::min (ceiling, crossoverLow);
        const float high =
            low + minimumBandWidth > crossoverHigh ? low + minimumBandWidth : std::min (ceiling, crossoverHigh);
        bandHighPass[i].setCutoffFrequency (sampleRate * oversamplingFactors[i], low);
        bandLowPass[i].setCutoffFrequency (sampleRate * oversamplingFactors[i], high);
    }
}

void SaturationEngine::updateToneFilters()
{
    // Exact comparisons on purpose: any change (and a NaN) recomputes.
    if (! juce::exactlyEqual (params.tone, lastTone))
    {
        makeLowShelf (toneLowShelf, sampleRate, tonePivotHz, -0.5f * params.tone);
        makeHighShelf (toneHighShelf, sampleRate, tonePivotHz, 0.5f * params.tone);
        lastTone = params.tone;
    }
    if (! juce::exactlyEqual (params.presence, lastPresence))
    {
        makeHighShelf (presenceShelf, sampleRate, presenceHz, params.presence);
        lastPresence = params.presence;
    }
}

int SaturationEngine::getLatencySamples() const
{
    const int index = clampIndex (params.oversamplingIndex);
    if (index == 0 || oversamplers[(size_t) index] == nullptr)
        return 0;
    return (int) oversamplers[(size_t) index]->getLatencyInSamples();
}

void SaturationEngine::recoverFromNonFiniteState()
{
    // A non-finite input sample would otherwise stay in the recursive filters and envelopes
    // for ever. The envelopes and shelf states see every processed sample, so checking them
    // once per block is enough to notice; the current path then starts clean.
    const float probe = bandMeanSquare + shapedMeanSquare + autoGainSmoothed.getCurrentValue() + toneLowShelf.z1[0]
                        + toneLowShelf.z1[1] + toneHighShelf.z1[0] + toneHighShelf.z1[1] + presenceShelf.z1[0]
                        + presenceShelf.z1[1];
    if (std::isfinite (probe))
        return;

    resetPath (clampIndex (params.oversamplingIndex));
    toneLowShelf.clearState();
    toneHighShelf.clearState();
    presenceShelf.clearState();
    autoGainSmoothed.setCurrentAndTargetValue (1.0f);
}
