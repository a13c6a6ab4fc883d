#include "SaturationPath.h"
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
constexpr double rampSeconds = 0.02;
constexpr double dcBlockerHz = 5.0;
constexpr int maxPathChannels = 2; // state is held for two channels
} // namespace

void PathScratch::allocate (size_t raisedFrames)
{
    for (auto* values : { &drive, &mix, &gain, &blend, &band[0], &band[1], &shaped[0], &shaped[1] })
        values->assign (raisedFrames, 0.0f);
}

SaturationPath::SaturationPath (int oversamplingIndex)
    : index (std::clamp (oversamplingIndex, 0, 3))
    , rate (44100.0 * oversamplingFactors[(size_t) index])
{
}

void SaturationPath::prepare (double baseRate, int maxBlockSize, int newNumChannels)
{
    rate = baseRate * oversamplingFactors[(size_t) index];
    numChannels = std::max (1, newNumChannels);

    if (index > 0)
    {
        oversampler = std::make_unique<juce::dsp::Oversampling<float>> (
            (size_t) numChannels, (size_t) index, juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple, true,
            true);
        oversampler->initProcessing ((size_t) std::max (1, maxBlockSize));
    }

    // Every ramp lasts 20 ms at this path's own rate; reset() jumps each to its target.
    drive.reset (rate, rampSeconds);
    mix.reset (rate, rampSeconds);
    autoGain.reset (rate, rampSeconds);
    curveBlend.reset (rate, rampSeconds);
    autoGain.setCurrentAndTargetValue (1.0f);
    curveBlend.setCurrentAndTargetValue (1.0f);
    curve = previousCurve = requestedCurve;
    curveChanging = false;

    dcCoefficient = (float) std::exp (-juce::MathConstants<double>::twoPi * dcBlockerHz / rate);
    updateBandEdges();
    prepared = true;
    reset();
}

void SaturationPath::setParameters (const SaturationParameters& p)
{
    drive.setTargetValue (p.drive);
    mix.setTargetValue (p.mix);
    lowEdge = p.lowFreq;
    highEdge = p.highFreq;
    updateBandEdges();
    autoGainOn = p.autoGain;
    requestedCurve = p.mode;
    if (! prepared)
        curve = previousCurve = requestedCurve;
}

void SaturationPath::reset()
{
    if (oversampler != nullptr)
        oversampler->reset();
    highPass.reset();
    lowPass.reset();
    for (int ch = 0; ch < maxPathChannels; ++ch)
        dcLastIn[ch] = dcLastOut[ch] = 0.0f;
    bandMeanSquare = shapedMeanSquare = 0.0f;
}

void SaturationPath::restart()
{
    reset();
    drive.setCurrentAndTargetValue (drive.getTargetValue());
    mix.setCurrentAndTargetValue (mix.getTargetValue());
    curve = previousCurve = requestedCurve;
    curveChanging = false;
    curveBlend.setCurrentAndTargetValue (1.0f);
}

void SaturationPath::recover()
{
    reset();
    autoGain.setCurrentAndTargetValue (1.0f);
}

void SaturationPath::continueFrom (const SaturationPath& other)
{
    auto follow = [] (Smoothed& mine, const Smoothed& theirs)
    {
        const float target = mine.getTargetValue();
        mine.setCurrentAndTargetValue (theirs.getCurrentValue());
        mine.setTargetValue (target);
    };
    follow (drive, other.drive);
    follow (mix, other.mix);
    autoGain.setCurrentAndTargetValue (other.autoGain.getCurrentValue());

    curve = other.curve;
    previousCurve = other.previousCurve;
    curveChanging = other.curveChanging;
    curveBlend.setCurrentAndTargetValue (other.curveBlend.getCurrentValue());
    if (curveChanging)
        curveBlend.setTargetValue (1.0f);

    bandMeanSquare = other.bandMeanSquare;
    shapedMeanSquare = other.shapedMeanSquare;
}

int SaturationPath::getLatencySamples() const
{
    return oversampler != nullptr ? (int) oversampler->getLatencyInSamples() : 0;
}

bool SaturationPath::hasNonFiniteState() const noexcept
{
    return ! std::isfinite (bandMeanSquare + shapedMeanSquare + autoGain.getCurrentValue() + dcLastOut[0]
                            + dcLastOut[1]);
}

void SaturationPath::updateBandEdges()
{
    const float ceiling = (float) (rate * 0.5) - 1.0f;
    const float low = lowEdge < bandEdgeFloor ? bandEdgeFloor : std::min (ceiling, lowEdge);
    const float high = low + minimumBandWidth > highEdge ? low + minimumBandWidth : std::min (ceiling, highEdge);
    highPass.setCutoffFrequency (rate, low);
    lowPass.setCutoffFrequency (rate, high);
}

void SaturationPath::startCurveChangeIfNeeded()
{
    // One crossfade at a time: a curve chosen during a crossfade follows when it ends.
    if (curveChanging || requestedCurve == curve)
        return;
    previousCurve = curve;
    curve = requestedCurve;
    curveBlend.setCurrentAndTargetValue (0.0f);
    curveBlend.setTargetValue (1.0f);
    curveChanging = curveBlend.isSmoothing();
}

void SaturationPath::process (juce::dsp::AudioBlock<float>& block, PathScratch& scratch)
{
    startCurveChangeIfNeeded();
    if (oversampler != nullptr)
    {
        auto up = oversampler->processSamplesUp (block);
        processAtRate (up, scratch);
        oversampler->processSamplesDown (block);
    }
    else
    {
        processAtRate (block, scratch);
    }
}

void SaturationPath::processAtRate (juce::dsp::AudioBlock<float>& block, PathScratch& scratch)
{
    // One loop per channel count and curve, so neither is decided per sample.
    const int n = std::min ({ numChannels, (int) block.getNumChannels(), maxPathChannels });
    if (n == 2)
    {
        switch (curve)
        {
            case modeWarm:
                return processAtRateFor<2, modeWarm> (block, scratch);
            case modeGrit:
                return processAtRateFor<2, modeGrit> (block, scratch);
            case modeCrush:
                return processAtRateFor<2, modeCrush> (block, scratch);
            default:
                return processAtRateFor<2, -1> (block, scratch);
        }
    }
    if (n == 1)
    {
        switch (curve)
        {
            case modeWarm:
                return processAtRateFor<1, modeWarm> (block, scratch);
            case modeGrit:
                return processAtRateFor<1, modeGrit> (block, scratch);
            case modeCrush:
                return processAtRateFor<1, modeCrush> (block, scratch);
            default:
                return processAtRateFor<1, -1> (block, scratch);
        }
    }
}

// The raised-rate pass in loops over the block. Every value is computed with the same operations
// in the same order as a single frame-by-frame loop would; splitting the loops lets the state of
// each stage stay in registers (nothing written to the audio buffer can alias it) and lets the
// compiler vectorise the independent parts. curveT -1 stands for any other curve.
template <int numChans, int curveT>
void SaturationPath::processAtRateFor (juce::dsp::AudioBlock<float>& block, PathScratch& scratch)
{
    const float kA = 1.0f - std::exp (-1.0f / (float) (rate * envelopeAttackSeconds));
    const float kR = 1.0f - std::exp (-1.0f / (float) (rate * envelopeReleaseSeconds));
    const float divisor = (float) numChans;
    const bool autoOn = autoGainOn;
    const int runtimeCurve = curve;
    const auto numFrames = block.getNumSamples();
    float* driveValues = scratch.drive.data();

    // 1. The drive and mix ramps: one step per raised-rate frame.
    {
        auto d = drive;
        auto m = mix;
        float* mixValues = scratch.mix.data();
        for (size_t j = 0; j < numFrames; ++j)
        {
            driveValues[j] = d.getNextValue();
            mixValues[j] = m.getNextValue();
        }
        drive = d;
        mix = m;
    }

    // 2. Band filters.
    if constexpr (numChans == 2)
    {
        filterStereo (block, scratch);
    }
    else
    {
        auto hp = highPass;
        auto lp = lowPass;
        const float* x = block.getChannelPointer (0);
        float* band = scratch.band[0].data();
        for (size_t j = 0; j < numFrames; ++j)
            band[j] = lp.processSample<true> (0, hp.processSample<false> (0, x[j]));
        highPass = hp;
        lowPass = lp;
    }

    // 3. The curve; while the curve changes, a crossfade from the previous one.
    for (int ch = 0; ch < numChans; ++ch)
    {
        const float* band = scratch.band[(size_t) ch].data();
        float* shaped = scratch.shaped[(size_t) ch].data();
        for (size_t j = 0; j < numFrames; ++j)
            shaped[j] = saturateSample (band[j], driveValues[j], curveT >= 0 ? curveT : runtimeCurve);
    }
    if (curveChanging)
    {
        auto b = curveBlend;
        float* blend = scratch.blend.data();
        for (size_t j = 0; j < numFrames; ++j)
            blend[j] = b.getNextValue();
        curveBlend = b;
        curveChanging = curveBlend.isSmoothing();

        for (int ch = 0; ch < numChans; ++ch)
        {
            const float* band = scratch.band[(size_t) ch].data();
            float* shaped = scratch.shaped[(size_t) ch].data();
            for (size_t j = 0; j < numFrames; ++j)
            {
                const float before = saturateSample (band[j], driveValues[j], previousCurve);
                shaped[j] = (1.0f - blend[j]) * before + blend[j] * shaped[j];
            }
        }
    }

    // 4. DC blocker, level detector and auto gain: the part that runs frame by frame.
    {
        auto g = autoGain;
        float bandMS = bandMeanSquare, shapedMS = shapedMeanSquare;
        const float R = dcCoefficient;
        float lastIn[(size_t) numChans], lastOut[(size_t) numChans];
        for (int ch = 0; ch < numChans; ++ch)
        {
            lastIn[ch] = dcLastIn[ch];
            lastOut[ch] = dcLastOut[ch];
        }
        float* gainValues = scratch.gain.data();
        const float* bandValues[(size_t) numChans];
        float* shapedValues[(size_t) numChans];
        for (int ch = 0; ch < numChans; ++ch)
        {
            bandValues[ch] = scratch.band[(size_t) ch].data();
            shapedValues[ch] = scratch.shaped[(size_t) ch].data();
        }

        for (size_t j = 0; j < numFrames; ++j)
        {
            float sumBand = 0.0f, sumShaped = 0.0f;
            for (int ch = 0; ch < numChans; ++ch)
            {
                const float band = bandValues[ch][j];
                const float shaped = shapedValues[ch][j];
                const float blocked = (shaped - lastIn[ch]) + R * lastOut[ch];
                lastIn[ch] = shaped;
                lastOut[ch] = blocked;
                shapedValues[ch][j] = blocked;
                sumBand += band * band;
                sumShaped += blocked * blocked;
            }

            const float mb = sumBand / divisor;
            const float ms = sumShaped / divisor;
            bandMS += (mb - bandMS) * (mb > bandMS ? kA : kR);
            shapedMS += (ms - shapedMS) * (ms > shapedMS ? kA : kR);

            float target = 1.0f;
            if (autoOn)
            {
                target = std::sqrt (bandMS) / (std::sqrt (shapedMS) + autoGainGuard);
                target = target < autoGainMin ? autoGainMin : std::min (target, autoGainMax);
            }
            g.setTargetValue (target);
            gainValues[j] = g.getNextValue();
        }

        for (int ch = 0; ch < numChans; ++ch)
        {
            dcLastIn[ch] = lastIn[ch];
            dcLastOut[ch] = lastOut[ch];
        }
        autoGain = g;
        bandMeanSquare = bandMS;
        shapedMeanSquare = shapedMS;
    }

    // 5. The band replaced by the gain-matched shaped band, blended with the dry input.
    for (int ch = 0; ch < numChans; ++ch)
    {
        float* out = block.getChannelPointer ((size_t) ch);
        const float* band = scratch.band[(size_t) ch].data();
        const float* shaped = scratch.shaped[(size_t) ch].data();
        const float* gain = scratch.gain.data();
        const float* mixValues = scratch.mix.data();
        for (size_t j = 0; j < numFrames; ++j)
        {
            const float x = out[j];
            out[j] = x + (((x - band[j]) + gain[j] * shaped[j]) - x) * mixValues[j];
        }
    }
}

// Both channels' band filters at once, left and right side by side in one SIMD register; the
// lanes see exactly the scalar operations, so the results are bit for bit those of the scalar
// filters.
void SaturationPath::filterStereo (juce::dsp::AudioBlock<float>& block, PathScratch& scratch)
{
    const auto numFrames = block.getNumSamples();
    auto& hp = highPass;
    auto& lp = lowPass;
    const float* xl = block.getChannelPointer (0);
    const float* xr = block.getChannelPointer (1);
    float* bandL = scratch.band[0].data();
    float* bandR = scratch.band[1].data();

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
}
