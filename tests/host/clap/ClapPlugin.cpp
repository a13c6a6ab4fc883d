/*
 * Loads a CLAP plug-in library and drives one plug-in from it through its lifecycle, checking the
 * host's side of the calling rules. ClapModule opens the library, checks and initialises
 * clap_entry and fetches the plug-in factory. PluginInstance creates a plug-in through that
 * factory, keeps the audio-ports, params, state and latency extensions, and tracks its own active
 * and processing flags, copying each change into ClapTestHost. Before calling into the plug-in,
 * each method asks the test host to confirm the current thread and reports misuse, such as
 * activating while active, instead of making the call. The expected order is activate on the main
 * thread, then start_processing and process on the audio thread, then stop_processing and
 * deactivate; the destructor unwinds whichever of these are still in effect.
 */
#include "ClapPlugin.h"

#include <dlfcn.h>

#include <cstring>

namespace qrvclap
{
ClapModule::ClapModule (const std::string& path)
{
    // RTLD_LOCAL keeps the plug-in's symbols from being used to resolve libraries loaded later.
    handle = dlopen (path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
    {
        // dlerror may return null, so a fixed word stands in to keep the message readable.
        const char* why = dlerror();
        problem = "dlopen " + path + ": " + (why != nullptr ? why : "failed");
        return;
    }
    entryPoint = static_cast<const clap_plugin_entry_t*> (dlsym (handle, "clap_entry"));
    if (entryPoint == nullptr)
    {
        problem = path + " exports no clap_entry";
        return;
    }
    if (! clap_version_is_compatible (entryPoint->clap_version))
    {
        problem = path + ": clap_entry has an incompatible CLAP version";
        return;
    }
    if (entryPoint->init == nullptr || ! entryPoint->init (path.c_str()))
    {
        problem = path + ": clap_entry.init failed";
        return;
    }
    // Set before the factory lookup so the destructor still calls deinit when init succeeded but
    // no factory exists.
    initialised = true;
    factory = static_cast<const clap_plugin_factory_t*> (entryPoint->get_factory (CLAP_PLUGIN_FACTORY_ID));
    if (factory == nullptr)
        problem = path + ": no plug-in factory";
}

ClapModule::~ClapModule()
{
    // deinit is only called after a successful init, and it runs before dlclose because the
    // function lives inside the library.
    if (initialised)
        entryPoint->deinit();
    if (handle != nullptr)
        dlclose (handle);
}

const clap_plugin_descriptor_t* ClapModule::descriptor() const noexcept
{
    // Only the factory's first plug-in is described; a count of zero gives null.
    if (factory == nullptr || factory->get_plugin_count (factory) == 0)
        return nullptr;
    return factory->get_plugin_descriptor (factory, 0);
}

PluginInstance::PluginInstance (ClapModule& module, ClapTestHost& host, const char* pluginId)
    : testHost (host)
{
    // Returning here leaves plugin null, which makes the destructor do nothing.
    if (! module.isLoaded() || ! testHost.expectMainThread ("create_plugin"))
        return;
    const auto* factory = module.pluginFactory();
    // Marks the span of create_plugin on the test host and clears it right after, whether or not
    // creation succeeded.
    testHost.setCreating (true);
    plugin = factory->create_plugin (factory, testHost.clapHost(), pluginId);
    testHost.setCreating (false);
    if (plugin == nullptr)
        return;
    // A failed init leaves plugin non-null but unattached, so the destructor still calls destroy.
    if (! plugin->init (plugin))
        return;
    initialised = true;
    testHost.attach (plugin);

    // Extensions are queried once after init; a null pointer makes the related methods below
    // return empty, false or zero.
    audioPortsExt =
        static_cast<const clap_plugin_audio_ports_t*> (plugin->get_extension (plugin, CLAP_EXT_AUDIO_PORTS));
    paramsExt = static_cast<const clap_plugin_params_t*> (plugin->get_extension (plugin, CLAP_EXT_PARAMS));
    stateExt = static_cast<const clap_plugin_state_t*> (plugin->get_extension (plugin, CLAP_EXT_STATE));
    latencyExt = static_cast<const clap_plugin_latency_t*> (plugin->get_extension (plugin, CLAP_EXT_LATENCY));
}

PluginInstance::~PluginInstance()
{
    if (plugin == nullptr)
        return;
    // stop_processing must run on the audio thread, so it is handed over there before deactivate
    // runs here, and the host is detached before destroy.
    if (processing)
        testHost.runOnAudioThread ([this] { stopProcessing(); });
    if (active)
        deactivate();
    testHost.attach (nullptr);
    if (testHost.expectMainThread ("destroy"))
        plugin->destroy (plugin);
}

bool PluginInstance::activate (double sampleRate, std::uint32_t minFrames, std::uint32_t maxFrames)
{
    if (! testHost.expectMainThread ("activate"))
        return false;
    if (active)
    {
        testHost.report ("the host", "activate", "while active");
        return false;
    }
    // Rate and block limits are stored only on success, so restart reuses the last working
    // settings; steady time starts again from zero.
    active = plugin->activate (plugin, sampleRate, minFrames, maxFrames);
    if (active)
    {
        rate = sampleRate;
        minBlock = minFrames;
        maxBlock = maxFrames;
        steadyTime = 0;
    }
    // The host is told the result even when activation failed.
    testHost.setActive (active);
    return active;
}

void PluginInstance::deactivate()
{
    if (! testHost.expectMainThread ("deactivate"))
        return;
    if (! active || processing)
    {
        testHost.report ("the host", "deactivate", processing ? "while processing" : "while inactive");
        return;
    }
    plugin->deactivate (plugin);
    active = false;
    testHost.setActive (false);
}

bool PluginInstance::restart()
{
    if (! active || processing)
    {
        testHost.report ("the host", "restart", processing ? "while processing" : "while inactive");
        return false;
    }
    // For example, after activate(48000, 32, 512) this deactivates and activates again with 48000,
    // 32 and 512.
    deactivate();
    return activate (rate, minBlock, maxBlock);
}

std::vector<clap_audio_port_info_t> PluginInstance::audioPortInfos (bool isInput)
{
    std::vector<clap_audio_port_info_t> result;
    if (audioPortsExt == nullptr || ! testHost.expectMainThread ("audio_ports.get"))
        return result;
    const auto n = audioPortsExt->count (plugin, isInput);
    // Ports whose get fails are skipped, so a position in the result need not match the plug-in's
    // port index.
    for (std::uint32_t i = 0; i < n; ++i)
    {
        clap_audio_port_info_t info{};
        if (audioPortsExt->get (plugin, i, isInput, &info))
            result.push_back (info);
    }
    return result;
}

std::vector<ParamInfo> PluginInstance::paramInfos()
{
    std::vector<ParamInfo> result;
    if (paramsExt == nullptr || ! testHost.expectMainThread ("params.get_info"))
        return result;
    const auto n = paramsExt->count (plugin);
    for (std::uint32_t i = 0; i < n; ++i)
    {
        clap_param_info_t info{};
        if (! paramsExt->get_info (plugin, i, &info))
            continue;
        ParamInfo p;
        p.id = info.id;
        p.flags = info.flags;
        p.cookie = info.cookie;
        // strnlen stops at the array size, so a name that fills the array without a terminator is
        // still read safely.
        p.name.assign (info.name, strnlen (info.name, sizeof (info.name)));
        p.module.assign (info.module, strnlen (info.module, sizeof (info.module)));
        p.minValue = info.min_value;
        p.maxValue = info.max_value;
        p.defaultValue = info.default_value;
        result.push_back (std::move (p));
    }
    return result;
}

std::optional<ParamInfo> PluginInstance::paramNamed (const std::string& name)
{
    // Re-reads every parameter on each call and returns the first whose name matches exactly.
    for (auto& p : paramInfos())
        if (p.name == name)
            return p;
    return std::nullopt;
}

std::optional<double> PluginInstance::value (clap_id id)
{
    double v = 0.0;
    if (paramsExt == nullptr || ! testHost.expectMainThread ("params.get_value")
        || ! paramsExt->get_value (plugin, id, &v))
        return std::nullopt;
    return v;
}

std::optional<std::string> PluginInstance::valueToText (clap_id id, double v)
{
    char text[256];
    // The plug-in is given 64 of the 256 bytes; since the rest are filled with 'x', strnlen
    // returns 64 exactly when no terminator was written in those 64 bytes, and that case yields
    // the sentinel text.
    std::memset (text, 'x', sizeof (text)); // an unterminated answer shows up
    if (paramsExt == nullptr || ! testHost.expectMainThread ("params.value_to_text")
        || ! paramsExt->value_to_text (plugin, id, v, text, 64))
        return std::nullopt;
    if (strnlen (text, 64) == 64)
        return std::string ("<not terminated within the 64 bytes given>");
    return std::string (text);
}

std::optional<double> PluginInstance::textToValue (clap_id id, const std::string& text)
{
    double v = 0.0;
    if (paramsExt == nullptr || ! testHost.expectMainThread ("params.text_to_value")
        || ! paramsExt->text_to_value (plugin, id, text.c_str(), &v))
        return std::nullopt;
    return v;
}

void PluginInstance::flushInactive (const InputEvents& events, OutputEvents* out)
{
    if (paramsExt == nullptr || ! testHost.expectMainThread ("params.flush"))
        return;
    // A flush from the main thread is only allowed while inactive; flushActive is the audio-thread
    // counterpart.
    if (active)
    {
        testHost.report ("the host", "params.flush on the main thread", "while active");
        return;
    }
    // The spare list is emptied on each call so discarded output cannot build up to its capacity
    // and cause later pushes to be refused.
    spareOut.clear();
    paramsExt->flush (plugin, events.clapList(), (out != nullptr ? out : &spareOut)->clapList());
}

void PluginInstance::flushActive (const InputEvents& events, OutputEvents* out)
{
    if (paramsExt == nullptr || ! testHost.expectAudioThread ("params.flush"))
        return;
    if (! active || processing)
    {
        testHost.report ("the host", "params.flush on the audio thread",
                         processing ? "while processing" : "while inactive");
        return;
    }
    spareOut.clear();
    paramsExt->flush (plugin, events.clapList(), (out != nullptr ? out : &spareOut)->clapList());
}

std::uint32_t PluginInstance::latencySamples()
{
    if (latencyExt == nullptr || ! testHost.expectMainThread ("latency.get"))
        return 0;
    // Without the latency extension the result is 0, the same as a plug-in reporting no latency.
    return latencyExt->get (plugin);
}

bool PluginInstance::save (OutputStream& stream)
{
    if (stateExt == nullptr || ! testHost.expectMainThread ("state.save"))
        return false;
    return stateExt->save (plugin, stream.clapStream());
}

bool PluginInstance::load (InputStream& stream)
{
    if (stateExt == nullptr || ! testHost.expectMainThread ("state.load"))
        return false;
    return stateExt->load (plugin, stream.clapStream());
}

std::vector<unsigned char> PluginInstance::saveToBytes()
{
    OutputStream stream;
    // A failed save gives an empty vector, the same as a save that wrote no bytes.
    if (! save (stream))
        return {};
    return stream.bytes();
}

bool PluginInstance::startProcessing()
{
    if (! testHost.expectAudioThread ("start_processing"))
        return false;
    if (! active || processing)
    {
        testHost.report ("the host", "start_processing", processing ? "while processing" : "while inactive");
        return false;
    }
    // The host's processing flag follows the plug-in's answer, including a refusal.
    processing = plugin->start_processing (plugin);
    testHost.setProcessing (processing);
    return processing;
}

void PluginInstance::stopProcessing()
{
    if (! testHost.expectAudioThread ("stop_processing"))
        return;
    if (! processing)
    {
        testHost.report ("the host", "stop_processing", "while not processing");
        return;
    }
    plugin->stop_processing (plugin);
    processing = false;
    testHost.setProcessing (false);
}

clap_process_status PluginInstance::process (const float* const* inputs, float* const* outputs,
                                             std::uint32_t numChannels, std::uint32_t frames, const InputEvents& events,
                                             OutputEvents* out)
{
    if (! testHost.expectAudioThread ("process"))
        return CLAP_PROCESS_ERROR;
    // The block must lie within the limits given to activate: after activate(48000, 32, 512), a
    // 16-frame block is reported and the plug-in is not called.
    if (! processing || frames < minBlock || frames > maxBlock)
    {
        testHost.report ("the host", "process", ! processing ? "while not processing" : "with a block out of range");
        return CLAP_PROCESS_ERROR;
    }

    clap_audio_buffer_t in{};
    // One input port and one output port are passed, with the same channel count; data32 is a
    // non-const pointer in the CLAP struct, so the const_cast is needed.
    in.data32 = const_cast<float**> (inputs);
    in.channel_count = numChannels;
    clap_audio_buffer_t outBuffer{};
    outBuffer.data32 = const_cast<float**> (outputs);
    outBuffer.channel_count = numChannels;

    clap_process_t p{};
    p.steady_time = steadyTime;
    p.frames_count = frames;
    p.transport = nullptr;
    p.audio_inputs = &in;
    p.audio_outputs = &outBuffer;
    p.audio_inputs_count = 1;
    p.audio_outputs_count = 1;
    p.in_events = events.clapList();
    // Only the spare list is cleared here; a list passed in by the caller is left for the caller
    // to clear.
    if (out == nullptr)
        spareOut.clear();
    p.out_events = (out != nullptr ? out : &spareOut)->clapList();

    const auto status = plugin->process (plugin, &p);
    // Steady time advances even if processing returned an error: after two 256-frame blocks the
    // next block starts at 512.
    steadyTime += frames;
    return status;
}
} // namespace qrvclap
