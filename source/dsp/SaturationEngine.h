#pragma once

#include "SaturationParameters.h"
#include "StereoBiquad.h"

#include <array>
#include <memory>

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

inline constexpr std::array<int, 4> oversamplingFactors { 1, 2, 4, 8 };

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
    float getAppliedLowCut (int index) const noexcept { return bandHighPass[(size_t) index].getCutoffFrequency(); }
    float getAppliedHighCut (int index) const noexcept { return bandLowPass[(size_t) index].getCutoffFrequency(); }
    int getMaxBlockSize() const noexcept { return maxBlockSize; }

private:
    void processAtRate (juce::dsp::AudioBlock<float>& block, int index, double rate);
    void applyPostStage (juce::dsp::AudioBlock<float>& block);
    void updateCrossover();
    void updateToneFilters();
    void resetPath (int index);
    void recoverFromNonFiniteState();

    double sampleRate = 44100.0;
    int numChannels = 2;
    int maxBlockSize = 512;

    std::array<std::unique_ptr<juce::dsp::Oversampling<float>>, 4> oversamplers;
    std::array<juce::dsp::LinkwitzRileyFilter<float>, 4> bandHighPass;
    std::array<juce::dsp::LinkwitzRileyFilter<float>, 4> bandLowPass;

    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> driveSmoothed { 0.0f };
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> mixSmoothed { 0.0f };
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> outputGainSmoothed { 0.0f };
    float bandMeanSquare = 0.0f;
    float shapedMeanSquare = 0.0f;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> autoGainSmoothed { 0.0f };

    StereoBiquad toneLowShelf;
    StereoBiquad toneHighShelf;
    StereoBiquad presenceShelf;

    SaturationParameters params;
    float crossoverLow = 80.0f;
    float crossoverHigh = 250.0f;
    float lastTone = 1e9f;
    float lastPresence = 1e9f;
    bool prepared = false;
};
