#pragma once

// The plug-in side of the tests' CLAP host: the loaded .clap module and one plug-in instance.
// Every call into the plug-in goes through here and is made only from the thread its header
// names (the host reports its own slips as well as the plug-in's, see ClapTestHost).

#include "ClapEvents.h"
#include "ClapStreams.h"
#include "ClapTestHost.h"

#include <clap/ext/audio-ports.h>
#include <clap/ext/latency.h>
#include <clap/ext/params.h>
#include <clap/ext/state.h>
#include <clap/plugin-factory.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qrvclap
{
/** A .clap file: dlopen, clap_entry->init, the plug-in factory; deinit and dlclose when gone. */
class ClapModule
{
public:
    explicit ClapModule (const std::string& path);
    ~ClapModule();
    ClapModule (const ClapModule&) = delete;
    ClapModule& operator= (const ClapModule&) = delete;

    bool isLoaded() const noexcept { return factory != nullptr; }
    /** Why it did not load (empty when it did). */
    const std::string& error() const noexcept { return problem; }

    const clap_plugin_entry_t* entry() const noexcept { return entryPoint; }
    const clap_plugin_factory_t* pluginFactory() const noexcept { return factory; }
    /** The first descriptor, or null. */
    const clap_plugin_descriptor_t* descriptor() const noexcept;

private:
    void* handle = nullptr;
    const clap_plugin_entry_t* entryPoint = nullptr;
    bool initialised = false;
    const clap_plugin_factory_t* factory = nullptr;
    std::string problem;
};

/** One parameter as the plug-in describes it. */
struct ParamInfo
{
    clap_id id = CLAP_INVALID_ID;
    std::uint32_t flags = 0;
    void* cookie = nullptr;
    std::string name, module;
    double minValue = 0.0, maxValue = 0.0, defaultValue = 0.0;
};

/** A stereo (or mono) main-bus audio block for process(): separate input and output buffers. */
struct AudioBlock
{
    std::vector<const float*> inputs;
    std::vector<float*> outputs;
    std::uint32_t frames = 0;
};

class PluginInstance
{
public:
    /** Main thread: create_plugin with the host, then init. isValid() tells whether both worked. */
    PluginInstance (ClapModule& module, ClapTestHost& host, const char* pluginId);
    /** Main thread: stops processing and deactivates as needed, then destroys. */
    ~PluginInstance();
    PluginInstance (const PluginInstance&) = delete;
    PluginInstance& operator= (const PluginInstance&) = delete;

    bool isValid() const noexcept { return initialised; }
    const clap_plugin_t* clapPlugin() const noexcept { return plugin; }
    ClapTestHost& host() const noexcept { return testHost; }

    const clap_plugin_audio_ports_t* audioPorts() const noexcept { return audioPortsExt; }
    const clap_plugin_params_t* params() const noexcept { return paramsExt; }
    const clap_plugin_state_t* state() const noexcept { return stateExt; }
    const clap_plugin_latency_t* latency() const noexcept { return latencyExt; }

    // Main thread ------------------------------------------------------------------------------
    bool activate (double sampleRate, std::uint32_t minFrames, std::uint32_t maxFrames);
    void deactivate();
    bool isActive() const noexcept { return active; }

    std::vector<clap_audio_port_info_t> audioPortInfos (bool isInput);
    std::vector<ParamInfo> paramInfos();
    /** The parameter with this name, if any. */
    std::optional<ParamInfo> paramNamed (const std::string& name);
    std::optional<double> value (clap_id id);
    std::optional<std::string> valueToText (clap_id id, double value);
    std::optional<double> textToValue (clap_id id, const std::string& text);
    /** Main thread while inactive: params.flush with these events. */
    void flushInactive (const InputEvents& events, OutputEvents* out = nullptr);
    std::uint32_t latencySamples();

    /** state.save into the stream; false when the plug-in says it failed. */
    bool save (OutputStream& stream);
    bool load (InputStream& stream);
    /** The saved bytes (empty on failure). */
    std::vector<unsigned char> saveToBytes();

    /** What a host does for a requested restart, while the plug-in is not processing:
        deactivate, then activate again with the same settings. */
    bool restart();

    // Audio thread -----------------------------------------------------------------------------
    bool startProcessing();
    void stopProcessing();
    bool isProcessing() const noexcept { return processing; }
    /** One process call: `frames` samples of each input channel into the output channels, with
        these events (the plug-in's output events go to `out`, if given). */
    clap_process_status process (const float* const* inputs, float* const* outputs, std::uint32_t numChannels,
                                 std::uint32_t frames, const InputEvents& events, OutputEvents* out = nullptr);
    /** Audio thread while active: params.flush. */
    void flushActive (const InputEvents& events, OutputEvents* out = nullptr);

private:
    ClapTestHost& testHost;
    const clap_plugin_t* plugin = nullptr;
    bool initialised = false;
    bool active = false, processing = false;
    double rate = 0.0;
    std::uint32_t minBlock = 1, maxBlock = 0;
    std::int64_t steadyTime = 0;
    InputEvents noEvents;
    OutputEvents spareOut{ 256 };

    const clap_plugin_audio_ports_t* audioPortsExt = nullptr;
    const clap_plugin_params_t* paramsExt = nullptr;
    const clap_plugin_state_t* stateExt = nullptr;
    const clap_plugin_latency_t* latencyExt = nullptr;
};
} // namespace qrvclap
