#include "SaturationEngine.h"
#include "ChannelLimit.h"
#include "RampTime.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double warmUpSeconds = 0.01; // an incoming path runs this long beyond its latency first

int clampIndex (int index) noexcept { return std::clamp (index, 0, 3); }
} // namespace

SaturationEngine::SaturationEngine() { setParameters (params); }

void SaturationEngine::prepare (double newSampleRate, int newMaxBlockSize, int newNumChannels)
{
    sampleRate = newSampleRate;
    numChannels = std::max (1, newNumChannels);
    maxBlockSize = std::max (1, newMaxBlockSize);

    int maxLatency = 0;
    for (auto& path : paths)
    {
        path.prepare (sampleRate, maxBlockSize, numChannels);
        maxLatency = std::max (maxLatency, path.getLatencySamples());
    }
    scratch.allocate ((size_t) maxBlockSize * (size_t) oversamplingFactors.back());
    sideBuffer.setSize (maxChainChannels, maxBlockSize);
    fadeWeights.assign ((size_t) maxBlockSize, 0.0f);
    dryDelay.prepare (maxLatency, maxBlockSize);
    toneStage.prepare (sampleRate);

    fadeLength = std::max (1, (int) std::floor (rampSeconds * sampleRate));
    active = incoming = latencyIndex = params.oversamplingIndex;
    bypassed = params.bypass;
    transition = Transition::none;
    prepared = true;
}

void SaturationEngine::setParameters (const SaturationParameters& p)
{
    const int newIndex = clampIndex (p.oversamplingIndex);
    params = p;
    params.oversamplingIndex = newIndex;

    for (auto& path : paths)
        path.setParameters (params);
    toneStage.setTargets (p.tone, p.presence, p.outputGain);

    // While bypassed the latency in effect stays: the host keeps compensating it, and the
    // bypassed signal is delayed by it.
    if (! p.bypass || ! prepared)
        latencyIndex = newIndex;
    if (! prepared)
    {
        active = incoming = newIndex;
        bypassed = p.bypass;
    }
}

int SaturationEngine::getLatencySamples() const { return paths[(size_t) latencyIndex].getLatencySamples(); }

void SaturationEngine::process (juce::AudioBuffer<float>& buffer)
{
    const int numSamples = buffer.getNumSamples();
    if (numSamples == 0)
        return;

    buffer.setNotClear();
    const int n = std::min ({ numChannels, buffer.getNumChannels(), maxChainChannels });

    // Non-finite input is taken as silence before it reaches any filter.
    for (int ch = 0; ch < n; ++ch)
    {
        float* samples = buffer.getWritePointer (ch);
        for (int i = 0; i < numSamples; ++i)
            samples[i] = juce::exactlyEqual (samples[i] - samples[i], 0.0f) ? samples[i] : 0.0f; // not for NaN, inf
    }

    // Hosts must not exceed the prepared block size; if one does, work through it in
    // prepared-size pieces (every stage runs sample by sample, so the result is the same).
    juce::dsp::AudioBlock<float> block (buffer);
    for (int start = 0; start < numSamples; start += maxBlockSize)
    {
        auto chunk = block.getSubBlock ((size_t) start, (size_t) std::min (maxBlockSize, numSamples - start));
        processChunk (chunk);
    }

    recoverFromNonFiniteState();
}

void SaturationEngine::startTransitionIfNeeded()
{
    // One change at a time: a change asked for during a crossfade starts when it ends.
    if (transition != Transition::none || ! prepared)
        return;

    const int wanted = params.oversamplingIndex;
    const int warmUp = (int) (warmUpSeconds * sampleRate);
    fadePosition = 0;

    if (! bypassed && params.bypass)
    {
        transition = Transition::pathToDry;
        warmUpRemaining = 0;
    }
    else if (! bypassed && wanted != active)
    {
        incoming = wanted;
        auto& path = paths[(size_t) incoming];
        path.reset();
        path.continueFrom (paths[(size_t) active]);
        transition = Transition::pathToPath;
        warmUpRemaining = path.getLatencySamples() + warmUp;
    }
    else if (bypassed && ! params.bypass)
    {
        // Restarted clean: nothing from before the bypass is heard again.
        incoming = wanted;
        auto& path = paths[(size_t) incoming];
        path.restart();
        toneStage.restart();
        transition = Transition::dryToPath;
        warmUpRemaining = path.getLatencySamples() + warmUp;
    }
}

void SaturationEngine::processChunk (juce::dsp::AudioBlock<float>& chunk)
{
    startTransitionIfNeeded();

    const int numSamples = (int) chunk.getNumSamples();
    const auto chunkChannels = std::min (chunk.getNumChannels(), (size_t) maxChainChannels);
    const int n = std::min (numChannels, (int) chunkChannels);
    dryDelay.push (chunk, n);

    auto side = juce::dsp::AudioBlock<float> (sideBuffer)
                    .getSubsetChannelBlock (0, chunkChannels)
                    .getSubBlock (0, (size_t) numSamples);

    switch (transition)
    {
        case Transition::none:
            if (bypassed)
            {
                dryDelay.read (chunk, n, numSamples, dryLatency());
            }
            else
            {
                paths[(size_t) active].process (chunk, scratch);
                toneStage.process (chunk, numChannels);
            }
            break;

        case Transition::pathToPath:
            side.copyFrom (chunk.getSubsetChannelBlock (0, chunkChannels));
            paths[(size_t) active].process (chunk, scratch);
            paths[(size_t) incoming].process (side, scratch);
            crossfade (chunk, side, numSamples, true);
            toneStage.process (chunk, numChannels);
            if (fadePosition >= fadeLength)
            {
                active = incoming;
                transition = Transition::none;
            }
            break;

        case Transition::pathToDry:
            paths[(size_t) active].process (chunk, scratch);
            toneStage.process (chunk, numChannels);
            dryDelay.read (side, n, numSamples, dryLatency());
            crossfade (chunk, side, numSamples, true);
            if (fadePosition >= fadeLength)
            {
                bypassed = true;
                transition = Transition::none;
            }
            break;

        case Transition::dryToPath:
            paths[(size_t) incoming].process (chunk, scratch);
            toneStage.process (chunk, numChannels);
            dryDelay.read (side, n, numSamples, dryLatency());
            crossfade (chunk, side, numSamples, false);
            if (fadePosition >= fadeLength)
            {
                active = incoming;
                bypassed = false;
                transition = Transition::none;
            }
            break;
    }
}

void SaturationEngine::fillFadeWeights (int numSamples)
{
    for (int i = 0; i < numSamples; ++i)
    {
        if (warmUpRemaining > 0)
        {
            --warmUpRemaining;
            fadeWeights[(size_t) i] = 0.0f;
        }
        else
        {
            fadePosition = std::min (fadePosition + 1, fadeLength);
            fadeWeights[(size_t) i] = (float) fadePosition / (float) fadeLength;
        }
    }
}

// A linear crossfade between two versions of the same signal. towardsOther: `into` fades out
// and `other` in; otherwise `other` fades out and `into` in. The result is written into `into`;
// at the ends of the fade it is exactly one of the two.
void SaturationEngine::crossfade (juce::dsp::AudioBlock<float>& into, const juce::dsp::AudioBlock<float>& other,
                                  int numSamples, bool towardsOther)
{
    fillFadeWeights (numSamples);
    const int n = std::min ({ numChannels, (int) into.getNumChannels(), (int) other.getNumChannels() });
    const float* w = fadeWeights.data();
    for (int ch = 0; ch < n; ++ch)
    {
        float* a = into.getChannelPointer ((size_t) ch);
        const float* b = other.getChannelPointer ((size_t) ch);
        if (towardsOther)
            for (int i = 0; i < numSamples; ++i)
                a[i] = a[i] * (1.0f - w[i]) + b[i] * w[i];
        else
            for (int i = 0; i < numSamples; ++i)
                a[i] = b[i] * (1.0f - w[i]) + a[i] * w[i];
    }
}

void SaturationEngine::recoverFromNonFiniteState()
{
    // A guard: input is cleaned on the way in, but should a non-finite value ever reach the
    // recursive filters and envelopes it would stay there for ever. They see every processed
    // sample, so checking them once per block is enough; what holds one starts clean.
    const bool toneBad = toneStage.hasNonFiniteState();
    for (int index : { active, incoming })
        if (toneBad || paths[(size_t) index].hasNonFiniteState())
            paths[(size_t) index].recover();
    if (toneBad)
        toneStage.clearState();
}
