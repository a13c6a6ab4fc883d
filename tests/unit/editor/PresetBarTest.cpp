// The preset bar without a display: layout, the list it shows, the arrows, delete, save (with
// the reasons a save is refused) and undo. The modal save dialog itself is tested under Xvfb
// (tests/gui).

#include "editor/PresetBar.h"
#include "plugin/ParameterTreeOwner.h"
#include "support/PresetBarRig.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace
{
const juce::StringArray factoryNames{ "01. Default Preset", "02. Midbass Glue", "03. Tape Grit", "04. Console Crush",
                                      "05. Subtle Warmth" };

/** A user preset file with the given drive and tone (and every other parameter at its default). */
void writePreset (const juce::File& folder, const juce::String& name, float drive, float tone)
{
    juce::XmlElement root ("PARAMETERS");
    const std::map<std::string, float> values{ { "drive", drive },      { "mix", 0.5f },      { "low_freq", 80.0f },
                                               { "high_freq", 250.0f }, { "mode", 0.0f },     { "output", 0.0f },
                                               { "tone", tone },        { "presence", 0.0f }, { "oversampling", 2.0f },
                                               { "auto_gain", 1.0f },   { "bypass", 0.0f } };
    for (const auto& [id, value] : values)
    {
        auto* param = root.createNewChildElement ("PARAM");
        param->setAttribute ("id", juce::String (id));
        param->setAttribute ("value", value);
    }
    ASSERT_TRUE (root.writeTo (folder.getChildFile (name + ".qrvpreset")));
}
} // namespace

class PresetBarTest : public testing::Test
{
protected:
    /** A new store and bar over `presetFolder` as it is now, the bar laid out as in the editor. */
    void open (const juce::File& presetFolder)
    {
        rig.open (presetFolder);
        rig.bar->setBounds (16, 22, 240, 56);
    }
    void open() { open (rig.folder); }

    float value (const char* id) const { return owner.apvts.getRawParameterValue (id)->load(); }
    void set (const char* id, float v)
    {
        auto* p = owner.apvts.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (v));
    }

    /** The texts of the box, in item order, and whether every item's id is its index + 1. */
    juce::StringArray boxItems() const
    {
        juce::StringArray items;
        for (int i = 0; i < rig.bar->presetBox.getNumItems(); ++i)
        {
            EXPECT_EQ (rig.bar->presetBox.getItemId (i), i + 1);
            items.add (rig.bar->presetBox.getItemText (i));
        }
        return items;
    }

    juce::String currentName() const { return rig.manager->getEntries()[rig.manager->getCurrentIndex()].name; }

    /** Index of the user entry called `name`, or -1. */
    int userIndexOf (const juce::String& name) const
    {
        for (int i = 0; i < rig.manager->getEntries().size(); ++i)
            if (! rig.manager->getEntries()[i].isFactory && rig.manager->getEntries()[i].name == name)
                return i;
        return -1;
    }

    juce::ScopedJuceInitialiser_GUI gui;
    ParameterTreeOwner owner;
    qrvtest::PresetBarRig rig{ owner.apvts, owner.undoManager };
};

TEST_F (PresetBarTest, ChildrenAreLaidOutInTwoRows)
{
    open();
    ASSERT_EQ (rig.bar->getBounds(), juce::Rectangle<int> (16, 22, 240, 56));

    EXPECT_EQ (rig.bar->presetBox.getBounds(), juce::Rectangle<int> (1, 1, 194, 24));
    EXPECT_EQ (rig.bar->prevButton.getBounds(), juce::Rectangle<int> (197, 1, 20, 24));
    EXPECT_EQ (rig.bar->nextButton.getBounds(), juce::Rectangle<int> (219, 1, 20, 24));
    EXPECT_EQ (rig.bar->saveButton.getBounds(), juce::Rectangle<int> (1, 31, 58, 24));
    EXPECT_EQ (rig.bar->deleteButton.getBounds(), juce::Rectangle<int> (61, 31, 58, 24));
    EXPECT_EQ (rig.bar->undoButton.getBounds(), juce::Rectangle<int> (121, 31, 58, 24));
    EXPECT_EQ (rig.bar->redoButton.getBounds(), juce::Rectangle<int> (181, 31, 58, 24));

    // A width that does not divide by four: the redo button takes what is left.
    rig.bar->setSize (243, 56);
    EXPECT_EQ (rig.bar->redoButton.getBounds(), juce::Rectangle<int> (181, 31, 61, 24));
}

TEST_F (PresetBarTest, ButtonsCarryTheirSymbolsColoursAndTheSharedLookAndFeel)
{
    open();
    struct Expected
    {
        juce::TextButton* button;
        juce::juce_wchar firstChar;
        juce::String text;
        juce::uint32 fill;
    };
    const Expected table[] = {
        { &rig.bar->prevButton, 0x25c0, {}, 0xff1a1a1a },  { &rig.bar->nextButton, 0x25b6, {}, 0xff1a1a1a },
        { &rig.bar->saveButton, 'S', "SAVE", 0xff111111 }, { &rig.bar->deleteButton, 'D', "DEL", 0xff111111 },
        { &rig.bar->undoButton, 0x21a9, {}, 0xff111111 },  { &rig.bar->redoButton, 0x21aa, {}, 0xff111111 },
    };
    for (const auto& e : table)
    {
        const auto text = e.button->getButtonText();
        if (e.text.isNotEmpty())
            EXPECT_EQ (text, e.text);
        else
            EXPECT_EQ (text.length(), 1) << text;
        EXPECT_EQ (text[0], e.firstChar) << text;
        EXPECT_EQ (e.button->findColour (juce::TextButton::buttonColourId).getARGB(), e.fill) << text;
        EXPECT_EQ (e.button->findColour (juce::TextButton::textColourOffId).getARGB(), 0xffaaaaaau) << text;
        EXPECT_EQ (&e.button->getLookAndFeel(), &rig.lookAndFeel) << text;
        EXPECT_TRUE (e.button->isVisible()) << text;
    }
    EXPECT_EQ (&rig.bar->presetBox.getLookAndFeel(), &rig.lookAndFeel);
    EXPECT_EQ (rig.bar->presetBox.getJustificationType().getFlags(), juce::Justification::centredLeft);
}

TEST_F (PresetBarTest, ListShowsFactoryThenUserPresetsAndSelectsTheCurrentOne)
{
    writePreset (rig.folder, "My Preset", 4.0f, 1.0f);
    open();
    auto expected = factoryNames;
    expected.add ("My Preset");
    EXPECT_EQ (boxItems(), expected);
    EXPECT_EQ (rig.bar->presetBox.getSelectedId(), 1);
    EXPECT_EQ (rig.bar->presetBox.getText(), "01. Default Preset");

    // The current preset lives in the manager, so a new bar shows it.
    rig.manager->loadPreset (5);
    rig.openBar();
    EXPECT_EQ (rig.bar->presetBox.getSelectedId(), 6);
    EXPECT_EQ (rig.bar->presetBox.getText(), "My Preset");
}

TEST_F (PresetBarTest, ArrowsWrapAroundTheWholeListAndApplyThePreset)
{
    struct Step
    {
        juce::TextButton PresetBar::*button;
        int from;
        int to;
        float drive; // the drive the arrival preset applies
    };
    // With the factory presets only: 05 -> 01 and 01 -> 05.
    {
        open();
        const Step steps[] = { { &PresetBar::nextButton, 4, 0, 2.0f },
                               { &PresetBar::prevButton, 0, 4, 1.8f },
                               { &PresetBar::nextButton, 1, 2, 5.0f },
                               { &PresetBar::prevButton, 3, 2, 5.0f } };
        for (const auto& s : steps)
        {
            rig.manager->loadPreset (s.from);
            set ("drive", 9.0f);
            ((*rig.bar).*(s.button)).onClick();
            EXPECT_EQ (rig.manager->getCurrentIndex(), s.to) << s.from;
            EXPECT_FLOAT_EQ (value ("drive"), s.drive) << s.from;
            EXPECT_EQ (rig.bar->presetBox.getSelectedId(), s.to + 1) << s.from;
        }
    }
    // User presets are part of the circle.
    writePreset (rig.folder, "Low", 6.0f, 2.0f);
    open();
    rig.manager->loadPreset (4);
    rig.bar->nextButton.onClick();
    EXPECT_EQ (currentName(), "Low");
    EXPECT_FLOAT_EQ (value ("drive"), 6.0f);
    rig.bar->nextButton.onClick();
    EXPECT_EQ (rig.manager->getCurrentIndex(), 0);
    rig.bar->prevButton.onClick();
    EXPECT_EQ (currentName(), "Low");
}

TEST_F (PresetBarTest, ChoosingAnItemAppliesItButReselectingDoesNot)
{
    open();
    rig.bar->presetBox.setSelectedId (4, juce::sendNotificationSync);
    EXPECT_EQ (rig.manager->getCurrentIndex(), 3);
    EXPECT_FLOAT_EQ (value ("drive"), 7.0f);
    EXPECT_FLOAT_EQ (value ("mode"), 2.0f);
    EXPECT_FLOAT_EQ (value ("oversampling"), 3.0f);

    set ("drive", 9.0f);
    rig.bar->presetBox.setSelectedId (4, juce::sendNotificationSync); // no change: the box reports nothing
    EXPECT_FLOAT_EQ (value ("drive"), 9.0f);
    EXPECT_EQ (rig.bar->presetBox.getNumItems(), 5) << "choosing does not refill the list";
}

TEST_F (PresetBarTest, DeleteRemovesOnlyUserPresetsAndAppliesTheEntryTakingItsPlace)
{
    writePreset (rig.folder, "A", 3.0f, 1.0f);
    writePreset (rig.folder, "B", 4.0f, 2.0f);
    writePreset (rig.folder, "C", 6.0f, 3.0f);
    open();
    ASSERT_EQ (rig.manager->getEntries().size(), 8);

    // The middle one of the three user presets, whatever order the folder lists them in.
    const int middle = 6;
    const auto deletedName = rig.manager->getEntries()[middle].name;
    const auto followingName = rig.manager->getEntries()[middle + 1].name;
    const auto deletedFile = rig.manager->getEntries()[middle].file;
    rig.manager->loadPreset (middle);
    EXPECT_EQ (rig.bar->deleteCurrentPreset(), ""); // what DEL does once confirmed
    EXPECT_FALSE (deletedFile.exists());
    EXPECT_EQ (rig.manager->getEntries().size(), 7);
    EXPECT_EQ (rig.manager->getCurrentIndex(), middle);
    EXPECT_EQ (currentName(), followingName);
    EXPECT_FLOAT_EQ (value ("drive"), followingName == "A" ? 3.0f : followingName == "B" ? 4.0f : 6.0f);
    EXPECT_FALSE (boxItems().contains (deletedName));
    EXPECT_EQ (rig.bar->presetBox.getSelectedId(), middle + 1);

    // The last entry: the new last entry takes its place.
    rig.manager->loadPreset (6);
    const auto remainingName = rig.manager->getEntries()[5].name;
    EXPECT_EQ (rig.bar->deleteCurrentPreset(), ""); // what DEL does once confirmed
    EXPECT_EQ (rig.manager->getEntries().size(), 6);
    EXPECT_EQ (rig.manager->getCurrentIndex(), 5);
    EXPECT_EQ (currentName(), remainingName);

    // The only user preset left (index 5): "05. Subtle Warmth" is applied.
    set ("drive", 9.0f);
    EXPECT_EQ (rig.bar->deleteCurrentPreset(), ""); // what DEL does once confirmed
    EXPECT_EQ (rig.manager->getEntries().size(), 5);
    EXPECT_EQ (rig.manager->getCurrentIndex(), 4);
    EXPECT_FLOAT_EQ (value ("drive"), 1.8f);
    EXPECT_EQ (rig.folder.getNumberOfChildFiles (juce::File::findFiles), 0);
}

TEST_F (PresetBarTest, DeleteOnAFactoryPresetOrAnInvalidIndexChangesNothing)
{
    // Indices the store cannot reach through the bar (negative ones) are refused by the store itself
    // (PresetManagerTest); here: factory presets, and a current index left past the end of the list
    // after its file went away outside the plug-in.
    writePreset (rig.folder, "Keep", 3.0f, 1.0f);
    writePreset (rig.folder, "Gone", 4.0f, 2.0f);
    open();
    rig.manager->loadPreset (6);
    const auto keptFile = rig.manager->getEntries()[5].file;
    ASSERT_TRUE (rig.manager->getEntries()[6].file.deleteFile());
    rig.manager->refreshPresetList();

    for (int index : { 6, 0, 4 })
    {
        if (index < 5)
            rig.manager->loadPreset (index);
        ASSERT_EQ (rig.manager->getCurrentIndex(), index);
        set ("drive", 9.0f);
        rig.bar->presetBox.clear (juce::dontSendNotification);
        rig.bar->deleteButton.onClick();
        EXPECT_EQ (rig.bar->getConfirmDialog(), nullptr) << "nothing to ask about: " << index;
        EXPECT_EQ (rig.manager->getEntries().size(), 6) << index;
        EXPECT_EQ (rig.manager->getCurrentIndex(), index) << index;
        EXPECT_FLOAT_EQ (value ("drive"), 9.0f) << index;
        EXPECT_EQ (rig.bar->presetBox.getNumItems(), 6) << "the list is refilled: " << index;
    }
    EXPECT_TRUE (keptFile.existsAsFile());
}

TEST_F (PresetBarTest, DeleteThatLeavesTheFileSaysWhy)
{
    writePreset (rig.folder, "Stuck", 3.0f, 1.0f);
    open();
    rig.manager->loadPreset (5);
    const auto file = rig.folder.getChildFile ("Stuck.qrvpreset");
    ASSERT_TRUE (file.deleteFile()
                 && file.getChildFile ("inside").createDirectory()); // a folder: root cannot remove it

    EXPECT_EQ (rig.bar->deleteCurrentPreset(), "The preset file " + file.getFullPathName() + " could not be deleted.");
    EXPECT_EQ (boxItems().size(), 6);
    EXPECT_EQ (rig.bar->presetBox.getSelectedId(), 6);

    // With a factory preset current there is nothing to delete and nothing to say.
    rig.manager->loadPreset (0);
    EXPECT_EQ (rig.bar->deleteCurrentPreset(), "");
}

TEST_F (PresetBarTest, SavingWritesSelectsAndReplacesWithoutAsking)
{
    open();
    set ("drive", 4.5f);
    EXPECT_EQ (rig.bar->savePresetNamed ("  Warm  "), "");
    const auto file = rig.folder.getChildFile ("Warm.qrvpreset");
    EXPECT_TRUE (file.existsAsFile());
    EXPECT_EQ (rig.bar->presetBox.getText(), "Warm");
    EXPECT_EQ (rig.bar->presetBox.getSelectedId(), userIndexOf ("Warm") + 1);

    // The same name again replaces the file and keeps one entry.
    set ("drive", 8.0f);
    EXPECT_EQ (rig.bar->savePresetNamed ("Warm"), "");
    EXPECT_EQ (rig.manager->getEntries().size(), 6);
    EXPECT_EQ (rig.bar->presetBox.getText(), "Warm");
    set ("drive", 1.0f);
    rig.manager->loadPreset (userIndexOf ("Warm"));
    EXPECT_FLOAT_EQ (value ("drive"), 8.0f);
}

TEST_F (PresetBarTest, RefusedSavesSayWhyAndWriteNothing)
{
    open();
    struct Case
    {
        const char* name;
        const char* reasonContains;
    };
    const Case cases[] = {
        { "", "Type a name" },       { "   ", "Type a name" },          { "a/b", "cannot be used as a file name" },
        { "..", "cannot be used" },  { "x\\y", "cannot be used" },      { "what?", "cannot be used" },
        { "NUL", "cannot be used" }, { "tab\there", "cannot be used" },
    };
    for (const auto& c : cases)
    {
        const auto reason = rig.bar->savePresetNamed (c.name);
        EXPECT_TRUE (reason.contains (c.reasonContains)) << c.name << ": " << reason;
        EXPECT_EQ (rig.manager->getEntries().size(), 5) << c.name;
        EXPECT_EQ (rig.bar->presetBox.getSelectedId(), 1) << c.name;
    }
    EXPECT_EQ (rig.folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 0);
}

TEST_F (PresetBarTest, SaveReportsAFolderThatCannotBeWrittenOrDoesNotExist)
{
    // A folder below a plain file can be neither created nor written, even by root.
    const auto blocker = rig.folder.getChildFile ("not-a-folder");
    ASSERT_TRUE (blocker.replaceWithText ("x"));
    open (blocker.getChildFile ("Presets"));
    const auto reason = rig.bar->savePresetNamed ("Warm");
    EXPECT_TRUE (reason.contains ("could not be written")) << reason;
    EXPECT_TRUE (reason.contains (blocker.getChildFile ("Presets").getFullPathName())) << reason;
    EXPECT_EQ (rig.manager->getEntries().size(), 5);
    EXPECT_EQ (rig.bar->presetBox.getSelectedId(), 1);

    // No user folder at all (the platform reports none).
    open (juce::File());
    const auto noFolder = rig.bar->savePresetNamed ("Warm");
    EXPECT_TRUE (noFolder.contains ("no folder")) << noFolder;
}

TEST_F (PresetBarTest, UndoAndRedoWalkTheParameterHistory)
{
    open();
    owner.undoManager.clearUndoHistory();
    owner.undoManager.beginNewTransaction();
    set ("drive", 6.0f);
    (void) owner.apvts.copyState(); // writes the parameter values into the tree, as its timer does

    rig.bar->undoButton.onClick();
    EXPECT_FLOAT_EQ (value ("drive"), 2.0f);
    rig.bar->redoButton.onClick();
    EXPECT_FLOAT_EQ (value ("drive"), 6.0f);

    // Nothing left to redo: harmless.
    rig.bar->redoButton.onClick();
    EXPECT_FLOAT_EQ (value ("drive"), 6.0f);
}

TEST_F (PresetBarTest, UndoAfterLoadingAUserPresetBringsBackTheValuesAndTheName)
{
    writePreset (rig.folder, "User", 5.5f, -4.0f);
    open();
    owner.undoManager.beginNewTransaction();
    set ("tone", 3.0f);
    (void) owner.apvts.copyState();
    ASSERT_TRUE (owner.undoManager.canUndo());
    const auto shownBefore = rig.bar->presetBox.getText();

    rig.bar->presetBox.setSelectedId (6, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (value ("drive"), 5.5f);
    EXPECT_FLOAT_EQ (value ("tone"), -4.0f);
    EXPECT_EQ (rig.bar->presetBox.getText(), "User");

    rig.bar->undoButton.onClick();
    EXPECT_FLOAT_EQ (value ("tone"), 3.0f);
    EXPECT_EQ (rig.bar->presetBox.getText(), shownBefore);
    rig.bar->redoButton.onClick();
    EXPECT_FLOAT_EQ (value ("tone"), -4.0f);
    EXPECT_EQ (rig.bar->presetBox.getText(), "User");
}
