// A/B: selecting and copying slots (one undo step each), the stored slot in the host state, states
// without one (1.0.0), damaged slot elements, and presets, which hold the slot in use only.
#include "plugin/FactoryPresets.h"
#include "plugin/ParameterText.h"
#include "plugin/ParameterTreeOwner.h"
#include "plugin/PluginProcessor.h"
#include "plugin/SettingsSlots.h"
#include "state/StoredParameters.h"
#include "support/ParameterChange.h"
#include "support/ProcessorState.h"
#include "support/SavedStates.h"
#include "support/SlotStates.h"
#include "support/StateBlob.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

using qrvtest::restoreState;
using qrvtest::saveState;
using qrvtest::stateBlob;

namespace
{
using Slot = SettingsSlot;

/** Every sound parameter at `position` (0..1) of its range, choices and switches at the nearest
    whole number; bypass at its default. */
ParameterValues valuesAt (float position)
{
    // Starting from the defaults leaves every parameter that SettingsSlots::holds rejects at its
    // default value; bypass is one of them.
    auto values = defaultParameterValues();
    for (size_t i = 0; i < values.size(); ++i)
    {
        const auto& info = parameterTable[i];
        if (! SettingsSlots::holds (info))
            continue;
        // This maps position linearly onto the range. For a range of 0..10, position 0.25 gives
        // 2.5 and 0.75 gives 7.5.
        values[i] = info.lowest() + position * (info.highest() - info.lowest());
        // Choices and switches are rounded. A choice over 0..2 gives 0.5 at 0.25, which std::round
        // makes 1, and 1.5 at 0.75, which becomes 2. A switch over 0..1 gives 0 and 1.
        if (info.kind != ParameterInfo::Kind::continuous)
            values[i] = std::round (values[i]);
    }
    return values;
}

// The two sets sit at a quarter and at three quarters of each range, so a comparison can tell A's
// values from B's.
const ParameterValues setA = valuesAt (0.25f);
const ParameterValues setB = valuesAt (0.75f);

const char* idAt (size_t i)
{
    // The ids are built once, on the first call, and kept in a static array, so the raw UTF-8
    // pointers returned below stay valid for the whole run.
    static const auto ids = []
    {
        std::array<juce::String, numParams> all;
        for (size_t k = 0; k < all.size(); ++k)
            all[k] = ParameterText::idOf (parameterTable[k]);
        return all;
    }();
    return ids[i].toRawUTF8();
}

// A Param value is used directly as an index into parameterTable and into ParameterValues.
size_t indexOf (Param p) { return (size_t) p; }

/** Sets every sound parameter as one edit (its own undo step), as the editor's controls do. */
void setSound (QRVHmx07AudioProcessor& processor, const ParameterValues& values)
{
    // The new transaction groups every setParameter call below into a single undo step.
    processor.undoManager.beginNewTransaction();
    for (size_t i = 0; i < values.size(); ++i)
        if (SettingsSlots::holds (parameterTable[i]))
            qrvtest::setParameter (processor, idAt (i), values[i]);
    (void) processor.apvts.copyState();
}

ParameterValues inUse (QRVHmx07AudioProcessor& processor)
{
    ParameterValues values{};
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = processor.apvts.getRawParameterValue (idAt (i))->load();
    return values;
}

/** The values of the slot not in use. */
ParameterValues stored (QRVHmx07AudioProcessor& processor)
{
    // A local copy of the active slot lets a temporary SettingsSlots read the stored values while
    // leaving the processor's own slot state alone.
    std::atomic<SettingsSlot> active{ processor.getActiveSlot() };
    return SettingsSlots (processor.apvts, processor.undoManager, active).valuesOf (otherSlot (active.load()));
}

/** The sound parameters of `actual` are `expected` (through the normalised form: well below every step). */
void expectSound (const ParameterValues& expected, const ParameterValues& actual, const std::string& what)
{
    for (size_t i = 0; i < expected.size(); ++i)
    {
        if (SettingsSlots::holds (parameterTable[i]))
        {
            // The tolerance is relative, with a floor of 1. A value of 7 allows a difference of
            // 1e-4, and a value of 500 allows 0.05.
            EXPECT_NEAR (actual[i], expected[i], 1.0e-4f * std::max (1.0f, std::abs (expected[i])))
                << what << ": " << idAt (i);
        }
    }
}

/** A in use with setA, B stored with setB, no undo history; from whatever the slots held. */
void arrangeBothSlots (QRVHmx07AudioProcessor& processor)
{
    // B is selected and set first, so that selecting A afterwards stores setB in B. Reversing the
    // order would leave setA in B.
    processor.selectSlot (Slot::b);
    setSound (processor, setB);
    processor.selectSlot (Slot::a);
    setSound (processor, setA);
    // Clearing the history means that later canUndo checks see only what the code under test adds.
    processor.undoManager.clearUndoHistory();
}

// The JUCE initialiser is declared before the processor, so it is constructed before it and
// destroyed after it.
struct SettingsSlotsTest : ::testing::Test
{
    juce::ScopedJuceInitialiser_GUI juceInit;
    QRVHmx07AudioProcessor processor;
};
} // namespace

TEST_F (SettingsSlotsTest, ANewProjectUsesAAndBStartsEqualToA)
{
    EXPECT_EQ (processor.getActiveSlot(), Slot::a);
    setSound (processor, setA);
    // Before any selection, B follows what A holds, so editing A shows up as B's stored values
    // too.
    expectSound (setA, stored (processor), "B before the first selection");

    processor.selectSlot (Slot::b);
    EXPECT_EQ (processor.getActiveSlot(), Slot::b);
    // The first selection of B puts A's values into use unchanged and stores them as A.
    expectSound (setA, inUse (processor), "B");
    expectSound (setA, stored (processor), "A");
}

TEST_F (SettingsSlotsTest, SelectingMovesEverySoundParameterAndStoresTheSlotLeft)
{
    arrangeBothSlots (processor);
    expectSound (setA, inUse (processor), "A in use");
    expectSound (setB, stored (processor), "B stored");

    // Bypass belongs to neither slot: it stays as it is whichever slot is selected.
    qrvtest::setParameter (processor, ParamIDs::bypass, 1.0f);
    // This selects B and then A again. After each selection it checks that the two sets have
    // swapped places and that bypass has stayed at 1.
    for (const auto& [slot, expectedInUse, expectedStored] :
         { std::tuple{ Slot::b, setB, setA }, std::tuple{ Slot::a, setA, setB } })
    {
        processor.selectSlot (slot);
        EXPECT_EQ (processor.getActiveSlot(), slot);
        expectSound (expectedInUse, inUse (processor), "in use");
        expectSound (expectedStored, stored (processor), "stored");
        EXPECT_EQ (inUse (processor)[indexOf (Param::bypass)], 1.0f);
    }
}

TEST_F (SettingsSlotsTest, SelectingTheSlotInUseDoesNothing)
{
    arrangeBothSlots (processor);
    // Comparing the whole saved state shows that the selection changed neither the parameters nor
    // the stored slot.
    const auto before = saveState (processor);

    processor.selectSlot (Slot::a);

    EXPECT_EQ (processor.getActiveSlot(), Slot::a);
    EXPECT_FALSE (processor.undoManager.canUndo());
    EXPECT_EQ (saveState (processor), before);
}

TEST_F (SettingsSlotsTest, OneUndoBringsBackEveryParameterAndTheSlotInUse)
{
    arrangeBothSlots (processor);

    // One selection moves every sound parameter and the active slot, and all of it must come back
    // with a single undo.
    processor.selectSlot (Slot::b);
    ASSERT_TRUE (processor.undoManager.canUndo());

    ASSERT_TRUE (processor.undoManager.undo());
    EXPECT_EQ (processor.getActiveSlot(), Slot::a);
    expectSound (setA, inUse (processor), "undone: in use");
    expectSound (setB, stored (processor), "undone: stored");
    EXPECT_FALSE (processor.undoManager.canUndo()) << "the selection took more than one step";
    (void) processor.apvts.copyState(); // the tree's timer writing the parameters records nothing new
    EXPECT_FALSE (processor.undoManager.canUndo());

    // Redo must repeat the same swap: B in use with setB, and A stored with setA.
    ASSERT_TRUE (processor.undoManager.redo());
    EXPECT_EQ (processor.getActiveSlot(), Slot::b);
    expectSound (setB, inUse (processor), "redone: in use");
    expectSound (setA, stored (processor), "redone: stored");
}

TEST_F (SettingsSlotsTest, CopyingChangesOnlyTheTargetSlotAsOneUndoStep)
{
    struct Case
    {
        const char* name;
        Slot active, from, to;
        // inUseAfter and storedAfter are what the slot in use and the other slot hold after
        // copySlot (from, to).
        ParameterValues inUseAfter, storedAfter;
    };
    // arrangeBothSlots, then `active` selected: A holds setA, B holds setB.
    const Case cases[] = {
        { "A in use, A to B: only the stored slot changes", Slot::a, Slot::a, Slot::b, setA, setA },
        { "A in use, B to A: the parameters move", Slot::a, Slot::b, Slot::a, setB, setB },
        { "B in use, A to B: the parameters move", Slot::b, Slot::a, Slot::b, setA, setA },
        { "B in use, B to A: only the stored slot changes", Slot::b, Slot::b, Slot::a, setB, setB },
        { "A to A: nothing", Slot::a, Slot::a, Slot::a, setA, setB },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each case gets a fresh processor, so no case sees another case's slots or undo history.
        QRVHmx07AudioProcessor p;
        arrangeBothSlots (p);
        p.selectSlot (c.active);
        // Selecting `active` can itself leave an undo step. Clearing it lets the canUndo check
        // below count only the copy.
        p.undoManager.clearUndoHistory();
        const auto inUseBefore = inUse (p);
        const auto storedBefore = stored (p);

        p.copySlot (c.from, c.to);
        EXPECT_EQ (p.getActiveSlot(), c.active);
        expectSound (c.inUseAfter, inUse (p), "in use");
        expectSound (c.storedAfter, stored (p), "stored");

        // Copying a slot onto itself must add no step. Any other copy adds exactly one, and the
        // single undo below confirms that.
        EXPECT_EQ (p.undoManager.canUndo(), c.from != c.to);
        if (p.undoManager.canUndo())
        {
            ASSERT_TRUE (p.undoManager.undo());
            EXPECT_FALSE (p.undoManager.canUndo());
            expectSound (inUseBefore, inUse (p), "undone: in use");
            expectSound (storedBefore, stored (p), "undone: stored");
        }
    }
}

TEST_F (SettingsSlotsTest, TheHostStateKeepsBothSlotsAndTheSlotInUse)
{
    arrangeBothSlots (processor);
    processor.selectSlot (Slot::b);
    qrvtest::setParameter (processor, ParamIDs::bypass, 1.0f);
    const auto blob = saveState (processor);

    // The PARAMs are the slot in use, as before; the element holds A and no id a tree would bind.
    const auto document = qrvtest::stateDocumentOf (blob);
    ASSERT_NE (document, nullptr);
    // The children are numParams PARAM elements, which hold the slot in use, plus the one SLOT
    // element.
    EXPECT_EQ (document->getNumChildElements(), numParams + 1);
    const auto* slot = document->getChildByName ("SLOT");
    ASSERT_NE (slot, nullptr);
    // B is in use, so the element holds the other slot, named "a".
    EXPECT_EQ (slot->getStringAttribute ("name"), "a");
    // There is one VALUE per parameter except one, and the loop below checks that bypass is not
    // among them.
    EXPECT_EQ (slot->getNumChildElements(), numParams - 1);
    for (const auto* value : slot->getChildIterator())
    {
        EXPECT_EQ (value->getTagName(), "VALUE");
        EXPECT_FALSE (value->hasAttribute ("id"));
        EXPECT_NE (value->getStringAttribute ("param"), ParamIDs::bypass);
    }

    QRVHmx07AudioProcessor restored;
    // Restoring into a fresh processor must bring back the slot in use, both sets and bypass, and
    // must leave no undo step.
    restoreState (restored, blob);
    EXPECT_EQ (restored.getActiveSlot(), Slot::b);
    expectSound (setB, inUse (restored), "in use");
    expectSound (setA, stored (restored), "stored");
    EXPECT_EQ (inUse (restored)[indexOf (Param::bypass)], 1.0f);
    EXPECT_FALSE (restored.undoManager.canUndo());
    // Saving the restored processor must reproduce the blob byte for byte.
    EXPECT_EQ (saveState (restored), blob);
}

// A state saved by 1.0.0 has no slot element: A is in use and B equals it, whatever the slots
// held before, and saving again writes the 1.0.0 state as it was.
TEST_F (SettingsSlotsTest, StatesSavedBy100RestoreWithAInUseAndBEqualToA)
{
    // Each state from statesSavedBy100 carries its blob and the parameter values written in it,
    // and none of them has a SLOT element.
    for (const auto& state : qrvtest::statesSavedBy100())
    {
        SCOPED_TRACE (state.file);
        QRVHmx07AudioProcessor p;
        // The slots are filled and B is selected first, so the restore has to replace both the
        // active slot and what B held.
        arrangeBothSlots (p);
        p.selectSlot (Slot::b);

        const auto blob = state.blob();
        restoreState (p, blob);
        EXPECT_EQ (p.getActiveSlot(), Slot::a);
        for (const auto& saved : state.parameters)
            EXPECT_NEAR (p.apvts.getRawParameterValue (saved.id)->load(), saved.value, 1.0e-4f) << saved.id;
        // B, the stored slot, must equal the values in use.
        expectSound (inUse (p), stored (p), "B");
        EXPECT_EQ (saveState (p), blob);

        // Selecting B afterwards keeps the saved values in use, because B was made equal to A.
        p.selectSlot (Slot::b);
        for (const auto& saved : state.parameters)
            EXPECT_NEAR (p.apvts.getRawParameterValue (saved.id)->load(), saved.value, 1.0e-4f) << saved.id << " in B";
    }
}

// 1.0.0 reads a state through the same readStoredParameters and hands the tree to replaceState:
// the slot element is kept but binds no parameter, so the parameters are exactly the PARAMs.
TEST_F (SettingsSlotsTest, AReaderWithoutSlotsTakesThePARAMsAndIgnoresTheElement)
{
    arrangeBothSlots (processor);
    processor.selectSlot (Slot::b);
    const auto blob = saveState (processor);
    const auto document = qrvtest::stateDocumentOf (blob);
    ASSERT_NE (document, nullptr);

    ParameterTreeOwner older;
    // The reader reports nothing stray, unusable or added in this state, but it keeps the SLOT
    // element in the tree it returns.
    const auto read = readStoredParameters (document->toString(), older.apvts);
    ASSERT_NE (read.tree, nullptr);
    EXPECT_TRUE (read.strayElements.isEmpty());
    EXPECT_TRUE (read.unusableValues.isEmpty());
    EXPECT_TRUE (read.added.isEmpty());
    EXPECT_NE (read.tree->getChildByName ("SLOT"), nullptr);

    // The tree goes straight into replaceState, with no slot handling. The parameters must then
    // equal the PARAM values, which are setB because B was in use when the state was saved.
    older.apvts.replaceState (juce::ValueTree::fromXml (*read.tree));
    for (const auto* param : document->getChildWithTagNameIterator ("PARAM"))
    {
        const auto id = param->getStringAttribute ("id");
        const auto value = (float) param->getDoubleAttribute ("value");
        EXPECT_NEAR (older.apvts.getRawParameterValue (id)->load(), value, 1.0e-4f * std::max (1.0f, std::abs (value)))
            << id;
        // The values are also compared with the processor that saved the state.
        EXPECT_NEAR (older.apvts.getRawParameterValue (id)->load(), processor.apvts.getRawParameterValue (id)->load(),
                     1.0e-4f * std::max (1.0f, std::abs (value)))
            << id;
    }
}

TEST_F (SettingsSlotsTest, DamagedSlotElementsRestoreDefinedValuesAndLeaveTheParameters)
{
    using Values = std::map<juce::String, float>;
    struct Case
    {
        const char* name;
        const char* element;
        Slot active;
        Values storedValues; // the rest equal the slot in use
    };
    // Expected outcomes: a value out of range is clamped to its range, so drive 50 becomes 10, mix
    // -1 becomes 0 and high_freq 1e30 becomes 500. Discrete values are also rounded, so
    // oversampling 2.6 becomes 3 and auto_gain 0.4 becomes 0. Text that is not a number keeps the
    // value in use, except " 50 ". A name other than "a" or "b", or no name, leaves A in use, but
    // the element's values are still read.
    const Case cases[] = {
        { "values missing",
          R"(<SLOT name="b"><VALUE param="drive" value="7"/></SLOT>)",
          Slot::a,
          { { "drive", 7.0f } } },
        { "no values", R"(<SLOT name="b"/>)", Slot::a, {} },
        { "not numbers",
          R"(<SLOT name="b"><VALUE param="drive" value="loud"/><VALUE param="mix" value=""/>)"
          R"(<VALUE param="tone" value="nan"/><VALUE param="presence" value="inf"/><VALUE param="output"/>)"
          R"(<VALUE param="mode" value="1 2"/><VALUE param="low_freq" value=" 50 "/></SLOT>)",
          Slot::a,
          { { "low_freq", 50.0f } } },
        { "out of range",
          R"(<SLOT name="b"><VALUE param="drive" value="50"/><VALUE param="mix" value="-1"/>)"
          R"(<VALUE param="mode" value="7"/><VALUE param="oversampling" value="2.6"/>)"
          R"(<VALUE param="auto_gain" value="0.4"/><VALUE param="high_freq" value="1e30"/></SLOT>)",
          Slot::a,
          { { "drive", 10.0f },
            { "mix", 0.0f },
            { "mode", 2.0f },
            { "oversampling", 3.0f },
            { "auto_gain", 0.0f },
            { "high_freq", 500.0f } } },
        { "names of no sound parameter",
          R"(<SLOT name="b"><VALUE param="bypass" value="1"/><VALUE param="Drive" value="9"/>)"
          R"(<value param="mix" value="0.9"/><VALUE id="tone" value="5"/><OTHER param="presence" value="5"/></SLOT>)",
          Slot::a,
          {} },
        { "a parameter twice: the first counts",
          R"(<SLOT name="b"><VALUE param="drive" value="7"/><VALUE param="drive" value="9"/></SLOT>)",
          Slot::a,
          { { "drive", 7.0f } } },
        { "slot a stored",
          R"(<SLOT name="a"><VALUE param="drive" value="7"/></SLOT>)",
          Slot::b,
          { { "drive", 7.0f } } },
        { "another name", R"(<SLOT name="A"><VALUE param="drive" value="7"/></SLOT>)", Slot::a, { { "drive", 7.0f } } },
        { "no name", R"(<SLOT><VALUE param="drive" value="7"/></SLOT>)", Slot::a, { { "drive", 7.0f } } },
        { "two elements: the first counts",
          R"(<SLOT name="a"><VALUE param="drive" value="7"/></SLOT><SLOT name="b"><VALUE param="drive" value="9"/></SLOT>)",
          Slot::b,
          { { "drive", 7.0f } } },
        // The tree would bind the drive parameter to it: the reader drops it as it drops any such element.
        { "an element with an id",
          R"(<SLOT id="drive" name="a"><VALUE param="drive" value="7"/></SLOT>)",
          Slot::a,
          {} },
    };

    // The PARAMs hold setA, so in every case A's values are in use and only the SLOT element
    // differs.
    juce::String params;
    for (size_t i = 0; i < setA.size(); ++i)
        params << "<PARAM id=\"" << idAt (i) << "\" value=\"" << setA[i] << "\"/>";

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        QRVHmx07AudioProcessor p;
        arrangeBothSlots (p);
        p.selectSlot (Slot::b); // the state replaces all of it
        restoreState (p, stateBlob (("<PARAMETERS>" + params + c.element + "</PARAMETERS>").toStdString()));

        EXPECT_EQ (p.getActiveSlot(), c.active);
        expectSound (setA, inUse (p), "in use");
        // setA leaves bypass at its default, and no SLOT element may change it.
        EXPECT_EQ (inUse (p)[indexOf (Param::bypass)], 0.0f);
        auto expected = setA;
        for (const auto& [id, value] : c.storedValues)
            expected[(size_t) (findParameterInfo (id.toStdString()) - parameterTable.data())] = value;
        expectSound (expected, stored (p), "stored");

        // What was restored saves and restores as it is.
        const auto saved = saveState (p);
        QRVHmx07AudioProcessor again;
        restoreState (again, saved);
        EXPECT_EQ (again.getActiveSlot(), c.active);
        expectSound (expected, stored (again), "stored, saved again");
        EXPECT_EQ (saveState (again), saved);
    }
}

// A preset holds one set of settings: loading one changes the slot in use only, whether it is a
// factory preset, a user preset or a file that someone gave a slot element by hand.
TEST_F (SettingsSlotsTest, LoadingAPresetChangesTheSlotInUseOnly)
{
    // A folder with a unique name keeps presets from earlier runs out of the list.
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile ("qrv-slot-presets-" + juce::Uuid().toString());
    ASSERT_TRUE (folder.createDirectory());
    PresetManager manager (processor.apvts, factoryPresets(), folder);
    arrangeBothSlots (processor);
    processor.selectSlot (Slot::b);
    ASSERT_TRUE (manager.savePreset ("Saved").wasOk());
    // A preset saved while B is in use contains no SLOT element.
    EXPECT_FALSE (folder.getChildFile ("Saved.qrvpreset").loadFileAsString().contains ("SLOT"));
    // This hand-written preset sets drive to 9 in its PARAM, and its SLOT element names B with
    // drive 1.5.
    ASSERT_TRUE (folder.getChildFile ("With Slot.qrvpreset")
                     .replaceWithText (R"(<PARAMETERS><PARAM id="drive" value="9"/>)"
                                       R"(<SLOT name="b"><VALUE param="drive" value="1.5"/></SLOT></PARAMETERS>)"));
    // Rescanning the folder makes the hand-written file appear as an entry.
    manager.refreshPresetList();

    // One factory preset, one saved preset and the hand-written file are each loaded with B in use
    // and A stored as setA.
    for (const auto* name : { "02. Midbass Glue", "Saved", "With Slot" })
    {
        SCOPED_TRACE (name);
        arrangeBothSlots (processor);
        processor.selectSlot (Slot::b);
        const auto entry = std::find_if (manager.getEntries().begin(), manager.getEntries().end(),
                                         [&] (const PresetEntry& e) { return e.name == name; });
        ASSERT_NE (entry, manager.getEntries().end());

        // The entry's position in getEntries is the index that loadPreset takes.
        manager.loadPreset ((int) (entry - manager.getEntries().begin()));
        EXPECT_EQ (processor.getActiveSlot(), Slot::b);
        // A still holds setA, so loading changed only B, the slot in use.
        expectSound (setA, stored (processor), "A");
    }
    // The last preset loaded is "With Slot". Drive in use is its PARAM value 9, not the element's
    // 1.5.
    EXPECT_NEAR (processor.apvts.getRawParameterValue (ParamIDs::drive)->load(), 9.0f, 1.0e-4f);
    (void) folder.deleteRecursively();
}
