#include "PresetManager.h"

#include "state/LatencyElement.h"
#include "state/SlotElement.h"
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

juce::File PresetManager::getPresetFile (const juce::File& folder, const juce::String& name)
{
    // Not folder.getChildFile, which would read a leading '~' as the home folder.
    return juce::File (juce::File::addTrailingSeparator (folder.getFullPathName()) + name + fileExtension);
}

void PresetManager::refreshPresetList()
{
    presetList.clear();

    for (const auto& preset : factoryPresets)
        presetList.add ({ preset.name, true, {} });

    if (presetFolder == juce::File() || ! presetFolder.isDirectory())
        return;

    for (const auto& file :
         presetFolder.findChildFiles (juce::File::findFiles, false, juce::String ("*") + fileExtension))
    {
        // "x.qrvpreset" lists as "x"; a file named exactly ".qrvpreset" keeps its whole name.
        const auto fileName = file.getFileName();
        const int lastDot = fileName.lastIndexOfChar ('.');
        presetList.add ({ lastDot > 0 ? fileName.substring (0, lastDot) : fileName, false, file });
    }
}

void PresetManager::loadPreset (int index)
{
    if ((unsigned int) index >= (unsigned int) presetList.size())
        return;

    currentIndex = index;
    const auto entry = presetList.getReference (index);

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
    if (stored.tree == nullptr)
        return;

    // Only the slot in use changes: the stored slot stays the project's, whatever the file holds.
    (void) SlotElement::takeFrom (*stored.tree);
    (void) LatencyElement::takeFrom (*stored.tree); // the project's, never a preset's
    auto state = juce::ValueTree::fromXml (*stored.tree);
    // From a copy, taken under the tree's lock: a host may be replacing the state meanwhile.
    if (const auto kept = apvts.copyState().getChildWithName (SlotElement::tag); kept.isValid())
        state.appendChild (kept.createCopy(), nullptr);
    apvts.replaceState (state);
}

PresetResult PresetManager::savePreset (const juce::String& name)
{
    using Reason = PresetResult::Reason;
    const auto trimmed = name.trim();

    if (trimmed.isEmpty())
        return PresetResult::fail (Reason::blankName, "Type a name for the preset.");

    const auto unusable = [&trimmed]
    {
        return PresetResult::fail (Reason::unusableName,
                                   "\"" + trimmed
                                       + "\" cannot be used as a file name.\n\n"
                                         "Leave out these characters: / \\ : * ? \" < > | (and control characters). "
                                         "The names \".\", \"..\", CON, NUL and other device names are reserved.");
    };
    if (! isUsableName (trimmed))
        return unusable();

    if (presetFolder == juce::File())
        return PresetResult::fail (Reason::noUserFolder,
                                   "This system reports no folder for user presets, so presets cannot be saved.");

    const auto file = getPresetFile (presetFolder, trimmed);
    if (file.getParentDirectory() != presetFolder || file.getFileName() != trimmed + fileExtension)
        return unusable();

    if (file.existsAsFile() && ! file.hasWriteAccess())
        return PresetResult::fail (Reason::readOnlyFile,
                                   "The preset file " + file.getFullPathName() + " is read-only.");

    // A preset holds the slot in use only.
    auto state = apvts.copyState();
    SlotElement::removeFrom (state);
    const auto xml = state.isValid() ? state.createXml() : nullptr;
    if (xml == nullptr)
        return PresetResult::fail (Reason::stateNotStored, "The current settings could not be stored.");

    const auto notWritten = PresetResult::fail (Reason::writeFailed, "The preset could not be written to the folder "
                                                                         + presetFolder.getFullPathName() + ".");
    if (! xml->writeTo (file, juce::XmlElement::TextFormat()))
        return notWritten;

    refreshPresetList();
    for (int i = 0; i < presetList.size(); ++i)
    {
        if (! presetList.getReference (i).isFactory && presetList.getReference (i).name == trimmed)
        {
            currentIndex = i;
            return PresetResult::ok();
        }
    }
    return notWritten;
}

PresetResult PresetManager::deletePreset (int index)
{
    using Reason = PresetResult::Reason;
    if (! juce::isPositiveAndBelow (index, presetList.size()) || presetList.getReference (index).isFactory)
        return PresetResult::fail (Reason::notAUserPreset, "Only user presets can be deleted.");

    // A folder that has taken the file's name is not the preset: it is left alone.
    const auto file = presetList.getReference (index).file;
    if (file.isDirectory() || ! file.deleteFile())
        return PresetResult::fail (Reason::deleteFailed,
                                   "The preset file " + file.getFullPathName() + " could not be deleted.");

    refreshPresetList();
    const int count = presetList.size();
    currentIndex = juce::jmin (index, juce::jmax (count - 1, 0));
    if (count > 0)
        loadPreset (currentIndex);
    return PresetResult::ok();
}
