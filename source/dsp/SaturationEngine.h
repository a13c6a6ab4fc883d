#pragma once

#include "DryDelay.h"
#include "Monitoring.h"
#include "SaturationParameters.h"
#include "SaturationPath.h"
#include "StereoBiquad.h"
#include "ToneStage.h"

#include <array>
#include <vector>

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

/** The signal chain: one processing path per oversampling choice, the tone, presence and output
    stage at the base rate, and the plug-in's bypass. Everything a host changes while audio plays
    changes without a click: an oversampling change brings the new path in with a crossfade once
    it has warmed up; bypass crossfades to the input delayed by the reported latency (and back to
    a path restarted clean, so nothing from before the bypass is heard again). Non-finite input
    samples are taken as silence. Realtime-safe after prepare(). */
class SaturationEngine
{
public:
    SaturationEngine();

    void prepare (double newSampleRate, int newMaxBlockSize, int newNumChannels);
    void setParameters (const SaturationParameters& p);
    /** The listening mode and compare for the next blocks; changes crossfade over 20 ms. */
    void setMonitoring (const MonitorSettings& m) noexcept { monitoring = m; }
    void process (juce::AudioBuffer<float>& buffer);

    /** The gain in dB that compare applies to the delayed input: the processed output's
        short-term loudness minus the input's, held while comparing, within +-18 dB. */
    float getCompareMatchDb() const noexcept { return compareMatchDb; }

    /** The latency the host is told: that of the chosen oversampling, except while bypassed,
        when the latency in effect when bypass began is kept. */
    int getLatencySamples() const;

    // Read access for tests and tools.
    const SaturationParameters& getParameters() const noexcept { return params; }
    float getAutoGain() const noexcept { return activePath().getAutoGain(); }
    float getCurrentDrive() const noexcept { return activePath().getCurrentDrive(); }
    const StereoBiquad& getToneLowShelf() const noexcept { return toneStage.getToneLowShelf(); }
    const StereoBiquad& getToneHighShelf() const noexcept { return toneStage.getToneHighShelf(); }
    const StereoBiquad& getPresenceShelf() const noexcept { return toneStage.getPresenceShelf(); }
    float getAppliedLowCut (int index) const noexcept { return paths[(size_t) index].getAppliedLowCut(); }
    float getAppliedHighCut (int index) const noexcept { return paths[(size_t) index].getAppliedHighCut(); }
    /** True while a path change or a bypass change is being crossfaded. */
    bool isChanging() const noexcept { return transition != Transition::none; }

private:
    enum class Transition
    {
        none,
        pathToPath, // active path -> incoming path
        pathToDry,  // active path -> delayed input (bypass on)
        dryToPath   // delayed input -> incoming path (bypass off)
    };

    const SaturationPath& activePath() const noexcept { return paths[(size_t) active]; }
    /** Delay of the bypassed signal: the latency of the path bypass was entered from (it stays
        the active one until bypass has ended). */
    int dryLatency() const { return activePath().getLatencySamples(); }
    void startTransitionIfNeeded();
    void processChunk (juce::dsp::AudioBlock<float>& chunk);
    void fillFadeWeights (int numSamples);
    void crossfade (juce::dsp::AudioBlock<float>& into, const juce::dsp::AudioBlock<float>& from, int numSamples,
                    bool towardsFrom);
    void recoverFromNonFiniteState();

    double sampleRate = 44100.0;
    int numChannels = 2;
    int maxBlockSize = 512;

    std::array<SaturationPath, 4> paths{ SaturationPath (0), SaturationPath (1), SaturationPath (2),
                                         SaturationPath (3) };
    PathScratch scratch;
    ToneStage toneStage;
    DryDelay dryDelay;
    juce::AudioBuffer<float> sideBuffer; // the second signal of a crossfade
    std::vector<float> fadeWeights;

    SaturationParameters params;
    MonitorSettings monitoring;
    float compareMatchDb = 0.0f;
    int active = 2;       // path heard while processing (or the one bypass was entered from)
    int incoming = 2;     // path being brought in
    int latencyIndex = 2; // oversampling choice whose latency is reported
    bool bypassed = false;
    Transition transition = Transition::none;
    int warmUpRemaining = 0, fadePosition = 0, fadeLength = 1;
    bool prepared = false;
};
