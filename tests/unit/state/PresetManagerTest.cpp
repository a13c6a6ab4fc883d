/*
 * Exercises the preset manager against a real parameter tree and a temporary folder: listing
 * factory and user presets, loading, saving and deleting them, and the reason and message returned
 * when an operation fails. The fixture builds a parameter tree owner with its undo manager, a
 * unique temporary root and a preset folder path three levels below it that is not created in
 * advance. makeManager constructs the manager over that folder, so tests write any files they need
 * first and then call it to have them listed. Helpers set parameters through their normalised
 * form, read raw values back and snapshot all ids, so a test can compare whole states before and
 * after an operation.
 */
#include "plugin/FactoryPresets.h"
#include "state/PresetManager.h"
#include "state/UserFolder.h"
#include "plugin/ParameterTreeOwner.h"
#include "TestPaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <set>
#include <string>

#include <unistd.h>

namespace
{
// The ids current() snapshots. Every id must exist in the tree, because value() uses the pointer
// from getRawParameterValue without checking it.
const char* const allIds[] = { "drive", "mix",      "low_freq",     "high_freq", "mode",  "output",
                               "tone",  "presence", "oversampling", "auto_gain", "bypass" };

// The factory entries in the order the manager must list them at indices 0 to 4; entryNames() is
// compared against this array exactly, so order and spelling both matter.
const juce::StringArray factoryNames{ "01. Default Preset", "02. Midbass Glue", "03. Tape Grit", "04. Console Crush",
                                      "05. Subtle Warmth" };

using Values = std::map<std::string, float>;
using Reason = PresetResult::Reason;

/** What the person reads after the quoted name when a name cannot be used. */
const juce::String unusableNameTail = " cannot be used as a file name.\n\n"
                                      "Leave out these characters: / \\ : * ? \" < > | (and control characters). "
                                      "The names \".\", \"..\", CON, NUL and other device names are reserved.";

/** Tolerance for a value that went through the parameter's normalised form: well below every step. */
float tolerance (float expected) { return 1.0e-5f * std::max (1.0f, std::abs (expected)); }

// Returns the exact bytes, including CR, NUL and non-ASCII bytes, so layout checks see the file as
// written. A file that cannot be read yields an empty string, which a caller cannot tell apart
// from an empty file.
std::string readBytes (const juce::File& file)
{
    juce::MemoryBlock data;
    if (! file.loadFileAsData (data))
        return {};
    return std::string (static_cast<const char*> (data.getData()), data.getSize());
}

// Writes a file whose parent folders may not exist yet. The ASSERTs return only from this helper,
// not from the calling test, so the caller carries on after a failed write.
void writeBytes (const juce::File& file, const std::string& bytes)
{
    // createDirectory also makes the missing parents, so a path such as
    // folder/Sub/Nested.qrvpreset works before the manager has created the folder.
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    juce::FileOutputStream out (file);
    ASSERT_TRUE (out.openedOk());
    // A JUCE FileOutputStream opened on an existing file starts at its end, so without rewinding
    // and truncating, the new bytes would be appended to the old ones.
    ASSERT_TRUE (out.setPosition (0) && out.truncate().wasOk());
    ASSERT_TRUE (out.write (bytes.data(), bytes.size()));
}

/** The golden preset's values, in each parameter's own units. */
const Values goldenValues{ { "drive", 3.5f },       { "mix", 0.25f },       { "low_freq", 100.0f },
                           { "high_freq", 320.0f }, { "mode", 1.0f },       { "output", -3.5f },
                           { "tone", 1.5f },        { "presence", -2.25f }, { "oversampling", 3.0f },
                           { "auto_gain", 0.0f },   { "bypass", 1.0f } };

/** Non-default values that no factory preset uses. */
const Values oddValues{ { "drive", 6.25f },       { "mix", 0.75f },      { "low_freq", 45.0f }, { "high_freq", 480.0f },
                        { "mode", 2.0f },         { "output", 4.0f },    { "tone", -7.5f },     { "presence", 9.0f },
                        { "oversampling", 0.0f }, { "auto_gain", 0.0f }, { "bypass", 1.0f } };
} // namespace

// Each test gets a fresh parameter tree, undo manager and temporary root. The manager is only
// built when a test asks for it.
class PresetManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Unique per test process: ctest runs tests in parallel.
        root = juce::File::getSpecialLocation (juce::File::tempDirectory)
                   .getChildFile ("qrv-preset-test-" + juce::Uuid().toString());
        // A fatal failure in SetUp stops the test before its body runs, so no test touches a root
        // that was never made.
        ASSERT_TRUE (root.createDirectory());
        // Only the path is computed here. The folder is left for the manager to create, which the
        // first test checks.
        folder = root.getChildFile ("Tovrinel").getChildFile ("QRV-HMX07").getChildFile ("Presets");
    }

    // The manager is released before the root is removed recursively, so no manager outlives the
    // folder it was built over.
    void TearDown() override
    {
        manager.reset();
        root.deleteRecursively();
    }

    // Replaces any earlier manager, which lets a loop rebuild one after changing the folder. The
    // new manager lists what is on disk at construction, so files written later need
    // refreshPresetList or a new manager.
    PresetManager& makeManager()
    {
        manager = std::make_unique<PresetManager> (apvts, factoryPresets(), folder);
        return *manager;
    }

    // Reads the raw atomic value in the parameter's own units, for example 320 for high_freq, not
    // its normalised 0 to 1 form.
    float value (const char* id) const { return apvts.getRawParameterValue (id)->load(); }

    // Goes through convertTo0to1 and setValueNotifyingHost, the path a host or editor uses, so
    // values round-trip through the normalised form; hence tolerance() in the comparisons.
    void set (const char* id, float newValue)
    {
        auto* parameter = apvts.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (newValue));
    }

    // The map is ordered by id, so parameters are set in alphabetical order, not in the order of
    // allIds.
    void setAll (const Values& values)
    {
        for (const auto& [id, v] : values)
            set (id.c_str(), v);
    }

    // A snapshot of every id in allIds. Tests compare snapshots with ==, which needs exact float
    // equality, so unchanged parameters must keep their bits.
    Values current() const
    {
        Values result;
        for (auto* id : allIds)
            result[id] = value (id);
        return result;
    }

    // Checks only the ids present in expected, so a partial map, such as a factory row without
    // bypass, leaves the others unchecked.
    void expectValues (const Values& expected, const std::string& context)
    {
        for (const auto& [id, v] : expected)
            EXPECT_NEAR (value (id.c_str()), v, tolerance (v)) << context << ": " << id;
    }

    // Names in list order, factory entries first.
    juce::StringArray entryNames() const
    {
        juce::StringArray names;
        for (const auto& entry : manager->getEntries())
            names.add (entry.name);
        return names;
    }

    // Skips factory entries so that a user name can't match one, and returns -1 when the name is
    // absent. Tests that expect a user entry assert that the index is at least 5.
    int userEntryIndex (const juce::String& name) const
    {
        for (int i = 0; i < manager->getEntries().size(); ++i)
            if (! manager->getEntries()[i].isFactory && manager->getEntries()[i].name == name)
                return i;
        return -1;
    }

    /** Every file below `dir`, as paths relative to it. */
    static std::set<std::string> filesBelow (const juce::File& dir)
    {
        // Recursive and files only. An empty directory adds nothing, while a file inside a
        // subfolder appears as a relative path such as "Sub/Nested.qrvpreset".
        std::set<std::string> result;
        for (const auto& f : dir.findChildFiles (juce::File::findFiles, true, "*"))
            result.insert (f.getRelativePathFrom (dir).toStdString());
        return result;
    }

    // Declared first so it is constructed before, and destroyed after, the parameter tree and
    // manager that use the JUCE runtime.
    juce::ScopedJuceInitialiser_GUI juceInit;
    ParameterTreeOwner owner;
    // Aliases into owner. Member order matters: owner is declared above them, so it exists before
    // they are bound.
    juce::UndoManager& undoManager = owner.undoManager;
    juce::AudioProcessorValueTreeState& apvts = owner.apvts;
    juce::File root, folder;
    // Empty until makeManager. The helpers that read entries dereference it, so they need
    // makeManager to have run.
    std::unique_ptr<PresetManager> manager;
};

TEST_F (PresetManagerTest, FreshInstanceCreatesFolderAndListsFactoryPresetsInOrder)
{
    auto& m = makeManager();

    EXPECT_TRUE (folder.isDirectory()); // missing parents are created as well
    EXPECT_EQ (entryNames(), factoryNames);
    for (const auto& entry : m.getEntries())
    {
        EXPECT_TRUE (entry.isFactory);
        // Factory presets have no file, so their file is the default juce::File.
        EXPECT_EQ (entry.file, juce::File());
    }
    // A fresh manager selects the first factory entry.
    EXPECT_EQ (m.getCurrentIndex(), 0);
}

#if JUCE_LINUX
// Linux only: the default user folder is under ~/.config, and presets live in its Presets child.
TEST_F (PresetManagerTest, DefaultFolderIsUnderTheUserConfigFolder)
{
    EXPECT_EQ (UserFolder::get(), juce::File ("~/.config/Tovrinel/QRV-HMX07"));
    EXPECT_EQ (PresetManager::getDefaultPresetFolder(), juce::File ("~/.config/Tovrinel/QRV-HMX07/Presets"));
}
#endif

// Only regular files directly in the folder whose names end in .qrvpreset are listed.
TEST_F (PresetManagerTest, UserFilesAreListedAfterFactoryEntriesAndOtherFilesAreIgnored)
{
    const std::string someXml = "<PARAMETERS/>";
    writeBytes (folder.getChildFile ("My Preset.qrvpreset"), someXml);
    writeBytes (folder.getChildFile ("a.b.qrvpreset"), someXml);
    // A file named just ".qrvpreset" is listed, and its entry keeps the full name ".qrvpreset".
    writeBytes (folder.getChildFile (".qrvpreset"), someXml);
    writeBytes (folder.getChildFile ("notes.txt"), someXml);
    // Neither the file named "qrvpreset" without a dot, the nested file in Sub, notes.txt nor the
    // directory named Folder.qrvpreset becomes an entry.
    writeBytes (folder.getChildFile ("qrvpreset"), someXml);
    writeBytes (folder.getChildFile ("Sub").getChildFile ("Nested.qrvpreset"), someXml);
    ASSERT_TRUE (folder.getChildFile ("Folder.qrvpreset").createDirectory());

    auto& m = makeManager();

    // Five factory entries plus the three user files "My Preset", "a.b" and ".qrvpreset" make 8.
    ASSERT_EQ (m.getEntries().size(), 8);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (m.getEntries()[i].name, factoryNames[i]);

    // Folder order is the platform's, so only the set of user entries is fixed.
    std::map<juce::String, juce::File> users;
    for (int i = 5; i < m.getEntries().size(); ++i)
    {
        EXPECT_FALSE (m.getEntries()[i].isFactory);
        users[m.getEntries()[i].name] = m.getEntries()[i].file;
    }
    const std::map<juce::String, juce::File> expected{ { "My Preset", folder.getChildFile ("My Preset.qrvpreset") },
                                                       { "a.b", folder.getChildFile ("a.b.qrvpreset") },
                                                       { ".qrvpreset", folder.getChildFile (".qrvpreset") } };
    EXPECT_EQ (users, expected);
    // Listing user files does not move the selection off entry 0.
    EXPECT_EQ (m.getCurrentIndex(), 0);
}

// Each factory row lists every parameter except bypass. Each load must set those values and keep
// whichever bypass state was there before.
TEST_F (PresetManagerTest, LoadingAFactoryPresetSetsEveryListedParameterAndLeavesBypassAlone)
{
    // Expected values in the parameters' own units, choices as index, switch 1 = on.
    const std::vector<std::pair<juce::String, Values>> table{
        { "01. Default Preset",
          { { "drive", 2.0f },
            { "mix", 0.5f },
            { "low_freq", 80.0f },
            { "high_freq", 250.0f },
            { "mode", 0.0f },
            { "output", 0.0f },
            { "tone", 0.0f },
            { "presence", 0.0f },
            { "oversampling", 2.0f },
            { "auto_gain", 1.0f } } },
        { "02. Midbass Glue",
          { { "drive", 3.5f },
            { "mix", 0.4f },
            { "low_freq", 70.0f },
            { "high_freq", 220.0f },
            { "mode", 0.0f },
            { "output", 0.0f },
            { "tone", -2.0f },
            { "presence", 1.0f },
            { "oversampling", 2.0f },
            { "auto_gain", 1.0f } } },
        { "03. Tape Grit",
          { { "drive", 5.0f },
            { "mix", 0.6f },
            { "low_freq", 90.0f },
            { "high_freq", 300.0f },
            { "mode", 1.0f },
            { "output", 0.0f },
            { "tone", 1.0f },
            { "presence", 2.5f },
            { "oversampling", 2.0f },
            { "auto_gain", 1.0f } } },
        { "04. Console Crush",
          { { "drive", 7.0f },
            { "mix", 0.7f },
            { "low_freq", 100.0f },
            { "high_freq", 350.0f },
            { "mode", 2.0f },
            { "output", -2.0f },
            { "tone", 0.0f },
            { "presence", 3.0f },
            { "oversampling", 3.0f },
            { "auto_gain", 1.0f } } },
        { "05. Subtle Warmth",
          { { "drive", 1.8f },
            { "mix", 0.3f },
            { "low_freq", 60.0f },
            { "high_freq", 200.0f },
            { "mode", 0.0f },
            { "output", 0.0f },
            { "tone", -1.0f },
            { "presence", 0.0f },
            { "oversampling", 2.0f },
            { "auto_gain", 1.0f } } },
    };

    auto& m = makeManager();
    // Both bypass states are run, so a load that forced bypass either on or off would fail in one
    // pass.
    for (const float bypass : { 1.0f, 0.0f })
    {
        for (int i = 0; i < (int) table.size(); ++i)
        {
            // Resetting to oddValues before each load keeps values left by the previous preset
            // from passing the next row's check by chance.
            setAll (oddValues);
            set ("bypass", bypass);

            m.loadPreset (i);

            EXPECT_EQ (m.getCurrentIndex(), i);
            EXPECT_EQ (m.getEntries()[i].name, table[(size_t) i].first);
            expectValues (table[(size_t) i].second, table[(size_t) i].first.toStdString());
            // Exact equality: bypass is a switch, so an untouched value is bit for bit the same.
            EXPECT_EQ (value ("bypass"), bypass) << table[(size_t) i].first;
        }
    }
}

TEST_F (PresetManagerTest, SavingTrimsTheNameWritesTheTreeAndSelectsTheEntry)
{
    auto& m = makeManager();
    // Entry 3 is "04. Console Crush", the values expected in the saved file below.
    m.loadPreset (3);

    // Leading spaces and trailing space and tab are trimmed, so the file is Warm.qrvpreset, not
    // one with whitespace in its name.
    EXPECT_TRUE (m.savePreset ("  Warm \t").wasOk());

    const auto file = folder.getChildFile ("Warm.qrvpreset");
    ASSERT_TRUE (file.existsAsFile());
    // The folder holds only the final file, so any temporary file used while writing is gone
    // afterwards.
    EXPECT_EQ (filesBelow (folder), std::set<std::string>{ "Warm.qrvpreset" });
    ASSERT_EQ (m.getEntries().size(), 6);
    EXPECT_EQ (m.getEntries()[5].name, "Warm");
    EXPECT_FALSE (m.getEntries()[5].isFactory);
    EXPECT_EQ (m.getEntries()[5].file, file);
    // The new entry, after the five factory ones at index 5, becomes current.
    EXPECT_EQ (m.getCurrentIndex(), 5);

    // Text layout: XML declaration with UTF-8, CR LF line ends only, root PARAMETERS without
    // attributes and one PARAM per parameter, bypass included.
    const auto bytes = readBytes (file);
    // rfind with position 0 can only match at the start, so this checks that the text begins with
    // the declaration followed by CR LF.
    EXPECT_EQ (bytes.rfind ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n", 0), 0u);
    // Every LF must directly follow a CR. For example, a file with "\r\n\n" fails at the second
    // LF.
    for (size_t i = 0; i < bytes.size(); ++i)
    {
        if (bytes[i] == '\n')
        {
            EXPECT_TRUE (i > 0 && bytes[i - 1] == '\r') << "bare LF at byte " << i;
        }
    }
    EXPECT_EQ (bytes.substr (bytes.size() - 2), "\r\n");

    const auto xml = juce::XmlDocument::parse (file);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "PARAMETERS");
    EXPECT_EQ (xml->getNumAttributes(), 0);
    // Eleven PARAM elements, one per id in allIds, bypass included.
    EXPECT_EQ (xml->getNumChildElements(), 11);
    Values saved;
    for (auto* param : xml->getChildIterator())
    {
        EXPECT_EQ (param->getTagName(), "PARAM");
        // Exactly two attributes, id and value, with nothing else carried along.
        EXPECT_EQ (param->getNumAttributes(), 2);
        saved[param->getStringAttribute ("id").toStdString()] = (float) param->getDoubleAttribute ("value");
    }
    // Bypass is never changed in this test, so the saved value is the tree's starting value, 0.
    const Values consoleCrush{ { "drive", 7.0f },       { "mix", 0.7f },      { "low_freq", 100.0f },
                               { "high_freq", 350.0f }, { "mode", 2.0f },     { "output", -2.0f },
                               { "tone", 0.0f },        { "presence", 3.0f }, { "oversampling", 3.0f },
                               { "auto_gain", 1.0f },   { "bypass", 0.0f } };
    ASSERT_EQ (saved.size(), consoleCrush.size());
    for (const auto& [id, v] : consoleCrush)
        EXPECT_NEAR (saved[id], v, tolerance (v)) << id;
}

TEST_F (PresetManagerTest, SavingAnExistingNameOverwritesTheSameFile)
{
    auto& m = makeManager();
    set ("drive", 4.0f);
    ASSERT_TRUE (m.savePreset ("Warm").wasOk());
    // Selecting a factory entry first shows that saving an existing name selects that user entry
    // again.
    m.loadPreset (1);

    set ("drive", 9.0f);
    // "Warm " trims to "Warm", so it targets the same file rather than adding a second entry.
    EXPECT_TRUE (m.savePreset ("Warm ").wasOk());

    EXPECT_EQ (filesBelow (folder), std::set<std::string>{ "Warm.qrvpreset" });
    EXPECT_EQ (m.getEntries().size(), 6);
    EXPECT_EQ (m.getCurrentIndex(), 5);

    // Drive is moved away before reloading, so the check proves the file now holds 9, not the
    // first save's 4.
    set ("drive", 1.0f);
    m.loadPreset (5);
    EXPECT_NEAR (value ("drive"), 9.0f, tolerance (9.0f));
}

TEST_F (PresetManagerTest, SavedPresetRestoresEveryParameterIncludingBypass)
{
    auto& m = makeManager();
    setAll (oddValues);
    ASSERT_TRUE (m.savePreset ("Everything").wasOk());

    // A second instance over the same folder reads what the first one wrote.
    PresetManager other (apvts, factoryPresets(), folder);
    const int index = [&]
    {
        for (int i = 0; i < other.getEntries().size(); ++i)
            if (other.getEntries()[i].name == "Everything")
                return i;
        return -1;
    }();
    // The only user preset follows the five factory entries, so it sits at index 5.
    ASSERT_EQ (index, 5);

    other.loadPreset (0);
    // oddValues set bypass to 1, and the factory load kept it.
    ASSERT_EQ (value ("bypass"), 1.0f); // factory presets leave bypass on
    // Turning bypass off before the reload means only the file's stored 1 can turn it back on.
    set ("bypass", 0.0f);

    other.loadPreset (index);
    EXPECT_EQ (other.getCurrentIndex(), index);
    expectValues (oddValues, "reloaded");
}

// A user preset never takes a factory preset's name, in full or without its number, in any case;
// names that only resemble one are fine.
TEST_F (PresetManagerTest, FactoryNamesAreRefusedForUserPresets)
{
    auto& m = makeManager();
    // The flag tells whether the name may be saved. Full factory names, the names without their
    // number, and any case or extra spaces are refused; near matches such as "04 Console Crush"
    // are not.
    const std::pair<const char*, bool> cases[] = {
        { "01. Default Preset", false }, { "03. tape grit", false }, { "  Tape Grit ", false },
        { "CONSOLE CRUSH", false },      { "Tape Grit 2", true },    { "03. Tape", true },
        { "04 Console Crush", true },    { "Subtle Warmth!", true },
    };
    for (const auto& [name, allowed] : cases)
    {
        // Captured so a refused save can be shown to leave both the list and the selection alone.
        const int entriesBefore = m.getEntries().size();
        const int currentBefore = m.getCurrentIndex();
        const auto result = m.savePreset (name);
        EXPECT_EQ (result.wasOk(), allowed) << name;
        if (allowed)
            continue;
        EXPECT_EQ (result.reason, PresetResult::Reason::factoryName) << name;
        EXPECT_TRUE (result.message.contains ("factory preset")) << result.message;
        EXPECT_EQ (m.getEntries().size(), entriesBefore) << name;
        EXPECT_EQ (m.getCurrentIndex(), currentBefore) << name;
    }
    // Four names in the table are allowed, so exactly four files exist and the refused ones wrote
    // nothing.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles), 4) << "only the allowed names were written";
}

TEST_F (PresetManagerTest, OrdinaryNamesAreWrittenInsideTheFolderUnchanged)
{
    struct Case
    {
        juce::String typed, fileName, listedName;
    };
    // Typed names that look like paths or extensions are kept as they are. "x.qrvpreset" becomes
    // x.qrvpreset.qrvpreset, and "..." becomes "....qrvpreset", both ordinary file names.
    const std::vector<Case> cases{
        { "a.b", "a.b.qrvpreset", "a.b" },
        { "x.qrvpreset", "x.qrvpreset.qrvpreset", "x.qrvpreset" },
        { "~Warm", "~Warm.qrvpreset", "~Warm" }, // a leading tilde is not a home folder here
        { "...", "....qrvpreset", "..." },
        { "Console", "Console.qrvpreset", "Console" },
        { "Bass & Glue (v2) #1", "Bass & Glue (v2) #1.qrvpreset", "Bass & Glue (v2) #1" },
        { juce::CharPointer_UTF8 ("W\xc3\xa4rme \xe6\xb8\xa9"),
          juce::CharPointer_UTF8 ("W\xc3\xa4rme \xe6\xb8\xa9.qrvpreset"),
          juce::CharPointer_UTF8 ("W\xc3\xa4rme \xe6\xb8\xa9") },
    };

    auto& m = makeManager();
    std::set<std::string> expectedFiles;
    for (const auto& c : cases)
    {
        EXPECT_TRUE (m.savePreset (c.typed).wasOk()) << c.typed;
        expectedFiles.insert (c.fileName.toStdString());
        EXPECT_EQ (filesBelow (folder).count (c.fileName.toStdString()), 1u) << c.typed;
        const int index = userEntryIndex (c.listedName);
        EXPECT_GE (index, 5) << c.typed;
        EXPECT_EQ (m.getCurrentIndex(), index) << c.typed;
    }
    EXPECT_EQ (filesBelow (folder), expectedFiles);
    // Counting the files under the top folder of the preset path shows that nothing was written
    // beside or above the preset folder.
    EXPECT_EQ (filesBelow (root.getChildFile ("Tovrinel")).size(), expectedFiles.size());
    // A relative-looking name is not resolved against the working directory either.
    EXPECT_FALSE (juce::File::getCurrentWorkingDirectory().getChildFile ("~Warm.qrvpreset").exists());
}

TEST_F (PresetManagerTest, NamesThatAreNotPlainFileNamesAreRefused)
{
    // Blank names, dot names, path separators, characters some platforms forbid, C0 and C1 control
    // characters and device names, the last also with an extension or in lower case.
    const juce::String refused[] = {
        "",
        "   ",
        "\t\r\n",
        ".",
        "..",
        " .. ",
        "a/b",
        "../Escaped",
        "/tmp/Absolute",
        "a\\b",
        "..\\Escaped",
        "a:b",
        "a*b",
        "a?b",
        "a\"b",
        "a<b",
        "a>b",
        "a|b",
        "tab\tinside",
        "line\nbreak",
        juce::String::charToString (0x01) + "x",
        "del" + juce::String::charToString (0x7f) + "x",
        "c1" + juce::String::charToString (0x85) + "x",
        "CON",
        "con",
        "Nul.txt",
        "aux",
        "PRN",
        "COM1",
        "lpt9",
    };

    auto& m = makeManager();
    // Selecting entry 2 makes an unchanged index a meaningful check, since a reset would give 0.
    m.loadPreset (2);
    // Snapshot of the whole root, to prove that no refused name wrote anywhere beneath it.
    const auto parentBefore = filesBelow (root);

    for (const auto& name : refused)
    {
        const auto result = m.savePreset (name);
        // Trimming decides the reason: "\t\r\n" trims to empty and gives blankName, while " .. "
        // trims to ".." and gives unusableName.
        EXPECT_EQ (result.reason, name.trim().isEmpty() ? Reason::blankName : Reason::unusableName)
            << name.toStdString();
        // The unusable-name message quotes the trimmed name. For " .. " it starts with "\"..\""
        // followed by unusableNameTail.
        EXPECT_EQ (result.message, name.trim().isEmpty() ? juce::String ("Type a name for the preset.")
                                                         : "\"" + name.trim() + "\"" + unusableNameTail)
            << name.toStdString();
        EXPECT_EQ (m.getEntries().size(), 5) << name.toStdString();
        EXPECT_EQ (m.getCurrentIndex(), 2) << name.toStdString();
    }
    EXPECT_EQ (filesBelow (root), parentBefore);
    EXPECT_TRUE (filesBelow (folder).empty());
    // An absolute typed path must not produce a file outside the folder either.
    EXPECT_FALSE (juce::File ("/tmp/Absolute.qrvpreset").exists());
}

TEST_F (PresetManagerTest, WithoutAnApplicationDataFolderOnlyFactoryPresetsExistAndSavingFails)
{
    // A default juce::File stands for a system with no user data folder.
    PresetManager m (apvts, factoryPresets(), juce::File());

    EXPECT_EQ (m.getPresetFolder(), juce::File());
    EXPECT_EQ (m.getEntries().size(), 5);
    const auto result = m.savePreset ("Warm");
    EXPECT_EQ (result.reason, Reason::noUserFolder);
    EXPECT_EQ (result.message, "This system reports no folder for user presets, so presets cannot be saved.");
    EXPECT_EQ (m.getEntries().size(), 5);
    EXPECT_EQ (m.getCurrentIndex(), 0);

    // Factory presets still load without a folder. Entry 3 sets oversampling to 3.
    m.loadPreset (3);
    EXPECT_EQ (m.getCurrentIndex(), 3);
    EXPECT_EQ (value ("oversampling"), 3.0f);
}

TEST_F (PresetManagerTest, UncreatableFolderListsFactoryPresetsAndSaveReportsTheFailedWrite)
{
    // A plain file where the first folder level should be, so the preset folder cannot be created
    // beneath it.
    const auto blocker = root.getChildFile ("Tovrinel");
    ASSERT_TRUE (blocker.replaceWithText ("a file where the folder should be"));

    auto& m = makeManager();
    EXPECT_FALSE (folder.exists());
    EXPECT_EQ (entryNames(), factoryNames);

    m.loadPreset (1);
    // The save is attempted and fails at the write, so the reason is writeFailed rather than
    // noUserFolder.
    const auto result = m.savePreset ("Warm"); // attempted: the write itself fails
    EXPECT_EQ (result.reason, Reason::writeFailed);
    EXPECT_EQ (result.message, "The preset could not be written to the folder " + folder.getFullPathName() + ".");
    EXPECT_EQ (m.getEntries().size(), 5);
    EXPECT_EQ (m.getCurrentIndex(), 1);
}

TEST_F (PresetManagerTest, FailedWriteIsReportedAndChangesNeitherTheListNorTheSelection)
{
    // Both fail for root as well: no file can be made inside a plain file, and no file can be
    // moved over a folder.
    struct Case
    {
        const char* what;
        std::function<bool()> breakIt;
    };
    // Each case breaks the target after the manager has listed the folder, so the failure happens
    // during the save itself.
    const Case cases[] = {
        { "folder replaced by a plain file",
          [this] { return folder.deleteRecursively() && folder.replaceWithText ("not a folder"); } },
        { "name taken by a folder",
          [this] { return folder.getChildFile ("Warm.qrvpreset").getChildFile ("inside").createDirectory(); } },
    };

    // The folder may be a directory or a plain file from the previous case, so both removals are
    // tried and their results ignored.
    for (const auto& c : cases)
    {
        (void) folder.deleteRecursively();
        (void) folder.deleteFile();
        // Kept.qrvpreset gives the manager a user entry at index 5 to select before the failing
        // save.
        writeBytes (folder.getChildFile ("Kept.qrvpreset"), "<PARAMETERS/>");
        auto& m = makeManager();
        m.loadPreset (5);
        const auto namesBefore = entryNames();
        // Broken only after the manager is built, so the listing still holds Kept.
        ASSERT_TRUE (c.breakIt()) << c.what;
        // Taken after breaking, so the comparison below shows that the failed save added or
        // removed nothing.
        const auto filesBefore = filesBelow (root);

        const auto result = m.savePreset ("Warm");

        EXPECT_FALSE (result.wasOk()) << c.what;
        EXPECT_EQ (result.reason, Reason::writeFailed) << c.what;
        EXPECT_EQ (result.message, "The preset could not be written to the folder " + folder.getFullPathName() + ".")
            << c.what;
        EXPECT_EQ (entryNames(), namesBefore) << c.what;
        EXPECT_EQ (m.getCurrentIndex(), 5) << c.what;
        EXPECT_EQ (filesBelow (root), filesBefore) << c.what << ": nothing left behind";
    }
}

TEST_F (PresetManagerTest, ReadOnlyPresetFileIsReportedAndKept)
{
    // Root ignores the read-only bit, so the save would succeed and the expectations would not
    // hold.
    if (geteuid() == 0)
        GTEST_SKIP() << "root may write to read-only files";

    auto& m = makeManager();
    set ("drive", 4.0f);
    ASSERT_TRUE (m.savePreset ("Warm").wasOk());
    const auto file = folder.getChildFile ("Warm.qrvpreset");
    const auto bytes = readBytes (file);
    ASSERT_TRUE (file.setReadOnly (true));
    // Selecting entry 2 lets the test show that a refused overwrite keeps the selection where it
    // was.
    m.loadPreset (2);

    set ("drive", 9.0f);
    const auto result = m.savePreset ("Warm");

    EXPECT_EQ (result.reason, Reason::readOnlyFile);
    EXPECT_EQ (result.message, "The preset file " + file.getFullPathName() + " is read-only.");
    // The refused save leaves the file's bytes untouched.
    EXPECT_EQ (readBytes (file), bytes);
    EXPECT_EQ (m.getCurrentIndex(), 2);
    (void) file.setReadOnly (false);
}

// Loading a preset, factory or user, is one undo step that takes the values and the current
// entry back together; a redo loads it again.
TEST_F (PresetManagerTest, LoadingAPresetIsOneUndoStepWithTheCurrentEntry)
{
    auto& m = makeManager();
    set ("drive", 5.5f);
    ASSERT_TRUE (m.savePreset ("Warm").wasOk());
    const int warm = userEntryIndex ("Warm");

    // One factory and one user preset, to show both kinds load the same way.
    for (const int index : { 2, warm })
    {
        SCOPED_TRACE (index);
        // Starting from entry 0 means the undo must bring the index back to 0.
        m.loadPreset (0);
        // A new transaction keeps the drive change and the preset load as separate undo steps.
        undoManager.beginNewTransaction();
        set ("drive", 7.0f);
        (void) apvts.copyState(); // flushes the change into the tree, which records it
        const auto before = current();

        m.loadPreset (index);
        const auto loaded = current();
        EXPECT_EQ (m.getCurrentIndex(), index);
        // The load must change something, or the undo and redo checks below would prove nothing.
        EXPECT_NE (loaded, before);

        // One undo takes back both the values and the current entry; a second undo would be needed
        // if the load were split.
        ASSERT_TRUE (undoManager.undo());
        EXPECT_EQ (current(), before);
        EXPECT_EQ (m.getCurrentIndex(), 0) << "the entry comes back with the values";
        ASSERT_TRUE (undoManager.redo());
        EXPECT_EQ (current(), loaded);
        EXPECT_EQ (m.getCurrentIndex(), index);
    }
}

// A preset holds the A/B slot in use: the stored slot's element (the project's) is never written
// into a preset file, and a file holding one (written by hand) leaves the tree's as it is.
TEST_F (PresetManagerTest, PresetsLeaveTheStoredSlotToTheProject)
{
    auto& m = makeManager();
    // A SLOT element as the project would keep it, appended straight into the tree's state.
    const auto element = juce::ValueTree::fromXml (R"(<SLOT><VALUE param="drive" value="7"/></SLOT>)");
    ASSERT_TRUE (element.isValid());
    // Appended without an undo manager, so setting up the tree adds no undo step.
    apvts.state.appendChild (element, nullptr);

    ASSERT_TRUE (m.savePreset ("One Set").wasOk());
    const auto xml = juce::XmlDocument::parse (folder.getChildFile ("One Set.qrvpreset"));
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getNumChildElements(), 11);
    // The tree's SLOT is left out of the saved file, which holds only the eleven PARAM elements.
    EXPECT_EQ (xml->getChildByName ("SLOT"), nullptr);
    EXPECT_EQ (apvts.state.getChildWithName ("SLOT"), element);

    // A hand-written file with two SLOT elements and a tone value. Loading it must apply the tone
    // and ignore both SLOTs.
    writeBytes (folder.getChildFile ("Hand Made.qrvpreset"),
                R"(<PARAMETERS><PARAM id="tone" value="3"/>)"
                R"(<SLOT name="a"><VALUE param="drive" value="9"/></SLOT><SLOT/></PARAMETERS>)");
    // The file was written after construction, so the list has to be refreshed before it can be
    // found.
    m.refreshPresetList();
    for (const bool treeHasElement : { true, false })
    {
        SCOPED_TRACE (treeHasElement ? "with an element" : "without one");
        if (! treeHasElement)
            apvts.state.removeChild (apvts.state.getChildWithName ("SLOT"), nullptr);
        // Tone is moved away from 3 so that the load visibly sets it.
        set ("tone", -5.0f);

        m.loadPreset (userEntryIndex ("Hand Made"));
        EXPECT_NEAR (value ("tone"), 3.0f, tolerance (3.0f));
        int elements = 0;
        // Counts SLOT children: exactly the tree's own element with an element, and none without.
        for (const auto& child : apvts.state)
            if (child.hasType ("SLOT"))
            {
                ++elements;
                EXPECT_TRUE (child.isEquivalentTo (element));
            }
        EXPECT_EQ (elements, treeHasElement ? 1 : 0);
    }
}

TEST_F (PresetManagerTest, GoldenFileLoadsAndSavingReproducesItsTextExactly)
{
    // QRV_TEST_FIXTURES_DIR is set by the build, so the reference file is read from its source
    // location.
    const auto golden = juce::File (QRV_TEST_FIXTURES_DIR).getChildFile ("presets/Golden.qrvpreset");
    const auto goldenBytes = readBytes (golden);
    ASSERT_FALSE (goldenBytes.empty());
    // A checkout that converted the file's line ends to LF would break the byte comparison below,
    // so this stops the test early with a clear message.
    ASSERT_NE (goldenBytes.find ("\r\n"), std::string::npos) << "fixture lost its CR LF line ends";
    ASSERT_TRUE (folder.createDirectory());
    ASSERT_TRUE (golden.copyFileTo (folder.getChildFile ("Golden.qrvpreset")));

    auto& m = makeManager();
    const int index = userEntryIndex ("Golden");
    // The only user file follows the five factory entries.
    ASSERT_EQ (index, 5);

    m.loadPreset (index);
    EXPECT_EQ (m.getCurrentIndex(), index);
    expectValues (goldenValues, "golden");
    // Loading a file keeps the state's root type as PARAMETERS.
    EXPECT_EQ (apvts.state.getType().toString(), "PARAMETERS");

    // Move every value away and back so the tree holds freshly written numbers, not the file's text.
    setAll (oddValues);
    (void) apvts.copyState();
    // Setting the golden values again replaces the tree's stored numbers, so the save below
    // formats them itself rather than copying the file's text.
    setAll (goldenValues);

    ASSERT_TRUE (m.savePreset ("Golden Copy").wasOk());
    // Byte for byte equal: declaration, CR LF line ends, element order and number formatting must
    // all match.
    EXPECT_EQ (readBytes (folder.getChildFile ("Golden Copy.qrvpreset")), goldenBytes);
}

TEST_F (PresetManagerTest, FileWithoutToneLeavesToneAndSetsTheRest)
{
    writeBytes (folder.getChildFile ("No Tone.qrvpreset"),
                "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<PARAMETERS>\r\n"
                "  <PARAM id=\"drive\" value=\"3.5\"/>\r\n  <PARAM id=\"mix\" value=\"0.25\"/>\r\n"
                "  <PARAM id=\"low_freq\" value=\"100.0\"/>\r\n  <PARAM id=\"high_freq\" value=\"320.0\"/>\r\n"
                "  <PARAM id=\"mode\" value=\"1.0\"/>\r\n  <PARAM id=\"output\" value=\"-3.5\"/>\r\n"
                "  <PARAM id=\"presence\" value=\"-2.25\"/>\r\n  <PARAM id=\"oversampling\" value=\"3.0\"/>\r\n"
                "  <PARAM id=\"auto_gain\" value=\"0.0\"/>\r\n  <PARAM id=\"bypass\" value=\"1.0\"/>\r\n"
                "</PARAMETERS>\r\n");
    auto& m = makeManager();
    // 7.25 stays after the load because the file has no tone element.
    set ("tone", 7.25f);

    m.loadPreset (userEntryIndex ("No Tone"));

    auto expected = goldenValues;
    expected["tone"] = 7.25f;
    expectValues (expected, "no tone");
}

TEST_F (PresetManagerTest, BrokenFilesApplyNothingButBecomeCurrent)
{
    // Holds NUL and high bytes. sizeof minus one keeps the embedded NULs and drops the string's
    // terminator.
    static const char binary[] = "\x00\xff\xfe<\x01PARAM\x00\x80\x9f";
    const std::vector<std::pair<std::string, std::string>> broken{
        { "Empty", "" },
        { "Text", "just some notes, not XML" },
        { "Truncated", "<?xml version=\"1.0\"?>\r\n<PARAMETERS>\r\n  <PARAM id=\"drive\" value=\"9" },
        { "Unclosed", "<PARAMETERS><PARAM id=\"drive\" value=\"9.0\"/>" },
        { "Binary", std::string (binary, sizeof (binary) - 1) },
        { "Other Root", "<STATE><PARAM id=\"drive\" value=\"9.0\"/><PARAM id=\"bypass\" value=\"1.0\"/></STATE>" },
        { "Lower Case Root", "<parameters><PARAM id=\"drive\" value=\"9.0\"/></parameters>" },
        { "Namespaced Root", "<x:PARAMETERS xmlns:x=\"urn:x\"><PARAM id=\"drive\" value=\"9.0\"/></x:PARAMETERS>" },
        { "Vanished", "<PARAMETERS><PARAM id=\"drive\" value=\"9.0\"/></PARAMETERS>" },
    };
    // All files exist when the manager is built, so each one is listed.
    for (const auto& [name, bytes] : broken)
        writeBytes (folder.getChildFile (name + ".qrvpreset"), bytes);

    auto& m = makeManager();
    // Five factory entries plus one per broken file.
    ASSERT_EQ (m.getEntries().size(), 5 + (int) broken.size());
    // Deleted after listing, so its entry points to a missing file.
    ASSERT_TRUE (folder.getChildFile ("Vanished.qrvpreset").deleteFile());

    for (const auto& [name, bytes] : broken)
    {
        setAll (oddValues);
        // A new transaction and a tone change give a known state, flushed into the tree, before
        // each load.
        undoManager.beginNewTransaction();
        set ("tone", 1.0f);
        (void) apvts.copyState();
        const auto before = current();

        const int index = userEntryIndex (name);
        ASSERT_GE (index, 5) << name;
        m.loadPreset (index);

        // A file that applies nothing still becomes the current entry.
        EXPECT_EQ (m.getCurrentIndex(), index) << name;
        // The snapshot taken before the load must match exactly, so no parameter was touched.
        EXPECT_EQ (current(), before) << name;
        EXPECT_EQ (apvts.state.getType().toString(), "PARAMETERS") << name;
        EXPECT_TRUE (undoManager.canUndo()) << name;
    }
}

TEST_F (PresetManagerTest, UnreadableValuesLeaveTheirParametersAlone)
{
    writeBytes (folder.getChildFile ("Damaged.qrvpreset"),
                "<PARAMETERS><PARAM id=\"drive\" value=\"nan\"/><PARAM id=\"tone\" value=\"3.0\"/>"
                "<OTHER id=\"mix\" value=\"NaN\"/><PARAM id=\"presence\" value=\"-nan\"/></PARAMETERS>");
    auto& m = makeManager();
    setAll (oddValues);

    m.loadPreset (userEntryIndex ("Damaged"));

    // Only tone is readable, so every other value stays at oddValues.
    auto expected = oddValues;
    expected["tone"] = 3.0f;
    expectValues (expected, "damaged");
    // NaN text must not reach the tree, so every parameter stays finite.
    for (auto* id : allIds)
        EXPECT_TRUE (std::isfinite (value (id))) << id;
}

TEST_F (PresetManagerTest, OutOfRangeIndicesAreIgnored)
{
    auto& m = makeManager();
    m.loadPreset (2);
    setAll (oddValues);

    // With no user files, 5 is already past the end, and the extremes check that no index
    // arithmetic overflows.
    for (const int index : { -1, 5, 6, std::numeric_limits<int>::min(), std::numeric_limits<int>::max() })
    {
        m.loadPreset (index);
        EXPECT_EQ (m.getCurrentIndex(), 2) << index;
        expectValues (oddValues, "index " + std::to_string (index));
    }
}

TEST_F (PresetManagerTest, DeletingAUserPresetRemovesItsFileAndAppliesTheEntryTakingItsPlace)
{
    // Three user presets told apart by drive; each row deletes one of them from a fresh folder.
    const std::map<juce::String, float> drives{ { "A", 3.0f }, { "B", 4.0f }, { "C", 6.0f } };
    // Deletes each of the three user entries in turn, from a folder rebuilt for each pass.
    for (const int deleted : { 5, 6, 7 })
    {
        (void) folder.deleteRecursively();
        // Each file sets only drive, so the drive value tells which preset was applied.
        for (const auto& [name, drive] : drives)
            writeBytes (folder.getChildFile (name + ".qrvpreset"), "<PARAMETERS><PARAM id=\"drive\" value=\""
                                                                       + juce::String (drive).toStdString()
                                                                       + "\"/></PARAMETERS>");
        auto& m = makeManager();
        ASSERT_EQ (m.getEntries().size(), 8);
        // User entries follow the platform's folder order, so names are read from the list, not
        // assumed.
        const auto deletedName = m.getEntries()[deleted].name;
        const auto deletedFile = m.getEntries()[deleted].file;
        // The one after it, or for the last entry the one before it.
        const auto nextName = m.getEntries()[deleted == 7 ? 6 : deleted + 1].name;
        // Loading the entry and then moving drive to 9 means drive can only match a preset if the
        // deletion applied the entry taking its place.
        m.loadPreset (deleted);
        set ("drive", 9.0f);

        const auto result = m.deletePreset (deleted);

        EXPECT_TRUE (result.wasOk()) << deleted;
        EXPECT_EQ (result.message, "") << deleted;
        EXPECT_FALSE (deletedFile.exists()) << deleted;
        EXPECT_EQ (filesBelow (folder).size(), 2u) << deleted;
        EXPECT_EQ (m.getEntries().size(), 7) << deleted;
        EXPECT_EQ (userEntryIndex (deletedName), -1) << deleted;
        // Index 5 or 6 stays where it was and now holds the next entry, while deleting 7, the last
        // one, selects 6.
        EXPECT_EQ (m.getCurrentIndex(), juce::jmin (deleted, 6)) << deleted;
        EXPECT_EQ (m.getEntries()[m.getCurrentIndex()].name, nextName) << deleted;
        EXPECT_FLOAT_EQ (value ("drive"), drives.at (nextName)) << deleted;
    }

    // The last user preset gone: the last factory preset takes its place.
    auto& m = makeManager();
    while (m.getEntries().size() > 5)
        ASSERT_TRUE (m.deletePreset (5).wasOk());
    // With no user entry left, the last factory entry, index 4, is selected and applied; its drive
    // is 1.8.
    EXPECT_EQ (m.getCurrentIndex(), 4);
    EXPECT_FLOAT_EQ (value ("drive"), 1.8f);
    EXPECT_TRUE (filesBelow (folder).empty());
}

TEST_F (PresetManagerTest, DeletingAFileThatIsAlreadyGoneDropsItsEntry)
{
    writeBytes (folder.getChildFile ("Gone.qrvpreset"), "<PARAMETERS/>");
    auto& m = makeManager();
    ASSERT_TRUE (folder.getChildFile ("Gone.qrvpreset").deleteFile());

    // A file already gone counts as deleted, and its entry is removed.
    EXPECT_TRUE (m.deletePreset (5).wasOk());
    EXPECT_EQ (entryNames(), factoryNames);
    EXPECT_EQ (m.getCurrentIndex(), 4);
}

TEST_F (PresetManagerTest, DeletingAFactoryEntryOrAMissingIndexIsRefusedAndChangesNothing)
{
    writeBytes (folder.getChildFile ("Keep.qrvpreset"), "<PARAMETERS><PARAM id=\"drive\" value=\"3.0\"/></PARAMETERS>");
    auto& m = makeManager();
    m.loadPreset (5);
    set ("drive", 9.0f);

    // 0 and 4 are factory entries. -1, 6 and 100 are outside the list of six, and the extremes
    // test overflow.
    for (const int index : { 0, 4, -1, 6, 100, std::numeric_limits<int>::min(), std::numeric_limits<int>::max() })
    {
        const auto result = m.deletePreset (index);
        EXPECT_EQ (result.reason, Reason::notAUserPreset) << index;
        EXPECT_EQ (result.message, "Only user presets can be deleted.") << index;
        EXPECT_EQ (m.getEntries().size(), 6) << index;
        EXPECT_EQ (m.getCurrentIndex(), 5) << index;
        // A refused delete applies nothing, so the changed drive stays.
        EXPECT_FLOAT_EQ (value ("drive"), 9.0f) << index;
    }
    EXPECT_EQ (filesBelow (folder), std::set<std::string>{ "Keep.qrvpreset" });
}

TEST_F (PresetManagerTest, PresetThatCannotBeDeletedIsReportedAndKeepsItsPlace)
{
    // Its name taken by a folder after listing: a full one cannot be removed, even by root, and
    // an empty one is not the user's preset to remove.
    for (const bool withContent : { true, false })
    {
        (void) folder.deleteRecursively();
        const auto file = folder.getChildFile ("Stuck.qrvpreset");
        writeBytes (file, "<PARAMETERS/>");
        auto& m = makeManager();
        m.loadPreset (5);
        set ("drive", 9.0f);
        // Replaced by a directory after listing. With content it can't be removed, and an empty
        // one is refused as well.
        ASSERT_TRUE (file.deleteFile() && file.createDirectory());
        if (withContent)
        {
            ASSERT_TRUE (file.getChildFile ("inside").replaceWithText ("x"));
        }

        const auto result = m.deletePreset (5);

        EXPECT_EQ (result.reason, Reason::deleteFailed) << withContent;
        EXPECT_EQ (result.message, "The preset file " + file.getFullPathName() + " could not be deleted.")
            << withContent;
        // The directory is left in place, and the entry, selection and drive are untouched.
        EXPECT_TRUE (file.isDirectory()) << withContent;
        EXPECT_EQ (m.getEntries().size(), 6) << withContent;
        EXPECT_EQ (m.getCurrentIndex(), 5) << withContent;
        EXPECT_FLOAT_EQ (value ("drive"), 9.0f) << withContent;
    }
}
