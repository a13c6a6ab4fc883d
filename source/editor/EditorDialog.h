#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Dialogs of the editor (about, save, confirmations, failures): drawn by the editor's
    look-and-feel and shown inside the plug-in window, centred over it and at its zoom, rather than
    as desktop windows in the framework's default look. Without an editor around `anchor` (a
    component shown on its own) the dialog is a desktop window centred over `anchor`. */
namespace EditorDialog
{
/** A new dialog with `title` and `message` (no icon), in `lookAndFeel` (which must outlive it). */
std::unique_ptr<juce::AlertWindow> create (const juce::String& title, const juce::String& message,
                                           juce::LookAndFeel* lookAndFeel);

/** Puts `dialog` over the editor that holds `anchor` (or over `anchor`), at the editor's zoom,
    and makes it modal; `onFinish` gets the button's return value. The caller keeps `dialog`. */
void show (juce::AlertWindow& dialog, juce::Component& anchor, std::function<void (int)> onFinish);

/** The editor window that holds `component` (or is it), or null. */
juce::Component* findEditor (juce::Component& component);
} // namespace EditorDialog
