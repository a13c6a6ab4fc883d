#include "EditorDialog.h"

#include <juce_audio_processors/juce_audio_processors.h>

std::unique_ptr<juce::AlertWindow> EditorDialog::create (const juce::String& title, const juce::String& message,
                                                         juce::LookAndFeel* lookAndFeel)
{
    auto dialog = std::make_unique<juce::AlertWindow> (title, message, juce::MessageBoxIconType::NoIcon);
    if (lookAndFeel != nullptr)
        dialog->setLookAndFeel (lookAndFeel);
    return dialog;
}

juce::Component* EditorDialog::findEditor (juce::Component& component)
{
    if (auto* editor = dynamic_cast<juce::AudioProcessorEditor*> (&component))
        return editor;
    return component.findParentComponentOfClass<juce::AudioProcessorEditor>();
}

void EditorDialog::show (juce::AlertWindow& dialog, juce::Component& anchor, std::function<void (int)> onFinish)
{
    if (auto* editor = findEditor (anchor))
    {
        // The editor draws its children through its zoom (their bounds stay at 100 %): the dialog
        // takes the same transform and is centred over the window.
        const auto zoom = editor->getNumChildComponents() > 0 ? editor->getChildComponent (0)->getTransform()
                                                              : juce::AffineTransform();
        editor->addAndMakeVisible (dialog);
        dialog.setTransform (zoom);
        dialog.setCentrePosition (editor->getLocalBounds().getCentre()); // in the editor's space
    }
    else if (anchor.isShowing())
    {
        dialog.centreAroundComponent (&anchor, dialog.getWidth(), dialog.getHeight());
    }
    else
    {
        // Nowhere to be seen: the dialog stays with the anchor, off the desktop, until it shows.
        anchor.addChildComponent (dialog);
    }

    dialog.enterModalState (true, juce::ModalCallbackFunction::create (std::move (onFinish)), false);
}
