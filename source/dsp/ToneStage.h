#pragma once

#include "ChannelLimit.h"
#include "StereoBiquad.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

/** The base-rate stage after the saturation: a tone tilt (a low and a high shelf pivoting at
    700 Hz, half the tone each way), a presence shelf at 4 kHz and the output gain, for up to two
    channels; at low sample rates both frequencies are held below 0.45 times the rate. Tone and
    presence glide over 20 ms: their settings are ramped and the shelf coefficients recomputed
    every 16 samples while they move. At each update the state of a section is recomputed from its
    last two inputs and outputs, as a direct-form-I filter would carry it over, so the new
    coefficients continue the signal instead of jolting it (the transposed form's state belongs to
    the coefficients it was built with). At rest the coefficients are exactly those of the
    setting. */
class ToneStage
{
public:
    void prepare (double sampleRate);
    /** Tone and presence in dB, output as a linear gain. Non-finite settings are ignored. */
    void setTargets (float toneDb, float presenceDb, float outputGain);
    /** A clean start after a pause: filter state cleared, every ramp at its target. */
    void restart();
    /** Clears the filter state only. */
    void clearState() noexcept;
    void process (juce::dsp::AudioBlock<float>& block, int numChannels);

    bool hasNonFiniteState() const noexcept;

    const StereoBiquad& getToneLowShelf() const noexcept { return toneLowShelf; }
    const StereoBiquad& getToneHighShelf() const noexcept { return toneHighShelf; }
    const StereoBiquad& getPresenceShelf() const noexcept { return presenceShelf; }

private:
    using Smoothed = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;

    /** The last two inputs and outputs of a section, per channel. */
    struct History
    {
        float x1[maxChainChannels]{}, x2[maxChainChannels]{}, y1[maxChainChannels]{}, y2[maxChainChannels]{};
    };

    void updateCoefficients (float toneDb, float presenceDb);
    static void continueState (StereoBiquad& section, const History& history) noexcept;
    template <int numChans>
    void processFor (float* const* channels, int start, int numSamples);

    double sampleRate = 44100.0;
    StereoBiquad toneLowShelf, toneHighShelf, presenceShelf;
    History lowHistory, highHistory, presenceHistory;
    Smoothed tone{ 0.0f }, presence{ 0.0f }, outputGain{ 0.0f };
    float appliedTone = 1e9f, appliedPresence = 1e9f; // settings the coefficients were computed for
};
