#include "SaturationEngine.h"
#include "ChannelLimit.h"
#include "RampTime.h"

#include <algorithm>
#include <cmath>

namespace
{
// An incoming path runs this long beyond its latency before it is crossfaded in: long enough for
// its DC blocker (time constant 32 ms) to settle on the curve's offset, so that the path brings no
// DC with it (measured with tools/bench/ChangeFiguresMain.cpp: at GRIT, drive 10, the output's
// 100 ms means after a change stay at the still settings' -89 dBFS, against -55 dBFS with 10 ms).
// Taking over the blocker state of the path playing instead costs nothing but is not enough: that
// state also holds the blocker's response to the signal (at 100 Hz, 5 % of it), in the timing of
// the other path's oversampler, and leaves up to -74 dBFS.
constexpr double warmUpSeconds = 0.2;
// Larger input samples are taken as silence: their squares would overflow the level detectors.
constexpr float largestInput = 1e15f;

int clampIndex (int index) noexcept { return std::clamp (index, 0, 3); }

template <typename View>
View viewOf (const MonitorSettings& m) noexcept
{
    if (m.compare)
        return View::compare;
    switch (m.listen)
    {
        case ListenMode::band:
            return View::band;
        case ListenMode::delta:
            return View::delta;
        case ListenMode::out:
            break;
    }
    return View::out;
}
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
    for (auto* b : { &dryBuffer, &bandBuffer, &sideBandBuffer })
    {
        b->setSize (maxChainChannels, maxBlockSize);
        b->clear();
    }
    loudness.prepare (sampleRate);
    match.reset();
    view = nextView = viewOf<View> (monitoring);
    viewChanging = false;
    for (auto& path : paths)
        path.preparePadding (maxLatency);
    fixedLatency = ! fixedLatencyWanted;
    applyLatencyMode();
    dryDelay.prepare (maxLatency, maxBlockSize);
    toneStage.prepare (sampleRate);

    fadeLength = std::max (1, (int) std::floor (rampSeconds * sampleRate));
    active = incoming = latencyIndex = params.oversamplingIndex;
    bypassed = params.bypass;
    transition = Transition::none;
    prepared = true;
    nothingHeard = true;
}

void SaturationEngine::reset()
{
    if (! prepared)
        return;
    for (auto& path : paths)
        path.reset();
    toneStage.clearState();
    dryDelay.clear();
    // The meter starts afresh; the match it learnt stays, so compare right after the host starts
    // again still plays at matched loudness.
    loudness.reset();
    nothingHeard = true;
}

void SaturationEngine::startAtSettings()
{
    // Nothing has been heard, so nothing glides or crossfades: everything starts where prepare()
    // with these settings would have left it.
    for (auto& path : paths)
        path.start();
    toneStage.restart();
    active = incoming = latencyIndex = params.oversamplingIndex;
    bypassed = params.bypass;
    transition = Transition::none;
    view = nextView = viewOf<View> (monitoring);
    viewChanging = false;
    nothingHeard = false;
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

void SaturationEngine::applyLatencyMode()
{
    if (fixedLatency == fixedLatencyWanted)
        return;
    fixedLatency = fixedLatencyWanted;
    for (auto& path : paths)
        path.setPadded (fixedLatency);
}

int SaturationEngine::getLatencySamples() const { return paths[(size_t) latencyIndex].getLatencySamples(); }

void SaturationEngine::process (juce::AudioBuffer<float>& buffer)
{
    const int numSamples = buffer.getNumSamples();
    if (numSamples == 0)
        return;

    buffer.setNotClear();

    // Non-finite and overlarge input is taken as silence before it reaches any filter, in every
    // channel (those passed through too).
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
    {
        float* samples = buffer.getWritePointer (ch);
        for (int i = 0; i < numSamples; ++i)
            samples[i] = std::abs (samples[i]) <= largestInput ? samples[i] : 0.0f; // false for NaN
    }

    const int n = std::min ({ numChannels, buffer.getNumChannels(), maxChainChannels });
    if (! prepared || n == 0)
        return;
    applyLatencyMode();
    if (nothingHeard)
        startAtSettings();

    // Hosts must not exceed the prepared block size; if one does, work through it in
    // prepared-size pieces (every stage runs sample by sample, so the result is the same).
    auto block = juce::dsp::AudioBlock<float> (buffer).getSubsetChannelBlock (0, (size_t) n);
    for (int start = 0; start < numSamples; start += maxBlockSize)
    {
        auto chunk = block.getSubBlock ((size_t) start, (size_t) std::min (maxBlockSize, numSamples - start));
        processChunk (chunk);
    }

    recoverFromNonFiniteState();

    // The last guard: whatever happened inside, nothing non-finite leaves.
    for (int ch = 0; ch < n; ++ch)
    {
        float* samples = buffer.getWritePointer (ch);
        for (int i = 0; i < numSamples; ++i)
            samples[i] = juce::exactlyEqual (samples[i] - samples[i], 0.0f) ? samples[i] : 0.0f; // not for NaN, inf
    }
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

void SaturationEngine::startViewChangeIfNeeded()
{
    // As with the other changes: one at a time, the next when the current one ends.
    if (viewChanging || ! prepared)
        return;
    const View wanted = viewOf<View> (monitoring);
    if (wanted == view)
        return;
    nextView = wanted;
    viewChanging = true;
    viewFadePosition = 0;
    if (wanted == View::band) // what the band's down-samplers last held is not heard
        for (int index : { active, incoming })
            paths[(size_t) index].resetBandOutput();
}

void SaturationEngine::processChunk (juce::dsp::AudioBlock<float>& chunk)
{
    startTransitionIfNeeded();
    startViewChangeIfNeeded();

    const int numSamples = (int) chunk.getNumSamples();
    const auto chunkChannels = chunk.getNumChannels(); // the processed ones only
    const int n = (int) chunkChannels;
    dryDelay.push (chunk, n);

    auto side = juce::dsp::AudioBlock<float> (sideBuffer)
                    .getSubsetChannelBlock (0, chunkChannels)
                    .getSubBlock (0, (size_t) numSamples);

    // The band, only while it is heard: of the path heard, weighted as the path is.
    const bool bandHeard = view == View::band || (viewChanging && nextView == View::band);
    auto band = juce::dsp::AudioBlock<float> (bandBuffer)
                    .getSubsetChannelBlock (0, (size_t) n)
                    .getSubBlock (0, (size_t) numSamples);
    auto sideBand = juce::dsp::AudioBlock<float> (sideBandBuffer)
                        .getSubsetChannelBlock (0, (size_t) n)
                        .getSubBlock (0, (size_t) numSamples);
    auto* bandOut = bandHeard ? &band : nullptr;
    auto fadeBandWithPath = [&] (bool pathFadesIn)
    {
        if (! bandHeard)
            return;
        const float* w = fadeWeights.data();
        for (int ch = 0; ch < n; ++ch)
        {
            float* b = band.getChannelPointer ((size_t) ch);
            for (int i = 0; i < numSamples; ++i)
                b[i] *= pathFadesIn ? w[i] : 1.0f - w[i];
        }
    };

    switch (transition)
    {
        case Transition::none:
            if (bypassed)
            {
                dryDelay.read (chunk, n, numSamples, dryLatency());
                if (bandHeard)
                    band.clear();
            }
            else
            {
                paths[(size_t) active].process (chunk, scratch, bandOut);
                toneStage.process (chunk, numChannels);
            }
            break;

        case Transition::pathToPath:
            side.copyFrom (chunk);
            paths[(size_t) active].process (chunk, scratch, bandOut);
            paths[(size_t) incoming].process (side, scratch, bandHeard ? &sideBand : nullptr);
            crossfade (chunk, side, numSamples, true);
            if (bandHeard)
                blend (band, sideBand, numSamples, true);
            toneStage.process (chunk, numChannels);
            if (fadePosition >= fadeLength)
            {
                active = incoming;
                transition = Transition::none;
            }
            break;

        case Transition::pathToDry:
            paths[(size_t) active].process (chunk, scratch, bandOut);
            toneStage.process (chunk, numChannels);
            dryDelay.read (side, n, numSamples, dryLatency());
            crossfade (chunk, side, numSamples, true);
            fadeBandWithPath (false);
            if (fadePosition >= fadeLength)
            {
                bypassed = true;
                transition = Transition::none;
            }
            break;

        case Transition::dryToPath:
            paths[(size_t) incoming].process (chunk, scratch, bandOut);
            toneStage.process (chunk, numChannels);
            dryDelay.read (side, n, numSamples, dryLatency());
            crossfade (chunk, side, numSamples, false);
            fadeBandWithPath (true);
            if (fadePosition >= fadeLength)
            {
                active = incoming;
                bypassed = false;
                transition = Transition::none;
            }
            break;
    }

    monitor (chunk, n, band);
}

void SaturationEngine::monitor (juce::dsp::AudioBlock<float>& chunk, int n, const juce::dsp::AudioBlock<float>& band)
{
    // The loudness of OUT is measured while the path plays (not while bypassed, nor while bypass
    // fades in or out); the match holds while compare is asked for or heard.
    const bool measuring = ! bypassed && (transition == Transition::none || transition == Transition::pathToPath);
    const bool outOnly = view == View::out && ! viewChanging;
    if (n == 0 || (outOnly && ! measuring))
        return;

    const int numSamples = (int) chunk.getNumSamples();
    if (measuring)
    {
        // The delayed input read where it lies in the dry delay's ring, without a copy.
        const auto input = dryDelay.runs (numSamples, monitorLatency());
        const float* processed[maxChainChannels]{ chunk.getChannelPointer (0),
                                                  chunk.getChannelPointer ((size_t) (n - 1)) };
        const float* first[maxChainChannels]{ input.first[0], input.first[(size_t) (n - 1)] };
        bool completed = loudness.process (processed, first, n, input.firstLength);
        if (input.secondLength > 0)
        {
            const float* processedAfter[maxChainChannels]{ processed[0] + input.firstLength,
                                                           processed[1] + input.firstLength };
            const float* second[maxChainChannels]{ input.second[0], input.second[(size_t) (n - 1)] };
            completed = loudness.process (processedAfter, second, n, input.secondLength) || completed;
        }
        if (completed)
        {
            const bool hold = monitoring.compare || view == View::compare || nextView == View::compare;
            match.update (loudness, hold);
        }
    }
    if (outOnly)
        return;

    auto dry = juce::dsp::AudioBlock<float> (dryBuffer)
                   .getSubsetChannelBlock (0, (size_t) n)
                   .getSubBlock (0, (size_t) numSamples);
    dryDelay.read (dry, n, numSamples, monitorLatency());

    auto heard = chunk.getSubsetChannelBlock (0, (size_t) n);
    if (! viewChanging)
        return render (view, heard, dry, band, n);

    auto side = juce::dsp::AudioBlock<float> (sideBuffer)
                    .getSubsetChannelBlock (0, (size_t) n)
                    .getSubBlock (0, (size_t) numSamples);
    side.copyFrom (heard);
    render (nextView, side, dry, band, n);
    render (view, heard, dry, band, n);
    for (int i = 0; i < numSamples; ++i)
    {
        viewFadePosition = std::min (viewFadePosition + 1, fadeLength);
        fadeWeights[(size_t) i] = (float) viewFadePosition / (float) fadeLength;
    }
    blend (heard, side, numSamples, true);
    if (viewFadePosition >= fadeLength)
    {
        view = nextView;
        viewChanging = false;
    }
}

// `out` holds OUT on entry; on return, what `shown` plays.
void SaturationEngine::render (View shown, juce::dsp::AudioBlock<float>& out, const juce::dsp::AudioBlock<float>& dry,
                               const juce::dsp::AudioBlock<float>& band, int n) const
{
    const auto numSamples = out.getNumSamples();
    const float compareGain = juce::Decibels::decibelsToGain (match.getDb(), -1000.0f);
    for (int ch = 0; ch < n; ++ch)
    {
        float* y = out.getChannelPointer ((size_t) ch);
        const float* x = dry.getChannelPointer ((size_t) ch);
        switch (shown)
        {
            case View::out:
                break;
            case View::band:
                std::copy (band.getChannelPointer ((size_t) ch), band.getChannelPointer ((size_t) ch) + numSamples, y);
                break;
            case View::delta:
                for (size_t i = 0; i < numSamples; ++i)
                    y[i] -= x[i];
                break;
            case View::compare:
                for (size_t i = 0; i < numSamples; ++i)
                    y[i] = x[i] * compareGain;
                break;
        }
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
    blend (into, other, numSamples, towardsOther);
}

// The crossfade with the weights already in fadeWeights.
void SaturationEngine::blend (juce::dsp::AudioBlock<float>& into, const juce::dsp::AudioBlock<float>& other,
                              int numSamples, bool towardsOther) const
{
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
    if (loudness.hasNonFiniteState())
        loudness.reset();
}
