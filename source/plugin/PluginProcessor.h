#pragma once

#include "dsp/AnalysisFeed.h"
#include "dsp/SaturationEngine.h"
#include "plugin/ParameterModel.h"
#include "state/SettingsSlot.h"
#include "state/PresetManager.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>

/** The plug-in's processor: routes, measures, snapshots the parameters (bypass included) for the
    engine and reports the engine's latency.

    The latency reaches the host from the message thread only: the audio thread publishes the
    engine's latency in an atomic, and a timer on the message thread hands a new value to the
    framework (which tells the host, taking locks and posting messages as it does). prepareToPlay
    reports it too, so a host that prepares again after a change (an offline render, whose message
    loop may not run) is told before it asks. */
class QRVHmx07AudioProcessor : public juce::AudioProcessor, private juce::Timer
{
public:
    QRVHmx07AudioProcessor();
    ~QRVHmx07AudioProcessor() override;

    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void reset() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    juce::AudioProcessorParameter* getBypassParameter() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
    juce::VST3ClientExtensions* getVST3ClientExtensions() override;

    using juce::AudioProcessor::processBlock;
    using juce::AudioProcessor::processBlockBypassed;

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    // Monitoring aids, from the editor, the keyboard or a host extension (any thread). They are
    // not parameters and never stored: a project always opens playing OUT, not comparing.
    void setListenMode (ListenMode mode) noexcept { listenMode.store (mode); }
    ListenMode getListenMode() const noexcept { return listenMode.load(); }
    void setComparing (bool shouldCompare) noexcept { comparing.store (shouldCompare); }
    bool isComparing() const noexcept { return comparing.load(); }
    /** The level match compare applies, in dB (see SaturationEngine::getCompareMatchDb). */
    float getCompareMatchDb() const noexcept { return compareMatchDb.load(); }

    // A/B: two complete sets of the sound parameters. Message thread.
    SettingsSlot getActiveSlot() const noexcept { return activeSlot.load(); }
    /** Makes `slot` the one in use: every sound parameter moves to it at once, one undo step. */
    void selectSlot (SettingsSlot slot);
    /** Copies one slot's settings into the other (the one in use then changes with it). */
    void copySlot (SettingsSlot from, SettingsSlot to);

    /** The project's latency choice (any thread): fixed, the host is always told the largest
        latency of the oversampling choices and every path, the dry signal and bypass are delayed
        to it, so a change of oversampling never changes the latency; otherwise (the default) the
        latency follows the oversampling choice. Saved with the project (never a parameter, never
        in a preset); the audio thread applies it from its next block. */
    void setFixedLatency (bool shouldFix) noexcept { fixedLatency.store (shouldFix); }
    bool isLatencyFixed() const noexcept { return fixedLatency.load(); }

    /** Message thread: tells the host the latency the audio thread last published, if it is new
        (what the timer does every latencyPollMs). */
    void reportLatency();
    static constexpr int latencyPollMs = 20;

    /** Held by every writer of the undo history other than the tree itself (which holds its own
        lock): a host may set or read the state on a thread of its own (replacing the state clears
        the history, reading it writes pending parameter changes into it) while the message thread
        loads a preset, switches A/B or steps through the history. */
    juce::CriticalSection historyLock;
    juce::UndoManager undoManager;
    juce::AudioProcessorValueTreeState apvts;

private:
    SaturationParameters readParameters() const noexcept;
    void process (juce::AudioBuffer<float>& buffer, bool bypassed);
    void timerCallback() override;

    /** The parameters' values in own units, in host order (parameterTable). */
    std::array<std::atomic<float>*, numParams> parameterValues{};
    juce::AudioParameterBool* bypassParameter = nullptr;
    /** LV2 only: Bypass was turned on because the host's "enabled" port went off. */
    bool lv2BypassFromHost = false;
    void followLv2HostBypass (bool hostBypassed);

public:
    SaturationEngine engine;
    AnalysisFeed analysisFeed;
    PresetManager presetManager;

private:
    /** The engine's latency, published by the audio thread for the message thread. */
    std::atomic<int> engineLatency{ 0 };
    /** Serialises reportLatency between the timer and prepareToPlay (never the audio thread). */
    juce::CriticalSection latencyReportLock;
    std::atomic<bool> polling{ false }, closing{ false };
    /** Set by prepareToPlay: a block before it is passed through untouched. */
    bool prepared = false;

    std::atomic<ListenMode> listenMode{ ListenMode::out };
    std::atomic<bool> comparing{ false };
    std::atomic<bool> fixedLatency{ false };
    std::atomic<float> compareMatchDb{ 0.0f };
    std::atomic<SettingsSlot> activeSlot{ SettingsSlot::a };
    std::unique_ptr<juce::VST3ClientExtensions> vst3Extension;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QRVHmx07AudioProcessor)
};
