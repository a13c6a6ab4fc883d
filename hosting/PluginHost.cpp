#include "PluginHost.h"

namespace qrvhost
{
juce::File defaultBundle()
{
#ifdef QRV_BUILT_VST3_BUNDLE
    const juce::File built (QRV_BUILT_VST3_BUNDLE);
    if (built.isDirectory())
        return built;
#endif
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".vst3/QRV-HMX07.vst3");
}

std::unique_ptr<juce::AudioPluginInstance> loadPlugin (const juce::File& bundle, double sampleRate, int blockSize,
                                                       juce::String& error)
{
    const auto absolute = juce::File::getCurrentWorkingDirectory().getChildFile (bundle.getFullPathName());
    if (! absolute.exists())
    {
        error = "plug-in bundle not found: " + absolute.getFullPathName();
        return nullptr;
    }

    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, absolute.getFullPathName());
    if (types.isEmpty())
    {
        error = "no VST3 plug-in could be loaded from " + absolute.getFullPathName();
        return nullptr;
    }

    juce::String message;
    auto instance = format.createInstanceFromDescription (*types[0], sampleRate, blockSize, message);
    if (instance == nullptr)
        error = "could not create the plug-in: " + message;
    return instance;
}

juce::AudioProcessorParameter* findParameter (juce::AudioProcessor& processor, const juce::String& id)
{
    // The VST3 client publishes each parameter under a hash of its string id.
    const auto vstId = juce::String ((juce::int64) juce::VST3ClientExtensions::convertJuceParameterId (id, true));
    for (auto* p : processor.getParameters())
        if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (p))
            if (hosted->getParameterID() == vstId || hosted->getParameterID() == id)
                return p;
    return nullptr;
}
} // namespace qrvhost
