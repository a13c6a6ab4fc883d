#pragma once

#include "ClapAudioPorts.h"
#include "ClapEditorWindow.h"
#include "plugin/ParameterModel.h"

#include <clap/ext/gui.h>
#include <clap/ext/latency.h>
#include <clap/ext/params.h>
#include <clap/ext/state.h>
#include <clap/ext/thread-check.h>
#include <clap/ext/timer-support.h>
#include <clap/plugin.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <memory>

class QRVHmx07AudioProcessor;

/** One CLAP plug-in instance around the plug-in's processor.

    Threads: the host's main thread is the framework's message thread while an instance exists
    (the editor, the parameter tree and state run there); the host pumps the framework's
    messages through a timer (timer-support) and on_main_thread. Parameter values from the host
    arrive as events, in process() at their sample (the block is split there) or in flush();
    changes made in the editor travel to the host as events through a lock-free queue, with their
    gestures. A latency change on the audio thread (a new oversampling choice) asks the host for a
    restart from the main thread. */
class ClapPlugin final : private juce::AudioProcessorListener, private juce::ValueTree::Listener
{
public:
    ClapPlugin (const clap_host_t& host, const clap_plugin_descriptor_t& descriptor);
    ~ClapPlugin() override;

    const clap_plugin_t* clapPlugin() const noexcept { return &plugin; }

private:
    // clap_plugin
    bool init();
    bool activate (double sampleRate, std::uint32_t minFrames, std::uint32_t maxFrames);
    void deactivate();
    void reset();
    clap_process_status process (const clap_process_t& process);
    const void* getExtension (const char* id) const;
    void onMainThread();

    // clap_plugin_params
    bool getParameterInfo (std::uint32_t index, clap_param_info_t& info) const;
    bool getParameterValue (clap_id id, double& value) const;
    bool valueToText (clap_id id, double value, char* display, std::uint32_t size) const;
    bool textToValue (clap_id id, const char* display, double& value) const;
    void flush (const clap_input_events_t* in, const clap_output_events_t* out);

    // clap_plugin_state
    bool saveState (const clap_ostream_t& stream);
    bool loadState (const clap_istream_t& stream);

    // clap_plugin_latency
    std::uint32_t latency() const;

    // clap_plugin_gui (X11, embedded)
    bool guiSupported (const char* api, bool floating) const;
    bool guiCreate (const char* api, bool floating);
    void guiDestroy();
    bool guiSetScale (double scale);
    bool guiGetSize (std::uint32_t& width, std::uint32_t& height) const;
    bool guiSetParent (const clap_window_t& window);
    bool guiShow();
    bool guiHide();

    /** True on the host's main thread, or when the host cannot tell; names a call made from
        another thread on stderr. */
    bool onMainThreadCheck (const char* call) const;
    void pumpMessages();

    void applyEvent (const clap_event_header_t& event);
    void setFromHost (int index, double plainValue);
    /** Passes the editor's changes and gestures queued since the last call to the host. */
    void sendQueuedChanges (const clap_output_events_t* out);
    void queueChange (std::uint16_t type, int index, float plainValue);
    void runSlice (const clap_process_t& process, std::uint32_t start, std::uint32_t length);

    // juce::AudioProcessorListener
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float newValue) override;
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override;
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override;
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override;
    // juce::ValueTree::Listener: the parameter tree was replaced, i.e. a state was accepted.
    void valueTreeRedirected (juce::ValueTree&) override { stateReplaced = true; }

    static const clap_plugin_params_t paramsExtension;
    static const clap_plugin_state_t stateExtension;
    static const clap_plugin_latency_t latencyExtension;
    static const clap_plugin_timer_support_t timerExtension;
    static const clap_plugin_gui_t guiExtension;

    clap_plugin_t plugin{};
    const clap_host_t& host;
    const clap_host_params_t* hostParams = nullptr;
    const clap_host_latency_t* hostLatency = nullptr;
    const clap_host_state_t* hostState = nullptr;
    const clap_host_thread_check_t* hostThreadCheck = nullptr;
    /** The host's main thread (where init() runs, and JUCE's message thread): compared with the
        calling thread without a lock, so the audio thread may ask too. */
    juce::Thread::ThreadID mainThread = nullptr;
    bool isOnMainThread() const noexcept
    {
        return mainThread != nullptr && juce::Thread::getCurrentThreadId() == mainThread;
    }
    const clap_host_timer_support_t* hostTimers = nullptr;
    const clap_host_gui_t* hostGui = nullptr;
    clap_id pumpTimer = CLAP_INVALID_ID;

    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juceInitialiser;
    std::unique_ptr<QRVHmx07AudioProcessor> processor;
    /** Host order (parameterTable). */
    std::array<juce::RangedAudioParameter*, numParams> parameters{};
    std::unique_ptr<ClapEditorWindow> editorWindow;

    std::atomic<bool> active{ false };
    /** The latency last reported to the host (main thread) and the processor's own (any thread). */
    std::uint32_t reportedLatency = 0;
    std::atomic<int> currentLatency{ 0 };
    std::atomic<bool> latencyChangePending{ false };
    /** Set while the main thread applies a state or host values: those changes are not the
        editor's and go back to the host as a rescan, not as events. */
    bool applyingOnMainThread = false;
    bool stateReplaced = false;

    struct QueuedChange
    {
        std::uint16_t type = 0; // CLAP_EVENT_PARAM_VALUE / _GESTURE_BEGIN / _GESTURE_END
        int index = 0;
        float value = 0.0f;
    };
    static constexpr int queueSize = 1024;
    juce::AbstractFifo queueFifo{ queueSize };
    std::array<QueuedChange, queueSize> queue{};

    juce::AudioBuffer<float> slice;
    /** A host's single channel, twice, for the processor's stereo layout; sized in activate. */
    juce::AudioBuffer<float> monoScratch;
    juce::MidiBuffer noMidi;

    JUCE_DECLARE_NON_COPYABLE (ClapPlugin)
};
