#pragma once

#include "state/FactoryPreset.h"
#include "state/PresetResult.h"

#include <juce_audio_processors/juce_audio_processors.h>

/** One row of the preset list. */
struct PresetEntry
{
    juce::String name;
    bool isFactory = false;
    juce::File file; // empty for factory presets
};

/** The preset store: the factory presets it is given plus the user's *.qrvpreset files in one folder.
    A preset holds one set of settings, the A/B slot in use: the stored slot (SlotElement.h) is the
    project's, never written into a preset file and kept as it is when one is loaded.
    Message thread only. */
class PresetManager
{
public:
    static constexpr const char* fileExtension = ".qrvpreset";

    /** Uses the per-user preset folder. `factory` must outlive the store. `historyLock`, when
        given, is held while a load writes the tree's undo history: the lock the tree's owner holds
        when a host sets or reads the state on a thread of its own (replacing the state clears the
        history). */
    PresetManager (juce::AudioProcessorValueTreeState& apvts, const std::vector<FactoryPreset>& factory,
                   const juce::CriticalSection* historyLock = nullptr);
    /** Uses the given folder (an empty File means: no user folder, factory presets only). */
    PresetManager (juce::AudioProcessorValueTreeState& apvts, const std::vector<FactoryPreset>& factory,
                   const juce::File& folder, const juce::CriticalSection* historyLock = nullptr);

    /** <user folder>/Presets (see UserFolder.h), or an empty File when the platform reports no
        application data folder. */
    static juce::File getDefaultPresetFolder();

    const std::vector<FactoryPreset>& getFactoryPresets() const noexcept { return factoryPresets; }

    /** True when `name` (already trimmed) can be used as it is as a plain file name inside the
        preset folder: no path separators, no "." or "..", no control characters, none of the
        characters that common file systems refuse and no reserved device name. */
    static bool isUsableName (const juce::String& name);

    /** The file the user preset `name` (trimmed, usable) is kept in: <folder>/<name>.qrvpreset,
        built from the folder's full path so that a leading '~' stays part of the name. */
    static juce::File getPresetFile (const juce::File& folder, const juce::String& name);

    /** The list: the factory presets, then the user files in folder order. */
    const juce::Array<PresetEntry>& getEntries() const noexcept { return presetList; }
    /** The entry last loaded, saved or put in place of a deleted one. After a refresh that found
        fewer files it may lie past the end of the list. */
    int getCurrentIndex() const noexcept { return currentIndex; }

    /** Reads the list again from the factory presets and the folder; the current index stays. */
    void refreshPresetList();
    /** Makes entry `index` current and applies it, as one undo step of the tree's undo manager
        (the entry comes back with the values); out-of-range indices are ignored. */
    void loadPreset (int index);
    /** Writes the current state as the user preset `name` (trimmed), replacing a file of that
        name, and selects it. A factory preset's name, in full ("03. Tape Grit") or without its
        number ("tape grit"), in any case, is refused. On failure the selection stays and the result says why. */
    PresetResult savePreset (const juce::String& name);

    /** The user preset named `name` (trimmed, exactly), or -1. */
    int findUserPreset (const juce::String& name) const;

    /** Deletes the file of user preset `index`, refreshes the list and selects and applies the
        entry that takes its place (the next one, else the new last one). Factory entries and
        indices out of range are refused; a file that stays is reported. Either way, a refused or
        failed delete changes nothing. */
    PresetResult deletePreset (int index);

    const juce::File& getPresetFolder() const noexcept { return presetFolder; }

private:
    juce::AudioProcessorValueTreeState& apvts;
    const std::vector<FactoryPreset>& factoryPresets;
    juce::File presetFolder;
    juce::CriticalSection unsharedHistoryLock; // when the tree's owner shares none
    const juce::CriticalSection& historyLock;
    juce::Array<PresetEntry> presetList;
    int currentIndex = 0;
    /** The parameter ids of the user preset last loaded, in its file's order. */
    juce::StringArray loadedOrder;

    JUCE_DECLARE_NON_COPYABLE (PresetManager)
};
