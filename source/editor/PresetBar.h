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
    /** `historyLock` is held while undo or redo walks the history (see PresetManager). */
    PresetBar (PresetManager& presetManager, juce::UndoManager& undoManager, const juce::CriticalSection& historyLock,
               juce::LookAndFeel* lookAndFeel);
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

    /** What SAVE does with a name typed in its dialog: a new name is saved at once; the name of
        an existing user preset first asks whether to replace it. A refusal is shown. */
    void saveOrAskToReplace (const juce::String& name);

    /** What DEL does: with a user preset current, asks whether to delete it (the confirmation
        has the focus on Cancel, so Return alone deletes nothing); with a factory preset, nothing. */
    void askToDeleteCurrentPreset();

    /** Deletes the current user preset and applies the entry that takes its place (see
        PresetManager::deletePreset), then refills the list. With a factory preset current it
        does nothing. Returns an empty string, else the store's reason the file is still there,
        for the user. */
    juce::String deleteCurrentPreset();

    /** Applies the previous (-1) or next (+1) entry, wrapping around the whole list. */
    void stepPreset (int delta);

    /** The open save dialog, or null. */
    juce::AlertWindow* getSaveDialog() const noexcept { return saveDialog.get(); }
    /** The open question (replace, delete), or null. */
    juce::AlertWindow* getConfirmDialog() const noexcept { return confirmDialog.get(); }
    /** The open failure message, or null. */
    juce::AlertWindow* getFailureDialog() const noexcept { return failureDialog.get(); }
    /** Answers the open question as its buttons do: `confirmed` does what it asked about. */
    void finishConfirmation (bool confirmed);

    void resized() override;

    PresetManager& presetManager;
    juce::UndoManager& undoManager;
    const juce::CriticalSection& historyLock;

    juce::ComboBox presetBox;
    juce::TextButton prevButton;
    juce::TextButton nextButton;
    juce::TextButton saveButton;
    juce::TextButton deleteButton;
    juce::TextButton undoButton;
    juce::TextButton redoButton;

private:
    void saveDialogFinished (int result);
    void askToConfirm (const juce::String& title, const juce::String& question, const juce::String& doIt,
                       std::function<void()> action);
    void showFailure (const juce::String& title, const juce::String& reason);

    juce::LookAndFeel* dialogLookAndFeel;
    std::unique_ptr<juce::AlertWindow> saveDialog;
    std::unique_ptr<juce::AlertWindow> confirmDialog;
    std::function<void()> confirmedAction;
    std::unique_ptr<juce::AlertWindow> failureDialog; // "Preset Not Saved" or "Preset Not Deleted"

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetBar)
};
