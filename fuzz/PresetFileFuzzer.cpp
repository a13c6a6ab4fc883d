// Any bytes as the content of a user preset file, listed and loaded through the preset manager.
#include "plugin/FactoryPresets.h"
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    auto& p = qrvfuzz::processor();
    qrvfuzz::resetToDefaults();

    static const auto folder = []
    {
        auto f = qrvfuzz::scratchFolder().getChildFile ("presets");
        (void) f.createDirectory();
        return f;
    }();
    const auto file = folder.getChildFile ("Fuzzed.qrvpreset");
    {
        // Not File::replaceWithData, which deletes the file for empty content.
        juce::FileOutputStream out (file);
        if (! out.openedOk() || ! out.setPosition (0) || out.truncate().failed()
            || (size > 0 && ! out.write (data, size)))
            qrvfuzz::fail ("could not write the preset file");
    }

    PresetManager manager (p.apvts, factoryPresets(), folder);
    int index = -1;
    const auto& entries = manager.getEntries();
    for (int i = 0; i < entries.size(); ++i)
        if (! entries[i].isFactory && entries[i].name == "Fuzzed")
            index = i;
    if (index < 0)
        qrvfuzz::fail ("the preset file is not listed");

    manager.loadPreset (index);
    if (manager.getCurrentIndex() != index)
        qrvfuzz::fail ("loading did not make the preset current");

    qrvfuzz::checkProcessorIsSound();
    return 0;
}
