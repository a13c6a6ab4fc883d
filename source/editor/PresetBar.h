#pragma once

#include "state/PresetManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The header strip for presets and undo: a list of all presets with previous/next arrows, and
    SAVE, DEL, undo and redo buttons. The list and the current index belong to the PresetManager,
    the history to the UndoManager; the bar keeps nothing of its own. Message thread only. */
class PresetBar : public juce::Component
{
public:
    /** `lookAndFeel` is used by every child and must outlive the bar. */
    PresetBar (PresetManager& presetManager, juce::UndoManager& undoManager, juce::LookAndFeel* lookAndFeel);
    ~PresetBar() override;

    /** Refills the list from the manager and selects its current entry. */
    void refreshPresetBox();

    /** Selects the manager's current entry in the box, if another one is shown (after an undo). */
    void showCurrentPreset();

    /** Undoes (redoes) one step, the preset box's name with the values. */
    void undo();
    void redo();

    /** Opens the modal "Save Preset" dialog (or brings an open one to the front). The dialog
        belongs to the bar and closes with it. */
    void showSaveDialog();

    /** Saves the current settings as the user preset `name` and refills the list. Returns an
        empty string on success, else the store's reason the preset was not saved, for the user. */
    juce::String savePresetNamed (const juce::String& name);

    /** Deletes the current user preset and applies the entry that takes its place (see
        PresetManager::deletePreset), then refills the list. With a factory preset current it
        does nothing. Returns an empty string, else the store's reason the file is still there,
        for the user. */
    juce::String deleteCurrentPreset();

    /** Applies the previous (-1) or next (+1) entry, wrapping around the whole list. */
    void stepPreset (int delta);

    /** The open save dialog, or null. */
    juce::AlertWindow* getSaveDialog() const noexcept { return saveDialog.get(); }

    void resized() override;

    PresetManager& presetManager;
    juce::UndoManager& undoManager;

    juce::ComboBox presetBox;
    juce::TextButton prevButton;
    juce::TextButton nextButton;
    juce::TextButton saveButton;
    juce::TextButton deleteButton;
    juce::TextButton undoButton;
    juce::TextButton redoButton;

private:
    void saveDialogFinished (int result);
    void showFailure (const juce::String& title, const juce::String& reason);

    std::unique_ptr<juce::AlertWindow> saveDialog;
    juce::ScopedMessageBox failureMessage; // "Preset Not Saved" or "Preset Not Deleted", closed with the bar

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetBar)
};
