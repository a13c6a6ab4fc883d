// The modal windows on a real (virtual) display: the save dialog answered with Return and
// Escape, the alerts after a refused save or a failed delete, the dialog closing with the editor,
// and the about box opened by a click on the header. Keys and clicks go in through the window's
// peer, the way the windowing system delivers them.

#include "editor/PluginEditor.h"
#include "plugin/ParameterLayout.h"
#include "plugin/PluginProcessor.h"
#include "editor/PresetBar.h"
#include "support/EditorTestSupport.h"
#include "support/MessagePump.h"
#include "support/PresetBarRig.h"

#include <gtest/gtest.h>

#include <map>

using qrvtest::pumpMessages;
using qrvtest::pumpUntil;

namespace
{
/** An alert's message (the window keeps it in its accessible description, after the title). */
juce::String messageOf (const juce::AlertWindow& alert)
{
    return alert.getDescription().fromFirstOccurrenceOf (alert.getName() + ". ", false, false);
}

int numModal() { return juce::ModalComponentManager::getInstance()->getNumModalComponents(); }

/** The alert window with this title, on the desktop or inside a window there, or null. */
juce::AlertWindow* findAlert (const juce::String& title)
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
    {
        auto* window = desktop.getComponent (i);
        if (auto* alert = dynamic_cast<juce::AlertWindow*> (window))
            if (alert->getName() == title)
                return alert;
        for (auto* child : window->getChildren())
            if (auto* alert = dynamic_cast<juce::AlertWindow*> (child))
                if (alert->getName() == title)
                    return alert;
    }
    return nullptr;
}

/** A key press delivered to the window's peer, as the windowing system would. */
void press (juce::Component& window, const juce::KeyPress& key)
{
    auto* peer = window.getPeer();
    ASSERT_NE (peer, nullptr);
    peer->handleKeyPress (key);
}

void type (juce::Component& window, const juce::String& text)
{
    for (auto c : text)
        press (window, juce::KeyPress (0, juce::ModifierKeys(), c));
}

/** A left (or right) click at a position within the window, delivered to its peer. */
void click (juce::Component& window, juce::Point<float> position, bool rightButton = false)
{
    auto* peer = window.getPeer();
    ASSERT_NE (peer, nullptr);
    const auto source = juce::MouseInputSource::InputSourceType::mouse;
    const auto button = rightButton ? juce::ModifierKeys::rightButtonModifier : juce::ModifierKeys::leftButtonModifier;
    peer->handleMouseEvent (source, position, juce::ModifierKeys(), juce::MouseInputSource::defaultPressure,
                            juce::MouseInputSource::defaultOrientation, juce::Time::currentTimeMillis());
    peer->handleMouseEvent (source, position, juce::ModifierKeys (button), juce::MouseInputSource::defaultPressure,
                            juce::MouseInputSource::defaultOrientation, juce::Time::currentTimeMillis());
    peer->handleMouseEvent (source, position, juce::ModifierKeys(), juce::MouseInputSource::defaultPressure,
                            juce::MouseInputSource::defaultOrientation, juce::Time::currentTimeMillis());
}

void closeAllModals()
{
    while (auto* modal = juce::ModalComponentManager::getInstance()->getModalComponent (0))
        modal->exitModalState (0);
    pumpMessages (50);
}
} // namespace

/** A preset bar in its own window, over a temporary preset folder. */
class SaveDialog : public testing::Test
{
protected:
    void SetUp() override
    {
        rig.open();
        rig.bar->setBounds (100, 100, 240, 56);
        rig.bar->addToDesktop (0);
        rig.bar->setVisible (true);
        pumpMessages (50);
    }

    void TearDown() override
    {
        closeAllModals();
        rig.close();
        pumpMessages (20);
    }

    /** Clicks SAVE and returns the dialog that opened. */
    juce::AlertWindow* openDialog()
    {
        rig.bar->saveButton.triggerClick();
        pumpUntil ([this] { return rig.bar->getSaveDialog() != nullptr; });
        auto* dialog = rig.bar->getSaveDialog();
        EXPECT_NE (dialog, nullptr);
        if (dialog != nullptr)
            pumpUntil ([dialog] { return dialog->isShowing(); });
        return dialog;
    }

    QRVHmx07AudioProcessor processor;
    qrvtest::PresetBarRig rig{ processor.apvts, processor.undoManager };
};

TEST_F (SaveDialog, OpensModalWithThePrefilledName)
{
    auto* dialog = openDialog();
    ASSERT_NE (dialog, nullptr);
    EXPECT_TRUE (dialog->isCurrentlyModal());
    EXPECT_EQ (dialog->getName(), "Save Preset");
    EXPECT_EQ (messageOf (*dialog), "Name this preset:");
    EXPECT_EQ (dialog->getTextEditorContents ("name"), "My Preset");
    ASSERT_EQ (dialog->getNumButtons(), 2);
    EXPECT_EQ (dialog->getButton (0)->getButtonText(), "Save");
    EXPECT_EQ (dialog->getButton (1)->getButtonText(), "Cancel");
    EXPECT_EQ (juce::Component::getCurrentlyFocusedComponent(), dialog->getTextEditor ("name"))
        << "the name field takes the keyboard";

    // SAVE again while it is open brings the same dialog forward instead of a second one.
    rig.bar->saveButton.triggerClick();
    pumpMessages (50);
    EXPECT_EQ (rig.bar->getSaveDialog(), dialog);
    EXPECT_EQ (numModal(), 1);
}

TEST_F (SaveDialog, ReturnSavesTheTypedNameAndSelectsIt)
{
    auto* dialog = openDialog();
    ASSERT_NE (dialog, nullptr);
    type (*dialog, "Bass Glue"); // the prefilled text is selected, so typing replaces it
    EXPECT_EQ (dialog->getTextEditorContents ("name"), "Bass Glue");
    press (*dialog, juce::KeyPress (juce::KeyPress::returnKey));

    ASSERT_TRUE (pumpUntil ([this] { return rig.bar->getSaveDialog() == nullptr; }));
    pumpMessages (50);
    EXPECT_TRUE (rig.folder.getChildFile ("Bass Glue.qrvpreset").existsAsFile());
    EXPECT_EQ (rig.bar->presetBox.getText(), "Bass Glue");
    EXPECT_EQ (numModal(), 0);
    EXPECT_EQ (findAlert ("Preset Not Saved"), nullptr);
}

TEST_F (SaveDialog, EscapeCancelsWithoutSaving)
{
    auto* dialog = openDialog();
    ASSERT_NE (dialog, nullptr);
    type (*dialog, "Never");
    press (*dialog, juce::KeyPress (juce::KeyPress::escapeKey));

    ASSERT_TRUE (pumpUntil ([this] { return rig.bar->getSaveDialog() == nullptr; }));
    pumpMessages (50);
    EXPECT_EQ (rig.folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
    EXPECT_EQ (rig.bar->presetBox.getText(), "01. Default Preset");
    EXPECT_EQ (numModal(), 0);
}

TEST_F (SaveDialog, RefusedNameShowsAnAlertWithTheReason)
{
    auto* dialog = openDialog();
    ASSERT_NE (dialog, nullptr);
    type (*dialog, "a/b");
    press (*dialog, juce::KeyPress (juce::KeyPress::returnKey));

    ASSERT_TRUE (pumpUntil ([] { return findAlert ("Preset Not Saved") != nullptr; }));
    auto* alert = findAlert ("Preset Not Saved");
    EXPECT_TRUE (alert->isCurrentlyModal());
    EXPECT_TRUE (messageOf (*alert).contains ("\"a/b\" cannot be used as a file name")) << messageOf (*alert);
    EXPECT_EQ (rig.bar->getSaveDialog(), nullptr);
    EXPECT_EQ (rig.folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);

    // Its one button answers Return.
    pumpUntil ([alert] { return alert->isShowing(); });
    press (*alert, juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_TRUE (pumpUntil ([] { return findAlert ("Preset Not Saved") == nullptr; }));
    EXPECT_EQ (numModal(), 0);
}

TEST_F (SaveDialog, DeleteThatLeavesTheFileShowsAnAlertWithTheReason)
{
    // DEL with a factory preset current: nothing to delete, nothing to say.
    rig.bar->deleteButton.triggerClick();
    pumpMessages (100);
    EXPECT_EQ (numModal(), 0);

    // A user preset whose file has become a folder that cannot be removed.
    const auto file = rig.folder.getChildFile ("Stuck.qrvpreset");
    ASSERT_TRUE (file.replaceWithText ("<PARAMETERS/>"));
    rig.manager->refreshPresetList();
    rig.manager->loadPreset (5);
    ASSERT_TRUE (file.deleteFile() && file.getChildFile ("inside").createDirectory());

    rig.bar->deleteButton.triggerClick();
    ASSERT_TRUE (pumpUntil ([this] { return rig.bar->getConfirmDialog() != nullptr; }));
    rig.bar->finishConfirmation (true);
    ASSERT_TRUE (pumpUntil ([] { return findAlert ("Preset Not Deleted") != nullptr; }));
    auto* alert = findAlert ("Preset Not Deleted");
    EXPECT_TRUE (alert->isCurrentlyModal());
    EXPECT_EQ (messageOf (*alert), "The preset file " + file.getFullPathName() + " could not be deleted.");
    EXPECT_TRUE (file.isDirectory());

    pumpUntil ([alert] { return alert->isShowing(); });
    press (*alert, juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_TRUE (pumpUntil ([] { return findAlert ("Preset Not Deleted") == nullptr; }));
    EXPECT_EQ (numModal(), 0);
}

TEST_F (SaveDialog, ClosesWithTheBarAndItsLateAnswerIsIgnored)
{
    // The host closes the editor while the dialog is open.
    ASSERT_NE (openDialog(), nullptr);
    rig.bar.reset();
    EXPECT_TRUE (pumpUntil ([] { return numModal() == 0 && findAlert ("Save Preset") == nullptr; }));

    // Save was pressed, but the bar goes before the answer is delivered.
    rig.openBar();
    rig.bar->addToDesktop (0);
    rig.bar->setVisible (true);
    auto* dialog = openDialog();
    ASSERT_NE (dialog, nullptr);
    dialog->getTextEditor ("name")->setText ("Late");
    dialog->exitModalState (1);
    rig.bar.reset();
    pumpMessages (200);
    EXPECT_EQ (numModal(), 0);
    EXPECT_FALSE (rig.folder.getChildFile ("Late.qrvpreset").exists());
}

// DEL asks before deleting; Cancel, Escape and Return (the focus starts on Cancel) keep the
// preset and its sound.
TEST_F (SaveDialog, DeleteAsksFirstAndOnlyItsDeleteButtonDeletes)
{
    const auto file = rig.folder.getChildFile ("Mine.qrvpreset");
    ASSERT_TRUE (file.replaceWithText ("<PARAMETERS><PARAM id=\"drive\" value=\"3.0\"/></PARAMETERS>"));
    rig.manager->refreshPresetList();
    rig.manager->loadPreset (5);
    auto& drive = *processor.apvts.getParameter ("drive");
    drive.setValueNotifyingHost (drive.convertTo0to1 (7.0f));

    for (const auto& answer :
         { juce::KeyPress (juce::KeyPress::escapeKey), juce::KeyPress (juce::KeyPress::returnKey) })
    {
        rig.bar->deleteButton.triggerClick();
        ASSERT_TRUE (pumpUntil ([this] { return rig.bar->getConfirmDialog() != nullptr; }));
        auto* question = rig.bar->getConfirmDialog();
        pumpUntil ([question] { return question->isShowing(); });
        EXPECT_TRUE (question->isCurrentlyModal());
        EXPECT_EQ (question->getName(), "Delete Preset");
        EXPECT_TRUE (messageOf (*question).contains ("\"Mine\"")) << messageOf (*question);
        EXPECT_EQ (&question->getLookAndFeel(), &rig.lookAndFeel) << "the editor's look";

        press (*question, answer);
        EXPECT_TRUE (pumpUntil ([this] { return rig.bar->getConfirmDialog() == nullptr; }))
            << answer.getTextDescription();
        EXPECT_TRUE (file.existsAsFile()) << answer.getTextDescription();
        EXPECT_NEAR (drive.convertFrom0to1 (drive.getValue()), 7.0f, 1.0e-3f) << "nothing was loaded";
    }
    EXPECT_EQ (numModal(), 0);

    rig.bar->deleteButton.triggerClick();
    ASSERT_TRUE (pumpUntil ([this] { return rig.bar->getConfirmDialog() != nullptr; }));
    auto* question = rig.bar->getConfirmDialog();
    pumpUntil ([question] { return question->isShowing(); });
    ASSERT_NE (question->getButton (0), nullptr);
    question->getButton (0)->triggerClick(); // "Delete"
    EXPECT_TRUE (pumpUntil ([&file] { return ! file.exists(); }));
    EXPECT_EQ (rig.bar->getConfirmDialog(), nullptr);
}

// SAVE with the name of a user preset asks before replacing it; a factory preset's name is
// refused with the reason.
TEST_F (SaveDialog, SavingOverAUserPresetAsksAndAFactoryNameIsRefused)
{
    const auto file = rig.folder.getChildFile ("Mine.qrvpreset");
    ASSERT_EQ (rig.bar->savePresetNamed ("Mine"), "");
    const auto original = file.loadFileAsString();
    auto& drive = *processor.apvts.getParameter ("drive");
    drive.setValueNotifyingHost (drive.convertTo0to1 (8.0f));

    for (const bool replace : { false, true })
    {
        auto* dialog = openDialog();
        ASSERT_NE (dialog, nullptr);
        type (*dialog, "Mine");
        press (*dialog, juce::KeyPress (juce::KeyPress::returnKey));
        ASSERT_TRUE (pumpUntil ([this] { return rig.bar->getConfirmDialog() != nullptr; })) << replace;
        EXPECT_EQ (rig.bar->getConfirmDialog()->getName(), "Replace Preset");
        EXPECT_EQ (file.loadFileAsString(), original) << "nothing is written before the answer";
        rig.bar->finishConfirmation (replace);
        EXPECT_EQ (file.loadFileAsString() != original, replace);
    }

    auto* dialog = openDialog();
    ASSERT_NE (dialog, nullptr);
    type (*dialog, "03. Tape Grit");
    press (*dialog, juce::KeyPress (juce::KeyPress::returnKey));
    ASSERT_TRUE (pumpUntil ([] { return findAlert ("Preset Not Saved") != nullptr; }));
    EXPECT_TRUE (messageOf (*findAlert ("Preset Not Saved")).contains ("factory preset"));
    EXPECT_EQ (rig.bar->getConfirmDialog(), nullptr);
    EXPECT_FALSE (rig.folder.getChildFile ("03. Tape Grit.qrvpreset").exists());
}

/** The plug-in's editor in its own window. */
class EditorOnScreen : public testing::Test
{
protected:
    void SetUp() override
    {
        processor.prepareToPlay (48000.0, 512);
        editor.reset (dynamic_cast<QRVHmx07AudioProcessorEditor*> (processor.createEditorIfNeeded()));
        ASSERT_NE (editor, nullptr);
        editor->addToDesktop (0);
        editor->setVisible (true);
        pumpUntil ([this] { return editor->isShowing(); });
        pumpMessages (100);
    }

    void TearDown() override
    {
        closeAllModals();
        if (editor != nullptr)
        {
            processor.editorBeingDeleted (editor.get());
            editor.reset();
        }
        pumpMessages (20);
    }

    qrvtest::PrivateHome home; // the zoom chosen here stays in this test
    QRVHmx07AudioProcessor processor;
    std::unique_ptr<QRVHmx07AudioProcessorEditor> editor;
};

TEST_F (EditorOnScreen, ClickOnTheHeaderCentreOpensTheAboutBox)
{
    // Clicks elsewhere open nothing: on the waveform (a child), on the header's right block.
    click (*editor, { 300.0f, 150.0f });
    click (*editor, { 650.0f, 5.0f });
    pumpMessages (100);
    EXPECT_EQ (findAlert ("About QRV-HMX07"), nullptr);
    EXPECT_EQ (numModal(), 0);

    click (*editor, { 300.0f, 50.0f });
    ASSERT_TRUE (pumpUntil ([] { return findAlert ("About QRV-HMX07") != nullptr; }));
    auto* about = findAlert ("About QRV-HMX07");
    EXPECT_TRUE (about->isCurrentlyModal());
    EXPECT_EQ (messageOf (*about), QRVHmx07AudioProcessorEditor::getAboutText());
    ASSERT_EQ (about->getNumButtons(), 1);
    EXPECT_EQ (about->getButton (0)->getButtonText(), "Close");

    pumpUntil ([about] { return about->isShowing(); });
    press (*about, juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_TRUE (pumpUntil ([] { return findAlert ("About QRV-HMX07") == nullptr; }));
}

TEST_F (EditorOnScreen, SaveDialogClosesWithTheEditor)
{
    editor->presetBar.saveButton.triggerClick();
    ASSERT_TRUE (pumpUntil ([this] { return editor->presetBar.getSaveDialog() != nullptr; }));

    processor.editorBeingDeleted (editor.get());
    editor.reset();
    EXPECT_TRUE (pumpUntil ([] { return numModal() == 0 && findAlert ("Save Preset") == nullptr; }));
}

TEST_F (EditorOnScreen, RefreshesOnItsOwnTimer)
{
    // Audio in, then let the window's own 33 ms timer move it to the meter.
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    buffer.clear();
    for (int i = 0; i < 512; ++i)
        buffer.setSample (0, i, i % 2 == 0 ? 0.5f : -0.5f);
    processor.processBlock (buffer, midi);
    EXPECT_TRUE (pumpUntil ([this] { return editor->vuMeter.displayDb[0] > -60.0f; }));
}

TEST_F (EditorOnScreen, AboutBoxChoosesTheZoomAndTheAreaScalesWithIt)
{
    click (*editor, { 300.0f, 50.0f });
    ASSERT_TRUE (pumpUntil ([] { return findAlert ("About QRV-HMX07") != nullptr; }));
    auto* about = findAlert ("About QRV-HMX07");
    auto* zoom = about->getComboBoxComponent ("zoom");
    ASSERT_NE (zoom, nullptr);
    EXPECT_EQ (zoom->getText(), "100%");
    EXPECT_EQ (zoom->getNumItems(), 5);

    // The screen (1280 x 1024) is too small for 150 and 200 %: offered all the same, with a note.
    EXPECT_EQ (zoom->getItemText (4), "200% (larger than the screen)");
    EXPECT_EQ (zoom->getItemText (3), "150% (larger than the screen)");
    EXPECT_EQ (zoom->getItemText (2), "125%");
    zoom->setSelectedItemIndex (4, juce::sendNotificationSync);
    EXPECT_EQ (editor->getZoom(), 200);
    EXPECT_EQ (editor->getWidth(), 1800);
    EXPECT_TRUE (about->isCurrentlyModal()) << "the box stays open";

    // Return still closes it.
    pumpUntil ([about] { return about->isShowing(); });
    press (*about, juce::KeyPress (juce::KeyPress::returnKey));
    ASSERT_TRUE (pumpUntil ([] { return findAlert ("About QRV-HMX07") == nullptr; }));

    // At 200 % the title area is twice as far out.
    click (*editor, { 600.0f, 100.0f });
    ASSERT_TRUE (pumpUntil ([] { return findAlert ("About QRV-HMX07") != nullptr; }));
    EXPECT_TRUE (findAlert ("About QRV-HMX07")->getComboBoxComponent ("zoom")->getText().startsWith ("200%"));
}

TEST_F (EditorOnScreen, RightClickOnThePanelOpensTheZoomMenu)
{
    click (*editor, { 650.0f, 5.0f }, true);
    ASSERT_TRUE (pumpUntil ([] { return numModal() > 0; }));
    auto* menu = juce::ModalComponentManager::getInstance()->getModalComponent (0);
    ASSERT_NE (menu, nullptr);
    EXPECT_EQ (findAlert ("About QRV-HMX07"), nullptr);

    // Down to the last entry, 200 %, and choose it.
    pumpUntil ([menu] { return menu->isShowing(); });
    for (int i = 0; i < 5; ++i)
        press (*menu, juce::KeyPress (juce::KeyPress::downKey));
    press (*menu, juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_TRUE (pumpUntil ([this] { return editor->getZoom() == 200; }));
    EXPECT_EQ (editor->getHeight(), 1160);
    EXPECT_TRUE (pumpUntil ([] { return numModal() == 0; }));

    // A right click on a display is not the panel's.
    click (*editor, { 2.0f * 300.0f, 2.0f * 200.0f }, true);
    pumpMessages (100);
    EXPECT_EQ (numModal(), 0);
}

TEST_F (EditorOnScreen, TabWalksTheControlsAndTheFocusedOneIsOutlined)
{
    editor->grabKeyboardFocus();
    ASSERT_TRUE (pumpUntil ([this] { return editor->hasKeyboardFocus (true); }));

    press (*editor, juce::KeyPress (juce::KeyPress::tabKey));
    EXPECT_TRUE (editor->presetBar.presetBox.hasKeyboardFocus (false));
    // The preset bar's six buttons, each outlined while it has the focus.
    auto& bar = editor->presetBar;
    for (auto* button :
         { &bar.prevButton, &bar.nextButton, &bar.saveButton, &bar.deleteButton, &bar.undoButton, &bar.redoButton })
    {
        press (*editor, juce::KeyPress (juce::KeyPress::tabKey));
        EXPECT_TRUE (button->hasKeyboardFocus (false)) << button->getButtonText();
        const auto image = button->createComponentSnapshot (button->getLocalBounds(), true);
        const auto edge = image.getPixelAt (0, image.getHeight() / 2);
        EXPECT_GT (edge.getRed(), 100) << button->getButtonText() << " outlined";
        EXPECT_LT (edge.getGreen(), 80) << button->getButtonText() << " outlined in red";
    }
    EXPECT_TRUE (editor->presetBar.redoButton.hasKeyboardFocus (false));
    for (int i = 0; i < 2; ++i) // oversampling, fixed latency
        press (*editor, juce::KeyPress (juce::KeyPress::tabKey));
    EXPECT_TRUE (editor->latencySwitch.hasKeyboardFocus (false));
    // Return switches fixed latency on and off: the processor's choice, not a parameter.
    press (*editor, juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_TRUE (processor.isLatencyFixed());
    EXPECT_TRUE (editor->latencySwitch.isOn);
    press (*editor, juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_FALSE (processor.isLatencyFixed());
    for (int i = 0; i < 2; ++i) // the A/B slots, copy
        press (*editor, juce::KeyPress (juce::KeyPress::tabKey));
    EXPECT_TRUE (editor->copyButton.hasKeyboardFocus (false));
    EXPECT_GT (editor->createComponentSnapshot (editor->copyButton.getBounds(), true).getPixelAt (0, 13).getRed(), 100)
        << "copy outlined";
    press (*editor, juce::KeyPress (juce::KeyPress::tabKey));
    EXPECT_TRUE (editor->powerButton.hasKeyboardFocus (false));

    // The focused power button carries an outline; Return switches the effect off and on.
    const auto outlined = [this]
    {
        const auto image = editor->createComponentSnapshot (editor->powerButton.getBounds(), true);
        return image.getPixelAt (0, 20).getRed() > 100;
    };
    EXPECT_TRUE (outlined());
    press (*editor, juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_FLOAT_EQ (processor.apvts.getRawParameterValue ("bypass")->load(), 1.0f);
    press (*editor, juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_FLOAT_EQ (processor.apvts.getRawParameterValue ("bypass")->load(), 0.0f);

    press (*editor, juce::KeyPress (juce::KeyPress::tabKey, juce::ModifierKeys::shiftModifier, 0));
    EXPECT_TRUE (editor->copyButton.hasKeyboardFocus (false));
    EXPECT_FALSE (outlined());

    // Onwards past the band edges to their typed values: outlined, Return opens the field and
    // Escape gives the focus back.
    for (int i = 0; i < 7; ++i)
        press (*editor, juce::KeyPress (juce::KeyPress::tabKey));
    auto& field = editor->lowCutField;
    ASSERT_TRUE (field.hasKeyboardFocus (false));
    const auto box = field.getValueArea() + field.getPosition();
    EXPECT_GT (editor->createComponentSnapshot (box, true).getPixelAt (0, box.getHeight() / 2).getRed(), 100)
        << "low cut outlined";
    press (*editor, juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_TRUE (field.isTextFieldShowing());
    EXPECT_TRUE (field.getTextField().hasKeyboardFocus (false));
    press (field.getTextField(), juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_TRUE (pumpUntil ([&field] { return ! field.isTextFieldShowing(); })); // the field answers Escape later
    EXPECT_TRUE (field.hasKeyboardFocus (false));

    // On to the knobs: an arrow steps the focused one.
    for (int i = 0; i < 2; ++i)
        press (*editor, juce::KeyPress (juce::KeyPress::tabKey));
    ASSERT_TRUE (editor->driveKnob.slider.hasKeyboardFocus (false));
    EXPECT_TRUE (editor->driveKnob.slider.showsFocus()) << "reached by Tab: outlined";
    press (*editor, juce::KeyPress (juce::KeyPress::upKey));
    EXPECT_NEAR (processor.apvts.getRawParameterValue ("drive")->load(), 2.1f, 1e-4f);

    // The monitoring keys pass the focused knob and reach the panel.
    press (*editor, juce::KeyPress ('c', {}, 'c'));
    EXPECT_TRUE (processor.isComparing());
    EXPECT_TRUE (editor->compareButton.isOn);
    press (*editor, juce::KeyPress ('l', {}, 'l'));
    EXPECT_EQ (processor.getListenMode(), ListenMode::band);
    press (*editor, juce::KeyPress ('c', {}, 'c'));
    EXPECT_FALSE (processor.isComparing());
    EXPECT_TRUE (editor->driveKnob.slider.hasKeyboardFocus (false));

    // A click on a knob gives it the keys but no outline; a click on a button takes no focus.
    click (*editor, { 374.0f + 75.0f, 388.0f + 50.0f });
    EXPECT_TRUE (editor->mixKnob.slider.hasKeyboardFocus (false));
    EXPECT_FALSE (editor->mixKnob.slider.showsFocus());
    click (*editor, { 862.0f, 50.0f });
    EXPECT_TRUE (editor->mixKnob.slider.hasKeyboardFocus (false));
    EXPECT_FLOAT_EQ (processor.apvts.getRawParameterValue ("bypass")->load(), 1.0f);
}

// The dialogs open inside the plug-in window, centred over it, drawn at its zoom in its look.
TEST_F (EditorOnScreen, DialogsSitOverTheEditorAtItsZoomInItsLook)
{
    editor->setZoom (150, false);
    editor->presetBar.saveButton.triggerClick();
    ASSERT_TRUE (pumpUntil ([this] { return editor->presetBar.getSaveDialog() != nullptr; }));
    auto* dialog = editor->presetBar.getSaveDialog();
    EXPECT_EQ (dialog->getParentComponent(), editor.get());
    EXPECT_FALSE (dialog->isOnDesktop());
    EXPECT_EQ (&dialog->getLookAndFeel(), &editor->editorLookAndFeel);
    EXPECT_TRUE (dialog->getTransform() == juce::AffineTransform::scale (1.5f));
    const auto shown = dialog->getBoundsInParent().toFloat(); // through its transform
    EXPECT_NEAR (shown.getCentreX(), (float) editor->getWidth() / 2.0f, 2.0f);
    EXPECT_NEAR (shown.getCentreY(), (float) editor->getHeight() / 2.0f, 2.0f);
    EXPECT_NEAR (shown.getWidth(), (float) dialog->getWidth() * 1.5f, 1.0f);
}

namespace
{
/** The open popup menu's scale and the height of its window on the screen. */
std::pair<float, int> openMenuSize()
{
    auto* menu = juce::ModalComponentManager::getInstance()->getModalComponent (0);
    if (menu == nullptr || ! pumpUntil ([menu] { return menu->isShowing() && menu->getPeer() != nullptr; }))
        return {};
    return { menu->getDesktopScaleFactor(), menu->getPeer()->getBounds().getHeight() };
}
} // namespace

// The panel's menu and the combo boxes' lists open at the zoom (they aim at a zoomed child), with
// a host's content scale on top.
TEST_F (EditorOnScreen, MenusAndComboListsOpenAtTheZoomTimesTheHostScale)
{
    std::map<int, std::pair<float, int>> panelMenus, modeLists;
    for (int zoom : { 75, 100, 200 })
    {
        editor->setZoom (zoom, false);
        pumpMessages (20);
        const float z = (float) zoom / 100.0f;

        click (*editor, { 650.0f * z, 5.0f * z }, true);
        ASSERT_TRUE (pumpUntil ([] { return numModal() > 0; })) << zoom;
        panelMenus[zoom] = openMenuSize();
        closeAllModals();
        ASSERT_TRUE (pumpUntil ([] { return numModal() == 0; }));

        editor->modeBox.showPopup();
        ASSERT_TRUE (pumpUntil ([] { return numModal() > 0; })) << zoom;
        modeLists[zoom] = openMenuSize();
        closeAllModals();
        ASSERT_TRUE (pumpUntil ([] { return numModal() == 0; }));

        EXPECT_NEAR (panelMenus[zoom].first, z, 1e-3f) << zoom;
        EXPECT_NEAR (modeLists[zoom].first, z, 1e-3f) << zoom;
    }
    // Their windows grow with the zoom (95 and 64 px at 100 % here): in proportion, to a pixel.
    for (int zoom : { 75, 200 })
    {
        EXPECT_NEAR (panelMenus[zoom].second, panelMenus[100].second * zoom / 100, 1) << zoom;
        EXPECT_NEAR (modeLists[zoom].second, modeLists[100].second * zoom / 100, 1) << zoom;
    }

    // A host's content scale multiplies: the editor in a host's window at 1.5, zoomed to 200 %.
    editor->removeFromDesktop();
    juce::Component hostWindow;
    hostWindow.addAndMakeVisible (*editor);
    editor->setScaleFactor (1.5f);
    hostWindow.setSize (2700, 1740);
    hostWindow.addToDesktop (0);
    hostWindow.setVisible (true);
    ASSERT_TRUE (pumpUntil ([this] { return editor->isShowing(); }));
    editor->modeBox.showPopup();
    ASSERT_TRUE (pumpUntil ([] { return numModal() > 0; }));
    const auto [scale, height] = openMenuSize();
    EXPECT_NEAR (scale, 3.0f, 1e-3f);
    EXPECT_NEAR (height, 3 * modeLists[100].second, 1);
    closeAllModals();
    pumpUntil ([] { return numModal() == 0; });
    hostWindow.removeChildComponent (editor.get());
    editor->setScaleFactor (1.0f);
}
