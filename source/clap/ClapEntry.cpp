// The module's one exported symbol, clap_entry, and its plug-in factory with one plug-in.
#include "ClapPlugin.h"

#include <clap/entry.h>
#include <clap/plugin-factory.h>

#include <cstring>

namespace
{
// The identity hosts store in projects: never change the id.
const char* const features[]{ CLAP_PLUGIN_FEATURE_AUDIO_EFFECT, CLAP_PLUGIN_FEATURE_DISTORTION,
                              CLAP_PLUGIN_FEATURE_MONO, CLAP_PLUGIN_FEATURE_STEREO, nullptr };

// The fields are in the order of clap_plugin_descriptor_t, so the two empty strings are the manual
// and support URLs. The features list ends with nullptr, as CLAP requires.
const clap_plugin_descriptor_t descriptor{
    CLAP_VERSION_INIT,
    "audio.tovrinel.qrv-hmx07",
    JucePlugin_Name,
    JucePlugin_Manufacturer,
    JucePlugin_ManufacturerWebsite,
    "",
    "",
    JucePlugin_VersionString,
    "Harmonic saturator for the mid-bass range",
    const_cast<const char**> (features),
};

// A plug-in is created only for this descriptor's id and a host with a compatible CLAP version.
// The new ClapPlugin is freed by its own destroy callback.
const clap_plugin_factory_t factory{
    [] (const clap_plugin_factory_t*) -> std::uint32_t { return 1; },
    [] (const clap_plugin_factory_t*, std::uint32_t index) -> const clap_plugin_descriptor_t*
    { return index == 0 ? &descriptor : nullptr; },
    [] (const clap_plugin_factory_t*, const clap_host_t* host, const char* id) -> const clap_plugin_t*
    {
        if (host == nullptr || id == nullptr || std::strcmp (id, descriptor.id) != 0
            || ! clap_version_is_compatible (host->clap_version))
            return nullptr;
        return (new ClapPlugin (*host, descriptor))->clapPlugin();
    },
};
} // namespace

// init accepts any module path and deinit has nothing to release. Only the plug-in factory id
// yields the factory; every other id gets nullptr.
extern "C" CLAP_EXPORT const clap_plugin_entry_t clap_entry{
    CLAP_VERSION_INIT,
    [] (const char*) { return true; },
    []() {},
    [] (const char* id) -> const void*
    { return id != nullptr && std::strcmp (id, CLAP_PLUGIN_FACTORY_ID) == 0 ? &factory : nullptr; },
};
