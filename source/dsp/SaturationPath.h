#pragma once

#include "BandFilter.h"
#include "ChannelLimit.h"
#include "DryDelay.h"
#include "SaturationParameters.h"

#include <array>
#include <memory>
#include <vector>

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

inline constexpr std::array<int, 4> oversamplingFactors{ 1, 2, 4, 8 };

/** Per-block working memory of the raised-rate pass, shared by the paths (they run one after
    the other) and sized once for the largest raised block. */
struct PathScratch
{
    std::vector<float> drive, mix, gain, blend, bandLevel, shapedLevel, target;
    std::array<std::vector<float>, maxChainChannels> band, shaped;

    void allocate (size_t raisedFrames);
};

/** One oversampling choice's processing path: up-sampling, the mid-bass band saturated at the
    raised rate, down-sampling. At the raised rate the band is split off with Linkwitz-Riley
    filters, shaped by the curve (a change of curve crossfades), DC-blocked, matched in level to
    the clean band (auto gain), put back in place of the clean band and blended with the dry
    input. Drive, mix, auto gain and the curve crossfade ramp over 20 ms at the path's own rate.
    Realtime-safe after prepare(). */
class SaturationPath
{
public:
    explicit SaturationPath (int oversamplingIndex);

    void prepare (double baseRate, int maxBlockSize, int numChannels);
    void setParameters (const SaturationParameters& p);

    /** A clean start: oversamplers, band filters, DC blocker and level envelopes cleared. */
    void reset();
    /** Clears the band's down-sampler only: when the band starts being heard, nothing from its
        last use is. */
    void resetBandOutput();
    /** A clean start after a pause: reset(), and the ramps and the curve jump to their targets. */
    void restart();
    /** Nothing heard yet (after prepare): restart(), and the auto-gain factor at 1, exactly the
        state prepare() leaves with the current settings. */
    void start();
    /** After non-finite values reached the detector: reset(), auto-gain factor back to 1. */
    void recover();
    /** Continues where another path stands: its ramps, curve crossfade, envelopes and auto-gain
        factor, so switching rates changes none of them. */
    void continueFrom (const SaturationPath& other);

    /** Processes a base-rate block of at most the prepared size in place, up to two channels
        (further channels, and any beyond those prepared, are left as they are).
        With `band`, also writes there (same channels and length as the block) the shaped band as
        it is added back, after curve, DC blocker and auto gain, before the mix, brought down to
        the base rate by a second down-sampler of the same kind: the band alone, for listening. */
    void process (juce::dsp::AudioBlock<float>& block, PathScratch& scratch,
                  juce::dsp::AudioBlock<float>* band = nullptr);

    /** Makes room for padding the path's output (and band) to `totalLatency` samples, at least
        its own latency. Not realtime. */
    void preparePadding (int totalLatency);
    /** Padded, the output and the band are delayed further so that the path delays its input by
        the prepared total latency; a change clears what the padding holds (nothing from before it
        is heard). Realtime. */
    void setPadded (bool shouldPad) noexcept;

    /** Base-rate samples by which the path delays its input: its oversamplers' latency (0 at
        1X), or the prepared total latency while padded. */
    int getLatencySamples() const;

    /** Non-finite detector or auto-gain state (after non-finite input reached the path). */
    bool hasNonFiniteState() const noexcept;

    float getCurrentDrive() const noexcept { return drive.getCurrentValue(); }
    float getAutoGain() const noexcept { return autoGain.getCurrentValue(); }
    float getAppliedLowCut() const noexcept { return highPass.cutoff; }
    float getAppliedHighCut() const noexcept { return lowPass.cutoff; }

private:
    using Smoothed = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;

    void updateBandEdges();
    void startCurveChangeIfNeeded();
    void processUnpadded (juce::dsp::AudioBlock<float>& block, PathScratch& scratch,
                          juce::dsp::AudioBlock<float>* band);
    void processAtRate (juce::dsp::AudioBlock<float>& block, PathScratch& scratch, juce::dsp::AudioBlock<float>* band);
    template <int numChans, int curve>
    void processAtRateFor (juce::dsp::AudioBlock<float>& block, PathScratch& scratch,
                           juce::dsp::AudioBlock<float>* band);
    void filterStereo (juce::dsp::AudioBlock<float>& block, PathScratch& scratch);

    const int index;
    double rate;
    int numChannels = 2;
    bool prepared = false;

    std::unique_ptr<juce::dsp::Oversampling<float>> oversampler;
    std::unique_ptr<juce::dsp::Oversampling<float>> bandResampler; // used only while the band is heard
    DryDelay outputPad, bandPad;
    int ownLatency = 0, paddedLatency = 0, blockSize = 1;
    bool padded = false;
    BandFilter highPass, lowPass;

    Smoothed drive{ 0.0f }, mix{ 0.0f }, autoGain{ 0.0f };
    Smoothed curveBlend{ 1.0f }; // 0 = previous curve, 1 = current curve
    int curve = 0, previousCurve = 0, requestedCurve = 0;
    bool curveChanging = false;

    float bandMeanSquare = 0.0f, shapedMeanSquare = 0.0f;
    float dcCoefficient = 0.0f;
    float dcLastIn[maxChainChannels]{}, dcLastOut[maxChainChannels]{};

    float lowCut = 80.0f, highCut = 250.0f;
    bool autoGainOn = true;
};
