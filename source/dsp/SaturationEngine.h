#pragma once

#include "DryDelay.h"
#include "LoudnessMatch.h"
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
    a path restarted clean, so nothing from before the bypass is heard again). A path that comes
    in warms up first until its DC blocker has settled, so it brings no DC. The first block after
    prepare() or reset() is not a change: nothing has been heard yet, so its settings, oversampling
    choice and bypass apply at once. Non-finite input samples, and samples too large for the
    detectors to square, are taken as silence; nothing non-finite leaves. Realtime-safe after
    prepare().

    Any block is accepted: the prepared channels (at most two) are processed, further channels
    pass through as they are, a block before prepare() passes through untouched.

    Monitoring comes after all that, on what would be heard (OUT): DELTA plays OUT minus the input
    delayed by the reported latency, BAND the shaped band alone, compare the delayed input scaled
    by the loudness match. A change of what is heard crossfades over 20 ms, one at a time. With
    OUT heard and compare off the output is exactly OUT; the loudness of OUT and of the delayed
    input is measured all the while the path plays. */
class SaturationEngine
{
public:
    SaturationEngine();

    void prepare (double newSampleRate, int newMaxBlockSize, int newNumChannels);
    /** Clears every signal state (paths, tone, delay, loudness); the next block starts at its
        settings, as after prepare(). Not concurrent with process(). */
    void reset();
    void setParameters (const SaturationParameters& p);
    /** The listening mode and compare for the next blocks; changes crossfade over 20 ms. */
    void setMonitoring (const MonitorSettings& m) noexcept { monitoring = m; }
    void process (juce::AudioBuffer<float>& buffer);

    /** The gain in dB that compare applies to the delayed input: the processed output's
        short-term loudness minus the input's, held while comparing, within +-18 dB. */
    float getCompareMatchDb() const noexcept { return match.getDb(); }

    /** Fixed latency: every path, the bypassed signal and the input monitoring plays are delayed
        to the largest latency of the oversampling choices, so a change of oversampling never
        changes the latency. Off (the default), each path has its own. Realtime; a change applies
        from the next block on and is not crossfaded (the host re-aligns the track anyway). */
    void setFixedLatency (bool shouldFix) noexcept { fixedLatencyWanted = shouldFix; }
    bool isLatencyFixed() const noexcept { return fixedLatency; }

    /** The latency the host is told: that of the chosen oversampling, except while bypassed,
        when the latency in effect when bypass began is kept; with fixed latency, always the
        largest. */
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
    /** True while a change of the listening mode or of compare is being crossfaded. */
    bool isMonitorChanging() const noexcept { return viewChanging; }

private:
    enum class Transition
    {
        none,
        pathToPath, // active path -> incoming path
        pathToDry,  // active path -> delayed input (bypass on)
        dryToPath   // delayed input -> incoming path (bypass off)
    };

    /** What is heard: a listening mode, or the level-matched input while comparing. */
    enum class View
    {
        out,
        band,
        delta,
        compare
    };

    const SaturationPath& activePath() const noexcept { return paths[(size_t) active]; }
    /** Delay of the bypassed signal: the latency of the path bypass was entered from (it stays
        the active one until bypass has ended). */
    int dryLatency() const { return activePath().getLatencySamples(); }
    /** Delay of the input that DELTA and compare play: the reported latency (while bypassed, that
        of the bypassed signal). */
    int monitorLatency() const
    {
        return bypassed && transition == Transition::none ? dryLatency() : getLatencySamples();
    }
    void startAtSettings();
    void applyLatencyMode();
    void startTransitionIfNeeded();
    void startViewChangeIfNeeded();
    void processChunk (juce::dsp::AudioBlock<float>& chunk);
    void monitor (juce::dsp::AudioBlock<float>& chunk, int n, const juce::dsp::AudioBlock<float>& band);
    void render (View shown, juce::dsp::AudioBlock<float>& out, const juce::dsp::AudioBlock<float>& dry,
                 const juce::dsp::AudioBlock<float>& band, int n) const;
    void fillFadeWeights (int numSamples);
    void crossfade (juce::dsp::AudioBlock<float>& into, const juce::dsp::AudioBlock<float>& from, int numSamples,
                    bool towardsFrom);
    void blend (juce::dsp::AudioBlock<float>& into, const juce::dsp::AudioBlock<float>& other, int numSamples,
                bool towardsOther) const;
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
    juce::AudioBuffer<float> dryBuffer;                  // the delayed input, for monitoring
    juce::AudioBuffer<float> bandBuffer, sideBandBuffer; // the band of the heard and the incoming path
    ShortTermLoudness loudness;                          // of OUT and of the delayed input
    LoudnessMatch match;

    SaturationParameters params;
    MonitorSettings monitoring;
    View view = View::out, nextView = View::out;
    bool viewChanging = false;
    int viewFadePosition = 0;
    int active = 2;       // path heard while processing (or the one bypass was entered from)
    int incoming = 2;     // path being brought in
    int latencyIndex = 2; // oversampling choice whose latency is reported
    bool bypassed = false;
    bool fixedLatencyWanted = false, fixedLatency = false;
    Transition transition = Transition::none;
    int warmUpRemaining = 0, fadePosition = 0, fadeLength = 1;
    bool prepared = false;
    bool nothingHeard = true; // since prepare() or reset(): the next block takes its settings at once
};
