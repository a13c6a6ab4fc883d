#include "SaturationPath.h"
#include "ChannelLimit.h"
#include "FloatLanes.h"
#include "RampTime.h"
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
constexpr double dcBlockerHz = 5.0;
} // namespace

void PathScratch::allocate (size_t raisedFrames)
{
    for (auto* values :
         { &drive, &mix, &gain, &blend, &bandLevel, &shapedLevel, &target, &band[0], &band[1], &shaped[0], &shaped[1] })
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
        for (auto* resampler : { &oversampler, &bandResampler })
        {
            *resampler = std::make_unique<juce::dsp::Oversampling<float>> (
                (size_t) numChannels, (size_t) index, juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple, true,
                true);
            (*resampler)->initProcessing ((size_t) std::max (1, maxBlockSize));
        }
    }
    ownLatency = oversampler != nullptr ? (int) oversampler->getLatencyInSamples() : 0;
    blockSize = std::max (1, maxBlockSize);
    preparePadding (ownLatency);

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
    lowCut = p.lowCut;
    highCut = p.highCut;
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
    outputPad.clear();
    resetBandOutput();
    highPass.reset();
    lowPass.reset();
    for (int ch = 0; ch < maxChainChannels; ++ch)
        dcLastIn[ch] = dcLastOut[ch] = 0.0f;
    bandMeanSquare = shapedMeanSquare = 0.0f;
}

void SaturationPath::resetBandOutput()
{
    if (bandResampler != nullptr)
        bandResampler->reset();
    bandPad.clear();
}

void SaturationPath::preparePadding (int totalLatency)
{
    paddedLatency = std::max (ownLatency, totalLatency);
    for (auto* pad : { &outputPad, &bandPad })
        pad->prepare (paddedLatency - ownLatency, blockSize);
}

void SaturationPath::setPadded (bool shouldPad) noexcept
{
    if (shouldPad == padded)
        return;
    padded = shouldPad;
    outputPad.clear();
    bandPad.clear();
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

void SaturationPath::start()
{
    restart();
    autoGain.setCurrentAndTargetValue (1.0f);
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

int SaturationPath::getLatencySamples() const { return padded ? paddedLatency : ownLatency; }

bool SaturationPath::hasNonFiniteState() const noexcept
{
    return ! std::isfinite (bandMeanSquare + shapedMeanSquare + autoGain.getCurrentValue() + dcLastOut[0]
                            + dcLastOut[1]);
}

void SaturationPath::updateBandEdges()
{
    const float ceiling = (float) (rate * 0.5) - 1.0f;
    const float low = lowCut < bandEdgeFloor ? bandEdgeFloor : std::min (ceiling, lowCut);
    const float high = low + minimumBandWidth > highCut ? low + minimumBandWidth : std::min (ceiling, highCut);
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

void SaturationPath::process (juce::dsp::AudioBlock<float>& block, PathScratch& scratch,
                              juce::dsp::AudioBlock<float>* band)
{
    processUnpadded (block, scratch, band);
    const int extra = paddedLatency - ownLatency;
    if (! padded || extra == 0)
        return;
    const int n = std::min ({ numChannels, (int) block.getNumChannels(), maxChainChannels });
    const int numSamples = (int) block.getNumSamples();
    outputPad.push (block, n);
    outputPad.read (block, n, numSamples, extra);
    if (band != nullptr)
    {
        const int bandChannels = std::min (n, (int) band->getNumChannels());
        bandPad.push (*band, bandChannels);
        bandPad.read (*band, bandChannels, numSamples, extra);
    }
}

void SaturationPath::processUnpadded (juce::dsp::AudioBlock<float>& block, PathScratch& scratch,
                                      juce::dsp::AudioBlock<float>* band)
{
    // Only the channels the path was prepared for reach the oversamplers (they hold state for no
    // others), and the raised-rate pass sees only those of this block: the framework hands out
    // its whole raised-rate buffer, whose other channels hold an earlier block.
    const auto n = (size_t) std::min ({ numChannels, (int) block.getNumChannels(), maxChainChannels });
    if (n == 0)
        return;
    auto io = block.getSubsetChannelBlock (0, n);
    startCurveChangeIfNeeded();
    if (oversampler == nullptr)
        return processAtRate (io, scratch, band);

    // The band's down-sampler is fed through its own raised-rate buffer: up-sampling (of the input,
    // which is then overwritten) is how the framework hands that buffer out.
    juce::dsp::AudioBlock<float> raisedBand;
    juce::dsp::AudioBlock<float> bandIo;
    if (band != nullptr)
    {
        bandIo = band->getSubsetChannelBlock (0, std::min (n, band->getNumChannels()));
        raisedBand = bandResampler->processSamplesUp (io.getSubsetChannelBlock (0, bandIo.getNumChannels()))
                         .getSubsetChannelBlock (0, bandIo.getNumChannels());
    }
    auto up = oversampler->processSamplesUp (io).getSubsetChannelBlock (0, n);
    processAtRate (up, scratch, band != nullptr ? &raisedBand : nullptr);
    oversampler->processSamplesDown (io);
    if (band != nullptr)
        bandResampler->processSamplesDown (bandIo);
}

void SaturationPath::processAtRate (juce::dsp::AudioBlock<float>& block, PathScratch& scratch,
                                    juce::dsp::AudioBlock<float>* band)
{
    // One loop per channel count and curve, so neither is decided per sample.
    const int n = std::min ({ numChannels, (int) block.getNumChannels(), maxChainChannels });
    if (n == 2)
    {
        switch (curve)
        {
            case modeWarm:
                return processAtRateFor<2, modeWarm> (block, scratch, band);
            case modeGrit:
                return processAtRateFor<2, modeGrit> (block, scratch, band);
            case modeCrush:
                return processAtRateFor<2, modeCrush> (block, scratch, band);
            default:
                return processAtRateFor<2, -1> (block, scratch, band);
        }
    }
    if (n == 1)
    {
        switch (curve)
        {
            case modeWarm:
                return processAtRateFor<1, modeWarm> (block, scratch, band);
            case modeGrit:
                return processAtRateFor<1, modeGrit> (block, scratch, band);
            case modeCrush:
                return processAtRateFor<1, modeCrush> (block, scratch, band);
            default:
                return processAtRateFor<1, -1> (block, scratch, band);
        }
    }
}

// The raised-rate pass in loops over the block. Every value is computed with the same operations
// in the same order as a single frame-by-frame loop would; splitting the loops lets the state of
// each stage stay in registers (nothing written to the audio buffer can alias it) and lets the
// compiler vectorise the independent parts. curveT -1 stands for any other curve.
template <int numChans, int curveT>
void SaturationPath::processAtRateFor (juce::dsp::AudioBlock<float>& block, PathScratch& scratch,
                                       juce::dsp::AudioBlock<float>* bandOut)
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
        auto ramp = [numFrames] (Smoothed& value, float* values)
        {
            if (! value.isSmoothing()) // at rest every step gives the target
            {
                std::fill (values, values + numFrames, value.getTargetValue());
                return;
            }
            auto v = value;
            for (size_t j = 0; j < numFrames; ++j)
                values[j] = v.getNextValue();
            value = v;
        };
        ramp (drive, driveValues);
        ramp (mix, scratch.mix.data());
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

    // 4. DC blocker, level detector and auto gain: the recursions, in one loop so that their
    // dependency chains overlap (split into loops of their own they would add up).
    {
        auto g = autoGain;
        float bandMS = bandMeanSquare, shapedMS = shapedMeanSquare;
        const float R = dcCoefficient;
        float lastIn[(size_t) numChans], lastOut[(size_t) numChans];
        const float* bandValues[(size_t) numChans];
        float* shapedValues[(size_t) numChans];
        for (int ch = 0; ch < numChans; ++ch)
        {
            lastIn[ch] = dcLastIn[ch];
            lastOut[ch] = dcLastOut[ch];
            bandValues[ch] = scratch.band[(size_t) ch].data();
            shapedValues[ch] = scratch.shaped[(size_t) ch].data();
        }
        float* gainValues = scratch.gain.data();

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

    // 6. For listening to the band alone: the gain-matched shaped band as it was added back.
    if (bandOut != nullptr)
    {
        for (int ch = 0; ch < numChans; ++ch)
        {
            float* out = bandOut->getChannelPointer ((size_t) ch);
            const float* shaped = scratch.shaped[(size_t) ch].data();
            const float* gain = scratch.gain.data();
            for (size_t j = 0; j < numFrames; ++j)
                out[j] = gain[j] * shaped[j];
        }
    }
}

// Both channels' band filters at once. The four sections of the two filters are cascaded, so
// each register holds two sections of both channels, one frame apart: [section 1 left, right,
// section 2 left, right]. Every lane sees exactly the scalar operations on the scalar inputs, so
// the results are bit for bit those of the scalar filters; the skew only needs two extra steps
// at the end of the block, in which lanes without a frame leave their state alone.
void SaturationPath::filterStereo (juce::dsp::AudioBlock<float>& block, PathScratch& scratch)
{
    const auto numFrames = (int) block.getNumSamples();
    const float* xl = block.getChannelPointer (0);
    const float* xr = block.getChannelPointer (1);
    float* bandL = scratch.band[0].data();
    float* bandR = scratch.band[1].data();

    auto& hp = highPass;
    auto& lp = lowPass;
    const FloatLanes hk = FloatLanes{} + (hp.R2 + hp.g), hg = FloatLanes{} + hp.g, hh = FloatLanes{} + hp.h;
    const FloatLanes lk = FloatLanes{} + (lp.R2 + lp.g), lg = FloatLanes{} + lp.g, lh = FloatLanes{} + lp.h;
    FloatLanes h1{ hp.s1[0], hp.s1[1], hp.s3[0], hp.s3[1] }, h2{ hp.s2[0], hp.s2[1], hp.s4[0], hp.s4[1] };
    FloatLanes l1{ lp.s1[0], lp.s1[1], lp.s3[0], lp.s3[1] }, l2{ lp.s2[0], lp.s2[1], lp.s4[0], lp.s4[1] };

    // Inputs carried from one step to the next: the first sections' outputs for the second ones.
    float hpCarryL = 0.0f, hpCarryR = 0.0f, lpCarryL = 0.0f, lpCarryR = 0.0f;

    // Step j: high-pass section 1 and low-pass... take frame j (high-pass 1), j - 1 (high-pass 2,
    // low-pass 1) and j - 2 (low-pass 2).
    auto step = [&] (int j, LaneMask hpValid, LaneMask lpValid)
    {
        const bool first = j < numFrames;
        const FloatLanes hpIn{ first ? xl[j] : 0.0f, first ? xr[j] : 0.0f, hpCarryL, hpCarryR };
        const FloatLanes yH = (hpIn - hk * h1 - h2) * hh;
        const FloatLanes yB = hg * yH + h1;
        const FloatLanes newH1 = hg * yH + yB;
        const FloatLanes yL = hg * yB + h2;
        const FloatLanes newH2 = hg * yB + yL;
        h1 = hpValid ? newH1 : h1;
        h2 = hpValid ? newH2 : h2;

        // High-pass section 2's output (frame j - 1) feeds low-pass section 1.
        const FloatLanes lpIn{ yH[2], yH[3], lpCarryL, lpCarryR };
        const FloatLanes zH = (lpIn - lk * l1 - l2) * lh;
        const FloatLanes zB = lg * zH + l1;
        const FloatLanes newL1 = lg * zH + zB;
        const FloatLanes zL = lg * zB + l2;
        const FloatLanes newL2 = lg * zB + zL;
        l1 = lpValid ? newL1 : l1;
        l2 = lpValid ? newL2 : l2;

        hpCarryL = yH[0];
        hpCarryR = yH[1];
        lpCarryL = zL[0];
        lpCarryR = zL[1];
        if (j >= 2 && j - 2 < numFrames)
        {
            bandL[j - 2] = zL[2];
            bandR[j - 2] = zL[3];
        }
    };

    auto valid = [numFrames] (int j, int lagOfUpperHalf, int lagOfLowerHalf)
    {
        const int lower = j - lagOfLowerHalf, upper = j - lagOfUpperHalf;
        const int lowerOk = lower >= 0 && lower < numFrames ? -1 : 0;
        const int upperOk = upper >= 0 && upper < numFrames ? -1 : 0;
        return LaneMask{ lowerOk, lowerOk, upperOk, upperOk };
    };

    // Lanes: high-pass 1 at lag 0, high-pass 2 at lag 1; low-pass 1 at lag 1, low-pass 2 at lag 2.
    const int steps = numFrames + 2;
    const int steadyFrom = std::min (2, steps), steadyTo = std::max (steadyFrom, numFrames);
    for (int j = 0; j < steadyFrom; ++j)
        step (j, valid (j, 1, 0), valid (j, 2, 1));
    const LaneMask all{ -1, -1, -1, -1 };
    for (int j = steadyFrom; j < steadyTo; ++j)
        step (j, all, all);
    for (int j = steadyTo; j < steps; ++j)
        step (j, valid (j, 1, 0), valid (j, 2, 1));

    hp.s1[0] = h1[0];
    hp.s1[1] = h1[1];
    hp.s3[0] = h1[2];
    hp.s3[1] = h1[3];
    hp.s2[0] = h2[0];
    hp.s2[1] = h2[1];
    hp.s4[0] = h2[2];
    hp.s4[1] = h2[3];
    lp.s1[0] = l1[0];
    lp.s1[1] = l1[1];
    lp.s3[0] = l1[2];
    lp.s3[1] = l1[3];
    lp.s2[0] = l2[0];
    lp.s2[1] = l2[1];
    lp.s4[0] = l2[2];
    lp.s4[1] = l2[3];
}
