#include "PresetManager.h"

#include "state/SlotElement.h"
#include "state/StoredParameters.h"
#include "state/UserFolder.h"

namespace
{
/** Which entry the preset box names, changed as an undoable step beside the parameter values
    the load changes: undo brings back the name with the values. Entries are found again by name
    when the list has changed since (a preset saved or deleted in between). */
class PresetSelectionChange : public juce::UndoableAction
{
public:
    PresetSelectionChange (int& currentIndex, const juce::Array<PresetEntry>& presetList, int newIndex)
        : current (currentIndex)
        , list (presetList)
        , before (currentIndex, nameAt (presetList, currentIndex))
        , after (newIndex, nameAt (presetList, newIndex))
    {
    }

    bool perform() override
    {
        current = find (after);
        return true;
    }

    bool undo() override
    {
        current = find (before);
        return true;
    }

private:
    using Selection = std::pair<int, juce::String>;

    static juce::String nameAt (const juce::Array<PresetEntry>& entries, int index)
    {
        return juce::isPositiveAndBelow (index, entries.size()) ? entries.getReference (index).name : juce::String();
    }

    int find (const Selection& selection) const
    {
        if (nameAt (list, selection.first) == selection.second)
            return selection.first;
        for (int i = 0; i < list.size(); ++i)
            if (list.getReference (i).name == selection.second)
                return i;
        return selection.first;
    }

    int& current;
    const juce::Array<PresetEntry>& list;
    const Selection before, after;
};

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

PresetManager::PresetManager (juce::AudioProcessorValueTreeState& tree, const std::vector<FactoryPreset>& factory,
                              const juce::CriticalSection* lock)
    : PresetManager (tree, factory, getDefaultPresetFolder(), lock)
{
}

PresetManager::PresetManager (juce::AudioProcessorValueTreeState& tree, const std::vector<FactoryPreset>& factory,
                              const juce::File& folder, const juce::CriticalSection* lock)
    : apvts (tree)
    , factoryPresets (factory)
    , presetFolder (folder)
    , historyLock (lock != nullptr ? *lock : unsharedHistoryLock)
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

    const auto entry = presetList.getReference (index);

    // The values the preset sets, in own units; a file that cannot be read sets none, but becomes
    // the current entry all the same.
    std::vector<std::pair<juce::String, float>> values;
    if (entry.isFactory)
    {
        for (const auto& preset : factoryPresets)
            if (preset.name == entry.name)
                for (const auto& [id, value] : preset.values)
                    values.emplace_back (id, value);
    }
    else if (const auto stored = readStoredParameters (entry.file.loadFileAsString(), apvts); stored.tree != nullptr)
    {
        // Only the slot in use changes: the stored slot stays the project's, whatever the file holds.
        for (auto* element : stored.tree->getChildWithTagNameIterator ("PARAM"))
            values.emplace_back (element->getStringAttribute ("id"), (float) element->getDoubleAttribute ("value"));
    }

    // One undo step: the name in the preset box and every value the preset sets. Changes not yet
    // written into the tree belong to the step before; the tree takes this step's values at once
    // rather than on its timer, in whatever step is open then.
    auto* undo = apvts.undoManager;
    const juce::ScopedLock lock (historyLock);
    (void) apvts.copyState();
    if (undo != nullptr)
    {
        undo->beginNewTransaction ("Load " + entry.name);
        undo->perform (new PresetSelectionChange (currentIndex, presetList, index));
    }
    else
    {
        currentIndex = index;
    }

    for (const auto& [id, value] : values)
        if (auto* parameter = apvts.getParameter (id))
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));

    (void) apvts.copyState();
    if (undo != nullptr)
        undo->beginNewTransaction();

    // Saved again, the preset keeps its file's order of parameters (see savePreset).
    loadedOrder.clear();
    if (! entry.isFactory)
        for (const auto& [id, value] : values)
            loadedOrder.add (id);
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

    // A user preset never shares a factory preset's name: the list would show it twice, and the
    // renderer's --preset would find only the factory one.
    for (const auto& preset : factoryPresets)
    {
        const auto shortName = preset.name.fromFirstOccurrenceOf (". ", false, false);
        if (trimmed.equalsIgnoreCase (preset.name) || (shortName.isNotEmpty() && trimmed.equalsIgnoreCase (shortName)))
            return PresetResult::fail (Reason::factoryName, "\"" + trimmed
                                                                + "\" is the name of a factory preset.\n\n"
                                                                  "Choose another name for your preset.");
    }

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
    // In the order of the user preset last loaded, so that saving it again writes the same file.
    // Arranged in the copy: the live tree is left to the host, which may replace it meanwhile.
    int position = 0;
    for (const auto& id : loadedOrder)
        if (const int at = state.indexOf (state.getChildWithProperty ("id", id)); at >= 0)
            state.moveChild (at, position++, nullptr);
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

int PresetManager::findUserPreset (const juce::String& name) const
{
    const auto trimmed = name.trim();
    for (int i = 0; i < presetList.size(); ++i)
        if (! presetList.getReference (i).isFactory && presetList.getReference (i).name == trimmed)
            return i;
    return -1;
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
