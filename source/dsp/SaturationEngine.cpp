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

        const auto factor = oversamplingFactors[i];
        const juce::dsp::ProcessSpec spec { sampleRate * factor, (juce::uint32) (maxBlockSize * factor),
                                            (juce::uint32) numChannels };
        bandHighPass[i].prepare (spec);
        bandLowPass[i].prepare (spec);
        bandHighPass[i].setType (juce::dsp::LinkwitzRileyFilterType::highpass);
        bandLowPass[i].setType (juce::dsp::LinkwitzRileyFilterType::lowpass);
    }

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
    const int n = std::min ({ numChannels, (int) block.getNumChannels(), maxChainChannels });
    const float kA = 1.0f - std::exp (-1.0f / (float) (rate * envelopeAttackSeconds));
    const float kR = 1.0f - std::exp (-1.0f / (float) (rate * envelopeReleaseSeconds));
    const float divisor = (float) std::max (n, 1);
    const int mode = params.mode;
    const bool autoOn = params.autoGain;

    auto& highPass = bandHighPass[(size_t) index];
    auto& lowPass = bandLowPass[(size_t) index];

    float* channels[maxChainChannels] {};
    for (int ch = 0; ch < n; ++ch)
        channels[ch] = block.getChannelPointer ((size_t) ch);

    const auto numFrames = block.getNumSamples();
    for (size_t j = 0; j < numFrames; ++j)
    {
        const float drive = driveSmoothed.getNextValue();
        const float mix = mixSmoothed.getNextValue();

        float xs[maxChainChannels], bands[maxChainChannels], shapedValues[maxChainChannels];
        float sumBand = 0.0f, sumShaped = 0.0f;

        for (int ch = 0; ch < n; ++ch)
        {
            const float x = channels[ch][j];
            const float band = lowPass.processSample (ch, highPass.processSample (ch, x));
            const float shaped = saturateSample (band, drive, mode);
            xs[ch] = x;
            bands[ch] = band;
            shapedValues[ch] = shaped;
            sumBand += band * band;
            sumShaped += shaped * shaped;
        }

        const float mb = sumBand / divisor;
        const float ms = sumShaped / divisor;
        bandMeanSquare += (mb - bandMeanSquare) * (mb > bandMeanSquare ? kA : kR);
        shapedMeanSquare += (ms - shapedMeanSquare) * (ms > shapedMeanSquare ? kA : kR);

        float g = 1.0f;
        if (autoOn)
        {
            g = std::sqrt (bandMeanSquare) / (std::sqrt (shapedMeanSquare) + autoGainGuard);
            g = g < autoGainMin ? autoGainMin : std::min (g, autoGainMax);
        }
        autoGainSmoothed.setTargetValue (g);
        const float gain = autoGainSmoothed.getNextValue();

        for (int ch = 0; ch < n; ++ch)
        {
            const float x = xs[ch];
            channels[ch][j] = x + (((x - bands[ch]) + gain * shapedValues[ch]) - x) * mix;
        }
    }
}

void SaturationEngine::applyPostStage (juce::dsp::AudioBlock<float>& block)
{
    const int n = std::min ({ (int) block.getNumChannels(), numChannels, maxChainChannels });
    float* channels[maxChainChannels] {};
    for (int ch = 0; ch < n; ++ch)
        channels[ch] = block.getChannelPointer ((size_t) ch);

    const auto numFrames = block.getNumSamples();
    for (size_t i = 0; i < numFrames; ++i)
    {
        const float gain = outputGainSmoothed.getNextValue();
        for (int ch = 0; ch < n; ++ch)
        {
            float y = toneLowShelf.processSample (ch, channels[ch][i]);
            y = toneHighShelf.processSample (ch, y);
            y = presenceShelf.processSample (ch, y);
            channels[ch][i] = y * gain;
        }
    }
}

void SaturationEngine::updateCrossover()
{
    for (size_t i = 0; i < bandHighPass.size(); ++i)
    {
        const float ceiling = (float) (sampleRate * oversamplingFactors[i] * 0.5) - 1.0f;
        const float low = crossoverLow < bandEdgeFloor ? bandEdgeFloor : std::min (ceiling, crossoverLow);
        const float high = low + minimumBandWidth > crossoverHigh ? low + minimumBandWidth : std::min (ceiling, crossoverHigh);
        bandHighPass[i].setCutoffFrequency (low);
        bandLowPass[i].setCutoffFrequency (high);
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
    const float probe = bandMeanSquare + shapedMeanSquare + autoGainSmoothed.getCurrentValue()
                        + toneLowShelf.z1[0] + toneLowShelf.z1[1] + toneHighShelf.z1[0] + toneHighShelf.z1[1]
                        + presenceShelf.z1[0] + presenceShelf.z1[1];
    if (std::isfinite (probe))
        return;

    resetPath (clampIndex (params.oversamplingIndex));
    toneLowShelf.clearState();
    toneHighShelf.clearState();
    presenceShelf.clearState();
    autoGainSmoothed.setCurrentAndTargetValue (1.0f);
}
