/*
 * Loads the plug-in's VST3 or LV2 bundle through JUCE's hosting classes and finds its parameters
 * by string id. loadPlugin resolves the path against the working folder, chooses the format from
 * the bundle's extension and lets createFirst instantiate the first description found. For LV2 it
 * then checks with libraryLoadedFrom that the shared library mapped into the process really came
 * from the requested bundle. findParameter matches the id forms that each format's client
 * publishes.
 */
#include "PluginHost.h"

#include <link.h>

#include <cstdlib>

namespace qrvhost
{
namespace
{
// The bundle's folder name, looked for in each place defaultBundle searches.
constexpr const char* bundleName = "QRV-HMX07.vst3";

#if JUCE_PLUGINHOST_LV2
// realpath resolves symlinks, "." and ".." so that a bundle path and a loaded library's path can
// be compared. It allocates with malloc, hence std::free. When it fails, the path is used as
// given.
juce::File canonical (const juce::File& file)
{
    char* resolved = realpath (file.getFullPathName().toRawUTF8(), nullptr);
    if (resolved == nullptr)
        return file;
    const juce::File result (juce::String::fromUTF8 (resolved));
    std::free (resolved);
    return result;
}

/** True when a shared library from inside `folder` is loaded into this process. */
bool libraryLoadedFrom (const juce::File& folder)
{
    // Passed through dl_iterate_phdr's void* argument, because the callback is a captureless
    // lambda converted to a plain function pointer.
    struct Search
    {
        juce::File folder;
        bool found = false;
    } search{ canonical (folder) };

    dl_iterate_phdr (
        [] (dl_phdr_info* info, size_t, void* data)
        {
            auto& s = *static_cast<Search*> (data);
            // Entries without a name are skipped. Returning 0 keeps the iteration going, so every
            // loaded object is examined.
            if (info->dlpi_name != nullptr && *info->dlpi_name != 0
                && canonical (juce::File (juce::String::fromUTF8 (info->dlpi_name))).isAChildOf (s.folder))
                s.found = true;
            return 0;
        },
        &search);
    return search.found;
}
#endif

// Only the first type the bundle lists is instantiated. Both failure paths fill `error`, and the
// second adds JUCE's own message.
std::unique_ptr<juce::AudioPluginInstance> createFirst (juce::AudioPluginFormat& format, const juce::File& bundle,
                                                        double sampleRate, int blockSize, juce::String& error)
{
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, bundle.getFullPathName());
    if (types.isEmpty())
    {
        error = "no " + format.getName() + " plug-in could be loaded from " + bundle.getFullPathName();
        return nullptr;
    }

    juce::String message;
    auto instance = format.createInstanceFromDescription (*types[0], sampleRate, blockSize, message);
    if (instance == nullptr)
        error = "could not create the plug-in: " + message;
    return instance;
}
} // namespace

juce::File defaultBundle()
{
    const auto programFolder = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getParentDirectory();
    if (programFolder.getFileName() == "bin")
    {
        const auto besideProgram = programFolder.getSiblingFile ("lib").getChildFile ("vst3").getChildFile (bundleName);
        if (besideProgram.isDirectory())
            return besideProgram;
    }

#ifdef QRV_BUILT_VST3_BUNDLE
    const juce::File built (QRV_BUILT_VST3_BUNDLE);
    if (built.isDirectory())
        return built;
#endif

    const auto user = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".vst3");
    // Searched in this order: user folder, then /usr/local, then /usr. The first folder holding
    // the bundle wins.
    for (const auto& folder : { user, juce::File ("/usr/local/lib/vst3"), juce::File ("/usr/lib/vst3") })
        if (folder.getChildFile (bundleName).isDirectory())
            return folder.getChildFile (bundleName);
    return user.getChildFile (bundleName);
}

juce::File builtLv2Bundle()
{
#ifdef QRV_BUILT_LV2_BUNDLE
    return juce::File (QRV_BUILT_LV2_BUNDLE);
#else
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".lv2/QRV-HMX07.lv2");
#endif
}

std::unique_ptr<juce::AudioPluginInstance> loadPlugin (const juce::File& bundle, double sampleRate, int blockSize,
                                                       juce::String& error)
{
    // getChildFile returns an absolute path unchanged and joins a relative one to the working
    // folder. For example, "build/x.vst3" run from /home/u becomes /home/u/build/x.vst3.
    const auto absolute = juce::File::getCurrentWorkingDirectory().getChildFile (bundle.getFullPathName());
    if (! absolute.exists())
    {
        error = "plug-in bundle not found: " + absolute.getFullPathName();
        return nullptr;
    }

    // Any name not ending in ".lv2" (in any case, so ".LV2" too) is tried as VST3.
    if (! absolute.getFileName().endsWithIgnoreCase (".lv2"))
    {
        juce::VST3PluginFormat format;
        return createFirst (format, absolute, sampleRate, blockSize, error);
    }

#if JUCE_PLUGINHOST_LV2
    // LV2 hosts know plug-ins by URI, and JUCE's LV2 hosting first reads every bundle in the
    // standard folders (~/.lv2, /usr/lib/lv2, /usr/local/lib/lv2) and ignores later bundles with
    // a URI it has seen. Refuse rather than silently run another copy than the one asked for.
    const juce::String sameUri = " (does ~/.lv2, /usr/lib/lv2 or /usr/local/lib/lv2 hold a bundle with the same URI?)";
    juce::LV2PluginFormat format;
    auto instance = createFirst (format, absolute, sampleRate, blockSize, error);
    // The hint is added to creation failures as well as to a load from the wrong place.
    if (instance == nullptr)
        error += sameUri;
    else if (! libraryLoadedFrom (absolute))
    {
        // Returning nullptr drops the instance that was created, so a copy from another bundle is
        // never handed out.
        error = "another bundle was loaded instead of " + absolute.getFullPathName() + sameUri;
        return nullptr;
    }
    return instance;
#else
    error = "this program was built without LV2 hosting: " + absolute.getFullPathName();
    return nullptr;
#endif
}

// Accepts the three id forms. The first parameter, in the processor's order, whose id matches any
// of them is returned.
juce::AudioProcessorParameter* findParameter (juce::AudioProcessor& processor, const juce::String& id)
{
    // The VST3 client publishes each parameter under a hash of its string id, the LV2 client
    // under "<plug-in URI>:<id>" (which JUCE's LV2 hosting shows as "des:<plug-in URI>:<id>").
    const auto vstId = juce::String ((juce::int64) juce::VST3ClientExtensions::convertJuceParameterId (id, true));
    for (auto* p : processor.getParameters())
        if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (p))
        {
            const auto hostId = hosted->getParameterID();
            // The endsWith test covers the LV2 form, "<prefix>:<id>".
            if (hostId == vstId || hostId == id || hostId.endsWith (":" + id))
                return p;
        }
    return nullptr;
}
} // namespace qrvhost
