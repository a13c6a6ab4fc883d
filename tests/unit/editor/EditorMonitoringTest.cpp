// The monitoring aids and the A/B slots in the editor: compare (a click latches, a long press is
// momentary, key C) with its level match, the listen choice (clicks, key L), the slot buttons and
// copy. The editor drives and shows the processor's state and keeps none of it; the new controls
// fit the window without overlapping anything, and their active states are lit in red.

#include "editor/Palette.h"
#include "support/ParameterChange.h"
#include "support/EditorTestSupport.h"
#include "support/ImageChecks.h"

#include <limits>
#include <vector>

using namespace qrvtest;

namespace
{
using Rect = juce::Rectangle<int>;

juce::KeyPress key (int code, juce::ModifierKeys mods = {}) { return juce::KeyPress (code, mods, 0); }

/** A click on segment `index` of `control`. */
void clickSegment (SegmentedControl& control, int index)
{
    const float segmentWidth = (float) control.getWidth() / (float) control.segments.size();
    control.mouseDown (
        mouseEventAt (control, ((float) index + 0.5f) * segmentWidth, 0.5f * (float) control.getHeight()));
}

/** A press in the middle of `component` released after `heldMs`. */
void click (juce::Component& component, int heldMs = 50)
{
    const auto centre = component.getLocalBounds().getCentre().toFloat();
    component.mouseDown (mouseEventAt (component, centre.x, centre.y));
    component.mouseUp (mouseUpAfter (component, centre.x, centre.y, heldMs));
}

/** The inside of segment `index` of the `count` that `control` draws side by side, in its
    parent's coordinates: 5 px in from the segment's edges, clear of every outline. */
Rect segmentInside (juce::Component& control, int index, int count = 1)
{
    const auto bounds = control.getBounds().toFloat();
    const float width = bounds.getWidth() / (float) count;
    return bounds.withX (bounds.getX() + (float) index * width).withWidth (width).reduced (5.0f).toNearestInt();
}
} // namespace

class EditorMonitoring : public EditorTest
{
};

TEST_F (EditorMonitoring, ClicksDriveTheListenModeCompareAndSlot)
{
    auto editor = openEditor();
    ASSERT_NE (editor, nullptr);
    auto& e = *editor;

    const std::pair<int, ListenMode> listens[] = {
        { 1, ListenMode::band }, { 2, ListenMode::delta }, { 2, ListenMode::delta }, { 0, ListenMode::out }
    };
    for (const auto& [segment, mode] : listens)
    {
        clickSegment (e.listenSelector, segment);
        EXPECT_EQ (processor.getListenMode(), mode) << segment;
        EXPECT_EQ (e.listenSelector.selectedIndex, segment);
    }

    for (const bool expected : { true, false, true })
    {
        click (e.compareButton);
        EXPECT_EQ (processor.isComparing(), expected);
        EXPECT_EQ (e.compareButton.isOn, expected);
    }

    const std::tuple<int, SettingsSlot, const char*> slotClicks[] = { { 1, SettingsSlot::b, "COPY B TO A" },
                                                                      { 1, SettingsSlot::b, "COPY B TO A" },
                                                                      { 0, SettingsSlot::a, "COPY A TO B" } };
    for (const auto& [segment, slot, caption] : slotClicks)
    {
        clickSegment (e.slotSelector, segment);
        EXPECT_EQ (processor.getActiveSlot(), slot) << segment;
        EXPECT_EQ (e.copyButton.getCaption(), caption);
    }

    // A copy leaves the slot in use where it was; a press released off the button does nothing.
    int copies = 0;
    const auto copy = e.copyButton.onClick;
    e.copyButton.onClick = [&]
    {
        ++copies;
        copy();
    };
    click (e.copyButton);
    EXPECT_EQ (copies, 1);
    EXPECT_EQ (processor.getActiveSlot(), SettingsSlot::a);
    e.copyButton.mouseDown (mouseEventAt (e.copyButton, 5.0f, 5.0f));
    e.copyButton.mouseUp (mouseUpAfter (e.copyButton, -40.0f, 5.0f, 50));
    EXPECT_EQ (copies, 1);
    EXPECT_TRUE (e.copyButton.keyPressed (key (juce::KeyPress::returnKey)));
    EXPECT_EQ (copies, 2);
}

// COPY takes the slot in use into the other one: after it, the other slot sounds the same.
// The fixed latency switch sets the processor's choice, and shows it when it changes elsewhere (a
// project restored) at the next tick; it touches no parameter.
TEST_F (EditorMonitoring, TheLatencySwitchFollowsTheProcessorsChoice)
{
    auto editor = openEditor();
    ASSERT_NE (editor, nullptr);
    auto& e = *editor;
    EXPECT_FALSE (e.latencySwitch.isOn);
    const auto oversampling = processor.apvts.getRawParameterValue ("oversampling")->load();

    for (const bool expected : { true, false })
    {
        click (e.latencySwitch);
        EXPECT_EQ (processor.isLatencyFixed(), expected);
        EXPECT_EQ (e.latencySwitch.isOn, expected);
    }
    EXPECT_FALSE (processor.undoManager.canUndo());
    EXPECT_FLOAT_EQ (processor.apvts.getRawParameterValue ("oversampling")->load(), oversampling);

    processor.setFixedLatency (true);
    e.refresh (juce::Time::getMillisecondCounter());
    EXPECT_TRUE (e.latencySwitch.isOn);
}

TEST_F (EditorMonitoring, CopyMakesTheOtherSlotSoundLikeTheOneInUse)
{
    auto editor = openEditor();
    ASSERT_NE (editor, nullptr);
    auto& e = *editor;
    auto drive = [this] { return processor.apvts.getRawParameterValue ("drive")->load(); };

    qrvtest::setParameter (processor, "drive", 7.0f);
    clickSegment (e.slotSelector, 1);
    qrvtest::setParameter (processor, "drive", 3.0f);
    clickSegment (e.slotSelector, 0);
    ASSERT_NEAR (drive(), 7.0f, 1.0e-3f);

    click (e.copyButton);
    EXPECT_EQ (processor.getActiveSlot(), SettingsSlot::a);
    EXPECT_NEAR (drive(), 7.0f, 1.0e-3f);
    clickSegment (e.slotSelector, 1);
    EXPECT_NEAR (drive(), 7.0f, 1.0e-3f); // 3 without the copy
}

TEST_F (EditorMonitoring, CompareHeldLongerThan300MsIsMomentary)
{
    auto editor = openEditor();
    ASSERT_NE (editor, nullptr);
    auto& button = editor->compareButton;

    struct Case
    {
        bool before;
        int heldMs;
        bool whileHeld, after;
    };
    const Case cases[] = {
        { false, 60, true, true },    // a click latches
        { false, 300, true, true },   // up to 300 ms it is still a click
        { false, 301, true, false },  // held: off again on release
        { false, 3000, true, false }, //
        { true, 60, false, false },   // a click unlatches
        { true, 800, false, true },   // held while on: on again on release
    };
    for (const auto& c : cases)
    {
        processor.setComparing (c.before);
        editor->refresh (juce::Time::getMillisecondCounter());
        ASSERT_EQ (button.isOn, c.before);

        button.mouseDown (mouseEventAt (button, 10.0f, 10.0f));
        EXPECT_EQ (processor.isComparing(), c.whileHeld) << c.before << " " << c.heldMs;
        EXPECT_EQ (button.isOn, c.whileHeld);
        button.mouseUp (mouseUpAfter (button, 10.0f, 10.0f, c.heldMs));
        EXPECT_EQ (processor.isComparing(), c.after) << c.before << " " << c.heldMs;
        EXPECT_EQ (button.isOn, c.after);
    }
}

TEST_F (EditorMonitoring, KeysToggleCompareAndStepTheListenMode)
{
    auto editor = openEditor();
    ASSERT_NE (editor, nullptr);
    auto& e = *editor;
    const juce::ModifierKeys shift (juce::ModifierKeys::shiftModifier);

    for (const auto& [press, comparing] : { std::pair{ key ('c'), true }, std::pair{ key ('C'), false },
                                            std::pair{ key ('c', shift), true }, std::pair{ key ('c'), false } })
    {
        EXPECT_TRUE (e.keyPressed (press)) << press.getTextDescription();
        EXPECT_EQ (processor.isComparing(), comparing) << press.getTextDescription();
        EXPECT_EQ (e.compareButton.isOn, comparing);
    }

    // Return on the focused switch does what a click does.
    for (const bool comparing : { true, false })
    {
        EXPECT_TRUE (e.compareButton.keyPressed (key (juce::KeyPress::returnKey)));
        EXPECT_EQ (processor.isComparing(), comparing);
    }

    const std::pair<juce::KeyPress, ListenMode> steps[] = {
        { key ('l'), ListenMode::band },        { key ('L'), ListenMode::delta },
        { key ('l'), ListenMode::out },         { key ('l', shift), ListenMode::delta },
        { key ('l', shift), ListenMode::band }, { key ('l', shift), ListenMode::out },
    };
    for (const auto& [press, mode] : steps)
    {
        EXPECT_TRUE (e.keyPressed (press)) << press.getTextDescription();
        EXPECT_EQ (processor.getListenMode(), mode) << press.getTextDescription();
        EXPECT_EQ (e.listenSelector.selectedIndex, (int) mode);
    }

    // With Ctrl, Alt or Cmd the keys are the host's; other letters are nobody's.
    for (const auto& press : { key ('c', juce::ModifierKeys::ctrlModifier), key ('l', juce::ModifierKeys::altModifier),
                               key ('c', juce::ModifierKeys::commandModifier), key ('x'), key ('1') })
        EXPECT_FALSE (e.keyPressed (press)) << press.getTextDescription();
    EXPECT_FALSE (processor.isComparing());
    EXPECT_EQ (processor.getListenMode(), ListenMode::out);

    // The controls leave the letters to the editor.
    for (juce::Component* c : std::initializer_list<juce::Component*>{
             &e.compareButton, &e.listenSelector, &e.slotSelector, &e.copyButton, &e.driveKnob.slider })
        EXPECT_FALSE (c->keyPressed (key ('c'))) << c->getTitle();
}

TEST_F (EditorMonitoring, EditorShowsTheProcessorsStateWhenOpenedAndFollowsIt)
{
    struct State
    {
        ListenMode listen;
        bool comparing;
        SettingsSlot slot;
        const char* note;
        const char* copyCaption;
    };
    const State states[] = {
        { ListenMode::out, false, SettingsSlot::a, "LISTEN", "COPY A TO B" },
        { ListenMode::band, true, SettingsSlot::b, "LISTENING: BAND", "COPY B TO A" },
        { ListenMode::delta, false, SettingsSlot::b, "LISTENING: DELTA", "COPY B TO A" },
        { ListenMode::out, true, SettingsSlot::a, "LISTEN", "COPY A TO B" },
    };
    const auto expectShown = [] (QRVHmx07AudioProcessorEditor& e, const State& s)
    {
        EXPECT_EQ (e.listenSelector.selectedIndex, (int) s.listen) << s.note;
        EXPECT_EQ (e.listenNote.getText(), s.note);
        EXPECT_EQ (e.listenNote.getColour(), s.listen == ListenMode::out ? Palette::textGrey : Palette::captionRed);
        EXPECT_EQ (e.compareButton.isOn, s.comparing) << s.note;
        EXPECT_EQ (e.slotSelector.selectedIndex, s.slot == SettingsSlot::a ? 0 : 1) << s.note;
        EXPECT_EQ (e.copyButton.getCaption(), s.copyCaption);
        EXPECT_EQ (e.matchReadout.getText(), QRVHmx07AudioProcessorEditor::getMatchText (0.0f));
    };

    // A new editor shows what the processor has, and opening or closing one changes none of it.
    for (const auto& s : states)
    {
        processor.setListenMode (s.listen);
        processor.setComparing (s.comparing);
        processor.selectSlot (s.slot);
        {
            auto editor = openEditor();
            ASSERT_NE (editor, nullptr);
            expectShown (*editor, s);
        }
        EXPECT_EQ (processor.getListenMode(), s.listen);
        EXPECT_EQ (processor.isComparing(), s.comparing);
        EXPECT_EQ (processor.getActiveSlot(), s.slot);
    }

    // An open editor follows changes made elsewhere (host, another editor) on its next tick.
    auto editor = openEditor();
    ASSERT_NE (editor, nullptr);
    juce::uint32 now = 1000;
    for (const auto& s : states)
    {
        processor.setListenMode (s.listen);
        processor.setComparing (s.comparing);
        processor.selectSlot (s.slot);
        editor->refresh (now += 33);
        expectShown (*editor, s);
    }
}

TEST_F (EditorMonitoring, LevelMatchReadsSignedInTenthsOfADecibel)
{
    const std::pair<float, const char*> cases[] = {
        { 2.4f, "+2.4 dB" },
        { -3.06f, "-3.1 dB" },
        { 12.34f, "+12.3 dB" },
        { 0.0f, "0.0 dB" },
        { -0.04f, "0.0 dB" },
        { 0.96f, "+1.0 dB" },
        { 18.0f, "+18.0 dB" },
        { 40.0f, "+18.0 dB" },
        { -25.0f, "-18.0 dB" },
        { std::numeric_limits<float>::quiet_NaN(), "0.0 dB" },
        { std::numeric_limits<float>::infinity(), "0.0 dB" },
    };
    for (const auto& [dB, text] : cases)
        EXPECT_EQ (QRVHmx07AudioProcessorEditor::getMatchText (dB), text) << dB;
}

TEST_F (EditorMonitoring, NewControlsSitInTheWindowOverlappingNothing)
{
    auto editor = openEditor();
    ASSERT_NE (editor, nullptr);
    auto& e = *editor;

    const std::pair<juce::Component*, Rect> placed[] = {
        { &e.oversamplingSelector, { 644, 22, 104, 26 } }, { &e.latencySwitch, { 752, 26, 78, 18 } },
        { &e.slotSelector, { 644, 52, 76, 26 } },          { &e.copyButton, { 724, 52, 106, 26 } },
        { &e.compareButton, { 514, 507, 104, 26 } },       { &e.matchReadout, { 626, 507, 112, 26 } },
        { &e.listenNote, { 516, 533, 220, 14 } },          { &e.listenSelector, { 514, 547, 224, 26 } },
    };
    const Rect window (0, 0, 900, 580);
    for (const auto& [c, bounds] : placed)
    {
        EXPECT_EQ (c->getBounds(), bounds) << c->getTitle();
        EXPECT_TRUE (window.contains (c->getBounds())) << c->getTitle();
        EXPECT_TRUE (c->isVisible()) << c->getTitle();
        for (auto* other : e.getChildren())
            if (other != c)
            {
                EXPECT_FALSE (c->getBounds().intersects (other->getBounds()))
                    << c->getTitle() << " overlaps " << other->getTitle() << " " << other->getBounds().toString();
            }
    }

    // Clear of the level readouts, the maker block and the title the panel draws itself.
    for (const Rect drawn :
         { Rect (16, 520, 90, 40), Rect (418, 520, 90, 40), Rect (744, 500, 140, 80), e.getAboutArea() })
        for (const auto& [c, bounds] : placed)
            EXPECT_FALSE (bounds.intersects (drawn)) << c->getTitle() << " on " << drawn.toString();
}

TEST_F (EditorMonitoring, ActiveStatesAreLitInRed)
{
    auto editor = openEditor();
    ASSERT_NE (editor, nullptr);
    auto& e = *editor;

    const auto redIn = [] (const juce::Image& image, juce::Component& c, int segment, int segments)
    { return countReddish (image, segmentInside (c, segment, segments), 40); };
    const auto areaOf = [] (juce::Component& c, int segments)
    {
        const auto inside = segmentInside (c, 0, segments);
        return inside.getWidth() * inside.getHeight();
    };

    // Nothing monitoring-related is red at rest but the chosen OUT and A.
    auto image = paintForInspection (e, "editor-monitoring-rest");
    EXPECT_EQ (redIn (image, e.compareButton, 0, 1), 0);
    EXPECT_EQ (countReddish (image, e.listenNote.getBounds(), 40), 0);
    EXPECT_GT (redIn (image, e.listenSelector, 0, 3), areaOf (e.listenSelector, 3) / 2);
    EXPECT_EQ (redIn (image, e.listenSelector, 1, 3), 0);
    EXPECT_GT (redIn (image, e.slotSelector, 0, 2), areaOf (e.slotSelector, 2) / 2);
    EXPECT_EQ (redIn (image, e.slotSelector, 1, 2), 0);
    EXPECT_EQ (redIn (image, e.copyButton, 0, 1), 0);

    // Comparing, listening to the band and on slot B: each is lit, and the note says what is heard.
    processor.setComparing (true);
    processor.setListenMode (ListenMode::band);
    processor.selectSlot (SettingsSlot::b);
    e.refresh (juce::Time::getMillisecondCounter());
    image = paintForInspection (e, "editor-monitoring-active");
    EXPECT_GT (redIn (image, e.compareButton, 0, 1), areaOf (e.compareButton, 1) / 2);
    EXPECT_GT (redIn (image, e.listenSelector, 1, 3), areaOf (e.listenSelector, 3) / 2);
    EXPECT_EQ (redIn (image, e.listenSelector, 0, 3), 0);
    EXPECT_GT (redIn (image, e.slotSelector, 1, 2), areaOf (e.slotSelector, 2) / 2);
    EXPECT_EQ (redIn (image, e.slotSelector, 0, 2), 0);
    EXPECT_GT (countReddish (image, e.listenNote.getBounds(), 40), 40) << "LISTENING: BAND";

    // The compare switch lit against the same switch dark, alone.
    CompareButton alone;
    alone.setBounds (0, 0, 104, 26);
    const auto dark = paintToImage (alone);
    alone.setOn (true);
    const auto lit = paintToImage (alone);
    EXPECT_TRUE (pixelIs (dark, 52, 5, juce::Colour (0xff111111)));
    EXPECT_TRUE (pixelIs (lit, 52, 5, Palette::accentRed));
    EXPECT_GT (countPixelsUnlike (lit, { 20, 6, 64, 14 }, Palette::accentRed, 8), 20) << "white letters";
}

TEST_F (EditorMonitoring, NewControlsTellAssistiveTechnologiesWhatTheyAre)
{
    auto editor = openEditor();
    ASSERT_NE (editor, nullptr);
    auto& e = *editor;

    auto compare = e.compareButton.createAccessibilityHandler();
    EXPECT_EQ (compare->getRole(), juce::AccessibilityRole::toggleButton);
    EXPECT_EQ (compare->getTitle(), "Compare");
    EXPECT_FALSE (compare->getCurrentState().isChecked());
    EXPECT_TRUE (compare->getActions().invoke (juce::AccessibilityActionType::toggle));
    EXPECT_TRUE (processor.isComparing());
    EXPECT_TRUE (compare->getCurrentState().isChecked());

    for (const auto& [control, title, value, other] :
         { std::tuple{ &e.listenSelector, "Listen", "OUT", "DELTA" }, std::tuple{ &e.slotSelector, "Slot", "A", "B" } })
    {
        auto handler = control->createAccessibilityHandler();
        EXPECT_EQ (handler->getTitle(), title);
        ASSERT_NE (handler->getValueInterface(), nullptr);
        EXPECT_EQ (handler->getValueInterface()->getCurrentValueAsString(), value);
        handler->getValueInterface()->setValueAsString (other);
    }
    EXPECT_EQ (processor.getListenMode(), ListenMode::delta);
    EXPECT_EQ (processor.getActiveSlot(), SettingsSlot::b);

    auto copy = e.copyButton.createAccessibilityHandler();
    EXPECT_EQ (copy->getRole(), juce::AccessibilityRole::button);
    EXPECT_EQ (copy->getTitle(), "Copy B to A");
    EXPECT_TRUE (copy->getActions().invoke (juce::AccessibilityActionType::press));
    EXPECT_EQ (processor.getActiveSlot(), SettingsSlot::b);

    auto match = e.matchReadout.createAccessibilityHandler();
    EXPECT_EQ (match->getRole(), juce::AccessibilityRole::staticText);
    EXPECT_EQ (match->getTitle(), "Compare level match: 0.0 dB");
    EXPECT_FALSE (e.matchReadout.getWantsKeyboardFocus());
    EXPECT_FALSE (e.listenNote.getWantsKeyboardFocus());
}
