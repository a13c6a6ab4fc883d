/*
 * A preset row with a list and previous and next arrows, and a second row of save, delete, undo
 * and redo buttons, all acting on a PresetManager and an UndoManager whose history is guarded by a
 * lock the bar is given. List item ids are preset indices plus one, and refreshPresetBox rebuilds
 * the list after every load, save or delete. Saving and deleting go through asynchronous dialogs
 * the bar owns (save, confirm, failure), one of each at a time; every callback checks a
 * SafePointer to the bar, and the confirm and failure ones also check that their dialog is still
 * the current one, before acting.
 */
#include "PresetBar.h"

#include "EditorDialog.h"

namespace
{
const juce::Colour arrowFill{ 0xff1a1a1a };
const juce::Colour buttonFill{ 0xff111111 };
const juce::Colour buttonText{ 0xffaaaaaa };

// Gives every button the same look and colours.
void styleButton (juce::TextButton& button, const juce::String& text, juce::Colour fill, juce::LookAndFeel* lookAndFeel)
{
    button.setButtonText (text);
    button.setLookAndFeel (lookAndFeel);
    button.setColour (juce::TextButton::buttonColourId, fill);
    button.setColour (juce::TextButton::textColourOffId, buttonText);
    // Focus comes from the keyboard only, so the outline marks where Tab has put it.
    button.setMouseClickGrabsKeyboardFocus (false);
}
} // namespace

// The look and feel set on each child here is cleared again in the destructor.
PresetBar::PresetBar (PresetManager& manager, juce::UndoManager& undo, const juce::CriticalSection& lock,
                      juce::LookAndFeel* barLookAndFeel)
    : presetManager (manager)
    , undoManager (undo)
    , historyLock (lock)
    , dialogLookAndFeel (barLookAndFeel)
{
    presetBox.setLookAndFeel (barLookAndFeel);
    presetBox.setJustificationType (juce::Justification::centredLeft);
    addAndMakeVisible (presetBox);
    presetBox.onChange = [this]
    {
        // Id 0 means nothing is selected, which loads nothing. List rebuilds use
        // dontSendNotification, so only a choice by the user reaches this handler.
        const int id = presetBox.getSelectedId();
        if (id - 1 >= 0)
            presetManager.loadPreset (id - 1);
    };

    // Each arrow, and the undo and redo symbols below, is a single character given by its code
    // point.
    styleButton (prevButton, juce::String::charToString ((juce::juce_wchar) 0x25c0), arrowFill, barLookAndFeel);
    addAndMakeVisible (prevButton);
    styleButton (nextButton, juce::String::charToString ((juce::juce_wchar) 0x25b6), arrowFill, barLookAndFeel);
    addAndMakeVisible (nextButton);
    // Square inner edges: the default text indents of a 20 px button would leave no room for the
    // arrow glyph, which the framework then elides to "...".
    for (auto* arrow : { &prevButton, &nextButton })
        arrow->setConnectedEdges (juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight);
    prevButton.onClick = [this] { stepPreset (-1); };
    nextButton.onClick = [this] { stepPreset (+1); };

    styleButton (saveButton, "SAVE", buttonFill, barLookAndFeel);
    addAndMakeVisible (saveButton);
    styleButton (deleteButton, "DEL", buttonFill, barLookAndFeel);
    addAndMakeVisible (deleteButton);
    styleButton (undoButton, juce::String::charToString ((juce::juce_wchar) 0x21a9), buttonFill, barLookAndFeel);
    addAndMakeVisible (undoButton);
    styleButton (redoButton, juce::String::charToString ((juce::juce_wchar) 0x21aa), buttonFill, barLookAndFeel);
    addAndMakeVisible (redoButton);

    saveButton.onClick = [this] { showSaveDialog(); };
    deleteButton.onClick = [this] { askToDeleteCurrentPreset(); };
    undoButton.onClick = [this] { this->undo(); };
    redoButton.onClick = [this] { redo(); };

    refreshPresetBox();
}

// Clearing the look and feel of every child leaves none of them pointing at the shared
// look-and-feel object once the bar is gone.
PresetBar::~PresetBar()
{
    // Open dialogs close with the bar; their pending callbacks find the bar gone.
    for (auto* dialog : { &saveDialog, &confirmDialog, &failureDialog })
    {
        if (*dialog != nullptr)
            (*dialog)->exitModalState (0);
        dialog->reset();
    }

    presetBox.setLookAndFeel (nullptr);
    for (auto* button : { &prevButton, &nextButton, &saveButton, &deleteButton, &undoButton, &redoButton })
        button->setLookAndFeel (nullptr);
}

void PresetBar::refreshPresetBox()
{
    // Cleared without notification, so rebuilding the list never reloads a preset. A current index
    // of -1 selects id 0 and the box shows nothing.
    presetBox.clear (juce::dontSendNotification);

    const auto& entries = presetManager.getEntries();
    for (int i = 0; i < entries.size(); ++i)
        presetBox.addItem (entries.getReference (i).name, i + 1);

    presetBox.setSelectedId (presetManager.getCurrentIndex() + 1, juce::dontSendNotification);
}

// After undo or redo the current preset may differ; the selection is set only when it does, and
// without reloading.
void PresetBar::showCurrentPreset()
{
    if (presetBox.getSelectedId() != presetManager.getCurrentIndex() + 1)
        presetBox.setSelectedId (presetManager.getCurrentIndex() + 1, juce::dontSendNotification);
}

void PresetBar::undo()
{
    {
        // The lock is held only for the undo itself and is released before the list is touched.
        const juce::ScopedLock lock (historyLock);
        undoManager.undo();
    }
    showCurrentPreset();
}

void PresetBar::redo()
{
    {
        const juce::ScopedLock lock (historyLock);
        undoManager.redo();
    }
    showCurrentPreset();
}

void PresetBar::stepPreset (int delta)
{
    // Wraps both ways: with 5 presets, index 0 and delta -1 give (-1 % 5 + 5) % 5 = 4; index -1
    // (none) and delta +1 give 0. With no presets nothing loads, but the list is still rebuilt.
    const int n = presetManager.getEntries().size();
    if (n > 0)
        presetManager.loadPreset (((presetManager.getCurrentIndex() + delta) % n + n) % n);
    refreshPresetBox();
}

juce::String PresetBar::deleteCurrentPreset()
{
    const auto result = presetManager.deletePreset (presetManager.getCurrentIndex());
    refreshPresetBox();
    // Returns an empty text unless the delete failed, so showFailure opens nothing in every other
    // case.
    return result.reason == PresetResult::Reason::deleteFailed ? result.message : juce::String();
}

void PresetBar::showSaveDialog()
{
    // Only one save dialog at a time: a second click brings the open one to the front.
    if (saveDialog != nullptr)
    {
        saveDialog->toFront (true);
        return;
    }

    saveDialog = EditorDialog::create ("Save Preset", "Name this preset:", dialogLookAndFeel);
    saveDialog->addTextEditor ("name", "My Preset");
    saveDialog->addButton ("Save", 1, juce::KeyPress (juce::KeyPress::returnKey));
    saveDialog->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));

    // The callback may run after the bar is gone (the host closed the editor): it only goes
    // through a safe pointer, and never touches the window, which the bar deletes itself.
    EditorDialog::show (*saveDialog, *this,
                        [bar = juce::Component::SafePointer<PresetBar> (this)] (int result)
                        {
                            if (bar != nullptr)
                                bar->saveDialogFinished (result);
                        });

    // Focus would go to the Save button (buttons come first in the dialog's focus order): put it
    // in the name field instead, with the suggested name selected, so typing replaces it.
    if (auto* nameField = saveDialog->getTextEditor ("name"))
        nameField->grabKeyboardFocus();
}

void PresetBar::saveDialogFinished (int result)
{
    // Nothing to read once the dialog is gone.
    if (saveDialog == nullptr)
        return;

    // The name is read before reset deletes the window. Result 1 is Save; Cancel and Escape give
    // 0.
    const auto name = saveDialog->getTextEditorContents ("name");
    saveDialog.reset();

    if (result == 1)
        saveOrAskToReplace (name);
}

void PresetBar::saveOrAskToReplace (const juce::String& name)
{
    // No user preset of that name: save at once. Otherwise the replacement is confirmed first and
    // saved under the trimmed name.
    if (presetManager.findUserPreset (name) < 0)
    {
        showFailure ("Preset Not Saved", savePresetNamed (name));
        return;
    }

    const auto trimmed = name.trim();
    askToConfirm ("Replace Preset", "A preset named \"" + trimmed + "\" exists. Replace it with the current settings?",
                  "Replace", [this, trimmed] { showFailure ("Preset Not Saved", savePresetNamed (trimmed)); });
}

void PresetBar::askToDeleteCurrentPreset()
{
    const int index = presetManager.getCurrentIndex();
    const auto& entries = presetManager.getEntries();
    // An index out of range (such as -1) or a factory preset cannot be deleted.
    if (! juce::isPositiveAndBelow (index, entries.size()) || entries.getReference (index).isFactory)
    {
        refreshPresetBox(); // nothing to delete; the list may have changed on disk
        return;
    }

    askToConfirm ("Delete Preset",
                  "Delete the preset \"" + entries.getReference (index).name
                      + "\"? Its file is removed, which cannot be undone; the next preset is loaded.",
                  "Delete", [this] { showFailure ("Preset Not Deleted", deleteCurrentPreset()); });
}

void PresetBar::askToConfirm (const juce::String& title, const juce::String& question, const juce::String& doIt,
                              std::function<void()> action)
{
    // A new question replaces an open one; replacing the pointer deletes the old window, so the
    // old callback finds its dialog pointer null and does nothing.
    if (confirmDialog != nullptr)
        confirmDialog->exitModalState (0);
    confirmedAction = std::move (action);
    confirmDialog = EditorDialog::create (title, question, dialogLookAndFeel);
    confirmDialog->addButton (doIt, 1);
    confirmDialog->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));

    EditorDialog::show (*confirmDialog, *this,
                        [bar = juce::Component::SafePointer<PresetBar> (this),
                         dialog = juce::Component::SafePointer<juce::AlertWindow> (confirmDialog.get())] (int result)
                        {
                            if (bar != nullptr && dialog != nullptr
                                && bar->confirmDialog.get() == dialog.getComponent())
                                bar->finishConfirmation (result == 1);
                        });

    // Return answers the focused button: Cancel, so that Return twice deletes nothing.
    if (auto* cancel = confirmDialog->getButton (1))
        if (cancel->isShowing())
            cancel->grabKeyboardFocus();
}

void PresetBar::finishConfirmation (bool confirmed)
{
    if (confirmDialog == nullptr)
        return;

    // The action is taken out and the dialog cleared before the action runs, so the action can
    // open the failure dialog on a bar with no confirmation pending. A declined answer drops the
    // action.
    auto action = std::move (confirmedAction);
    confirmedAction = nullptr;
    if (confirmDialog->isCurrentlyModal())
        confirmDialog->exitModalState (0);
    confirmDialog.reset();

    if (confirmed && action != nullptr)
        action();
}

void PresetBar::showFailure (const juce::String& title, const juce::String& reason)
{
    // An empty reason means there is nothing to report.
    if (reason.isEmpty())
        return;

    // A newer failure replaces an older one; the older one's callback no longer matches
    // failureDialog and leaves the new one alone.
    if (failureDialog != nullptr)
        failureDialog->exitModalState (0);
    failureDialog = EditorDialog::create (title, reason, dialogLookAndFeel);
    failureDialog->addButton ("OK", 0, juce::KeyPress (juce::KeyPress::returnKey),
                              juce::KeyPress (juce::KeyPress::escapeKey));
    EditorDialog::show (*failureDialog, *this,
                        [bar = juce::Component::SafePointer<PresetBar> (this),
                         dialog = juce::Component::SafePointer<juce::AlertWindow> (failureDialog.get())] (int)
                        {
                            if (bar != nullptr && dialog != nullptr
                                && bar->failureDialog.get() == dialog.getComponent())
                                bar->failureDialog.reset();
                        });
}

juce::String PresetBar::savePresetNamed (const juce::String& name)
{
    const auto result = presetManager.savePreset (name);
    refreshPresetBox();
    // Whatever message the manager returns becomes the failure text; an empty one shows no dialog.
    return result.message;
}

void PresetBar::resized()
{
    auto bounds = getLocalBounds();
    // The button row is split in quarters, and redo takes what is left: a 202 px bar gives three
    // 50 px buttons and a 52 px redo. The top row puts two 22 px arrows at the right, and the list
    // fills the rest.
    const int bw = bounds.getWidth() / 4;

    auto top = bounds.removeFromTop (26);
    nextButton.setBounds (top.removeFromRight (22).reduced (1));
    prevButton.setBounds (top.removeFromRight (22).reduced (1));
    presetBox.setBounds (top.reduced (1));

    bounds.removeFromTop (4);

    saveButton.setBounds (bounds.removeFromLeft (bw).reduced (1));
    deleteButton.setBounds (bounds.removeFromLeft (bw).reduced (1));
    undoButton.setBounds (bounds.removeFromLeft (bw).reduced (1));
    redoButton.setBounds (bounds.reduced (1));
}
