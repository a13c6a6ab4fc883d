#pragma once

#include <juce_core/juce_core.h>

/** What a save or a delete in the preset store came to: done, or why not, with the reason in
    words for the person (empty when done). */
struct PresetResult
{
    enum class Reason
    {
        done,
        blankName,      // save: the name is empty once trimmed
        unusableName,   // save: the name cannot be a plain file name in the preset folder
        factoryName,    // save: the name is a factory preset's (in full or without its number)
        noUserFolder,   // save: the platform reports no folder for user presets
        readOnlyFile,   // save: a preset of that name exists and may not be replaced
        writeFailed,    // save: the file could not be written (or is not listed afterwards)
        stateNotStored, // save: the current settings could not be turned into a document
        notAUserPreset, // delete: a factory entry or no entry at that index
        deleteFailed,   // delete: the file is still there
    };

    static PresetResult ok() { return {}; }
    static PresetResult fail (Reason why, const juce::String& message) { return { why, message }; }

    bool wasOk() const noexcept { return reason == Reason::done; }

    Reason reason = Reason::done;
    juce::String message;
};
