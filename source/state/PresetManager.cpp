#include "PresetManager.h"

#include "state/StoredParameters.h"
#include "state/UserFolder.h"

namespace
{
/** Windows maps these names to devices whatever extension follows them, so they never name a
    plain file there. */
bool isReservedDeviceName (const juce::String& name)
{
    const auto stem = name.upToFirstOccurrenceOf (".", false, false).trimEnd().toUpperCase();

    if (stem == "CON" || stem == "PRN" || stem == "AUX" || stem == "NUL" || stem == "CONIN$" || stem == "CONOUT$")
        return true;

    return stem.length() == 4 && (stem.startsWith ("COM") || stem.startsWith ("LPT"))
           && juce::CharacterFunctions::isDigit (stem[3]);
}

} // namespace

PresetManager::PresetManager (juce::AudioProcessorValueTreeState& tree, const std::vector<FactoryPreset>& factory)
    : PresetManager (tree, factory, getDefaultPresetFolder())
{
}

PresetManager::PresetManager (juce::AudioProcessorValueTreeState& tree, const std::vector<FactoryPreset>& factory,
                              const juce::File& folder)
    : apvts (tree)
    , factoryPresets (factory)
    , presetFolder (folder)
{
    if (presetFolder != juce::File())
        (void) presetFolder.createDirectory();
    refreshPresetList();
}

juce::File PresetManager::getDefaultPresetFolder()
{
    const auto folder = UserFolder::get();
    return folder == juce::File() ? juce::File() : folder.getChildFile ("Presets");
}

bool PresetManager::isUsableName (const juce::String& name)
{
    if (name.isEmpty() || name == "." || name == ".." || isReservedDeviceName (name))
        return false;

    for (auto p = name.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;
        const bool isControl = c < 0x20 || (c >= 0x7f && c <= 0x9f);
        if (isControl || juce::String ("/\\<>:\"|?*").containsChar (c))
            return false;
    }
    return true;
}

void PresetManager::refreshPresetList()
{
    entries.clear();

    for (const auto& preset : factoryPresets)
        entries.add ({ preset.name, true, {} });

    if (presetFolder == juce::File() || ! presetFolder.isDirectory())
        return;

    for (const auto& file :
         presetFolder.findChildFiles (juce::File::findFiles, false, juce::String ("*") + fileExtension))
    {
        // "x.qrvpreset" lists as "x"; a file named exactly ".qrvpreset" keeps its whole name.
        const auto fileName = file.getFileName();
        const int lastDot = fileName.lastIndexOfChar ('.');
        entries.add ({ lastDot > 0 ? fileName.substring (0, lastDot) : fileName, false, file });
    }
}

void PresetManager::loadPreset (int index)
{
    if ((unsigned int) index >= (unsigned int) entries.size())
        return;

    currentIndex = index;
    const auto entry = entries.getReference (index);

    if (entry.isFactory)
    {
        for (const auto& preset : factoryPresets)
        {
            if (preset.name != entry.name)
                continue;

            for (const auto& [id, value] : preset.values)
                if (auto* parameter = apvts.getParameter (id))
                    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
            return;
        }
        return;
    }

    const auto stored = readStoredParameters (entry.file.loadFileAsString(), apvts);
    if (stored.tree != nullptr)
        apvts.replaceState (juce::ValueTree::fromXml (*stored.tree));
}

bool PresetManager::savePreset (const juce::String& name)
{
    const auto trimmed = name.trim();
    if (trimmed.isEmpty() || presetFolder == juce::File() || ! isUsableName (trimmed))
        return false;

    // Built from the folder's full path: getChildFile would read a leading '~' as a home folder.
    const auto fileName = trimmed + fileExtension;
    const juce::File file (juce::File::addTrailingSeparator (presetFolder.getFullPathName()) + fileName);
    if (file.getParentDirectory() != presetFolder || file.getFileName() != fileName)
        return false;

    const auto state = apvts.copyState();
    if (! state.isValid())
        return false;
    const auto xml = state.createXml();
    if (xml == nullptr)
        return false;

    // A failed write is not reported: the list simply does not gain the entry.
    (void) xml->writeTo (file, juce::XmlElement::TextFormat());
    refreshPresetList();

    for (int i = 0; i < entries.size(); ++i)
        if (! entries.getReference (i).isFactory && entries.getReference (i).name == trimmed)
            currentIndex = i;

    return true;
}
