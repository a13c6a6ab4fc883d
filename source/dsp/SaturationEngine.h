#pragma once

#include "SaturationParameters.h"
#include "StereoBiquad.h"

#include <array>
#include <cmath>
#include <memory>
#include <vector>

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

inline constexpr std::array<int, 4> oversamplingFactors{ 1, 2, 4, 8 };

/** Fourth-order Linkwitz-Riley high-pass or low-pass for up to two channels: the arithmetic of
    juce::dsp::LinkwitzRileyFilter (two cascaded TPT sections, same operations in the same order),
    but inline, so the engine's per-sample loop can keep the state in registers. */
struct BandFilter
{
    float cutoff = 2000.0f;
    float g = 0.0f, R2 = 0.0f, h = 0.0f;
    float s1[2]{}, s2[2]{}, s3[2]{}, s4[2]{};

    void setCutoffFrequency (double sampleRate, float newCutoff) noexcept
    {
        cutoff = newCutoff;
        g = (float) std::tan (juce::MathConstants<double>::pi * newCutoff / sampleRate);
        R2 = (float) std::sqrt (2.0);
        h = (float) (1.0 / (1.0 + R2 * g + g * g));
    }

    void reset() noexcept
    {
        for (int ch = 0; ch < 2; ++ch)
            s1[ch] = s2[ch] = s3[ch] = s4[ch] = 0.0f;
    }

    template <bool lowPass>
    float processSample (int ch, float x) noexcept
    {
        const float yH = (x - (R2 + g) * s1[ch] - s2[ch]) * h;
        const float yB = g * yH + s1[ch];
        s1[ch] = g * yH + yB;
        const float yL = g * yB + s2[ch];
        s2[ch] = g * yB + yL;

        const float yH2 = ((lowPass ? yL : yH) - (R2 + g) * s3[ch] - s4[ch]) * h;
        const float yB2 = g * yH2 + s3[ch];
        s3[ch] = g * yH2 + yB2;
        const float yL2 = g * yB2 + s4[ch];
        s4[ch] = g * yB2 + yL2;
        return lowPass ? yL2 : yH2;
    }
};

/** The signal chain: oversampling frame, band saturation at the raised rate, and the
    tone, presence and output stage at the base rate. Realtime-safe after prepare(). */
class SaturationEngine
{
public:
    SaturationEngine() = default;

    void prepare (double newSampleRate, int newMaxBlockSize, int newNumChannels);
    void setParameters (const SaturationParameters& p);
    void process (juce::AudioBuffer<float>& buffer);
    int getLatencySamples() const;

    // Read access for tests and tools.
    const SaturationParameters& getParameters() const noexcept { return params; }
    float getAutoGain() const noexcept { return autoGainSmoothed.getCurrentValue(); }
    float getCurrentDrive() const noexcept { return driveSmoothed.getCurrentValue(); }
    const StereoBiquad& getToneLowShelf() const noexcept { return toneLowShelf; }
    const StereoBiquad& getToneHighShelf() const noexcept { return toneHighShelf; }
    const StereoBiquad& getPresenceShelf() const noexcept { return presenceShelf; }
    float getAppliedLowCut (int index) const noexcept { return bandHighPass[(size_t) index].cutoff; }
    float getAppliedHighCut (int index) const noexcept { return bandLowPass[(size_t) index].cutoff; }
    int getMaxBlockSize() const noexcept { return maxBlockSize; }

private:
    void processAtRate (juce::dsp::AudioBlock<float>& block, int index, double rate);
    template <int numChans, int mode>
    void processAtRateFor (juce::dsp::AudioBlock<float>& block, int index, double rate);
    template <int mode>
    void filterAndShapeStereo (juce::dsp::AudioBlock<float>& block, int index);
    void applyPostStage (juce::dsp::AudioBlock<float>& block);
    template <int numChans>
    void applyPostStageFor (juce::dsp::AudioBlock<float>& block);
    void updateCrossover();
    void updateToneFilters();
    void resetPath (int index);
    void recoverFromNonFiniteState();

    double sampleRate = 44100.0;
    int numChannels = 2;
    int maxBlockSize = 512;

    std::array<std::unique_ptr<juce::dsp::Oversampling<float>>, 4> oversamplers;
    std::array<BandFilter, 4> bandHighPass;
    std::array<BandFilter, 4> bandLowPass;

    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> driveSmoothed{ 0.0f };
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> mixSmoothed{ 0.0f };
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> outputGainSmoothed{ 0.0f };
    float bandMeanSquare = 0.0f;
    float shapedMeanSquare = 0.0f;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> autoGainSmoothed{ 0.0f };

    StereoBiquad toneLowShelf;
    StereoBiquad toneHighShelf;
    StereoBiquad presenceShelf;

    SaturationParameters params;
    float crossoverLow = 80.0f;
    float crossoverHigh = 250.0f;
    float lastTone = 1e9f;
    float lastPresence = 1e9f;
    bool prepared = false;

    // Per-block values at the raised rate, sized in prepare(): the ramps, the auto-gain factor,
    // and each channel's band and shaped signal.
    std::vector<float> driveValues, mixValues, gainValues;
    std::array<std::vector<float>, 2> bandValues, shapedValues;
};
