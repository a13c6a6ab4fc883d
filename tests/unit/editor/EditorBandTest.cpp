// The band in the spectrum view: the shaded span from Low Cut to High Cut, its two handles
// dragged with the mouse (one undoable gesture per drag, double-click to the default), the
// frequency shown while hovering, and the handles following automation. Also the auto gain switch.

#include "editor/Palette.h"
#include "plugin/ParameterText.h"
#include "support/EditorTestSupport.h"
#include "support/ImageChecks.h"

#include <cmath>
#include <iostream>

using namespace qrvtest;

namespace
{
using Edge = BandHandles::Edge;

/** Drives the spectrum display's mouse handlers as a pointer pressing at `fromX`, moving to
    `toX` in two steps and releasing there, halfway down the plot. */
void drag (SpectrumDisplay& display, float fromX, float toX)
{
    const float y = display.getPlotArea().getCentreY();
    display.mouseMove (mouseEventAt (display, fromX, y));
    display.mouseDown (mouseEventAt (display, fromX, y));
    display.mouseDrag (mouseEventAt (display, 0.5f * (fromX + toX), y));
    display.mouseDrag (mouseEventAt (display, toX, y));
    display.mouseUp (mouseEventAt (display, toX, y));
}

float handleX (SpectrumDisplay& display, float hz) { return BandHandles::frequencyToX (display.getPlotArea(), hz); }
} // namespace

class EditorBand : public EditorTest
{
};

TEST_F (EditorBand, FrequencyScaleIsLogarithmicInThreePiecesWithTheEdgesSpanWidened)
{
    const juce::Rectangle<float> plot (26.0f, 10.0f, 148.0f, 200.0f);
    EXPECT_FLOAT_EQ (BandHandles::frequencyToX (plot, 20.0), 26.0f);
    EXPECT_FLOAT_EQ (BandHandles::frequencyToX (plot, 20000.0), 174.0f);

    // 40 to 500 Hz takes three quarters of the width; the rest is shared by 20-40 Hz and
    // 500 Hz-20 kHz in proportion to their log spans (ln 2 : ln 40).
    const double below = 0.25 * std::log (2.0) / (std::log (2.0) + std::log (40.0));
    EXPECT_NEAR (BandHandles::frequencyToPosition (40.0), below, 1e-9);
    EXPECT_NEAR (BandHandles::frequencyToPosition (500.0), below + 0.75, 1e-9);
    // Log within a piece: 200 Hz sits where ln(200/40) / ln(500/40) of the band's share says.
    EXPECT_NEAR (BandHandles::frequencyToPosition (200.0), below + 0.75 * std::log (5.0) / std::log (12.5), 1e-9);
    EXPECT_NEAR (BandHandles::frequencyToPosition (2000.0),
                 below + 0.75 + (0.25 - below) * std::log (4.0) / std::log (40.0), 1e-9);
    EXPECT_NEAR (BandHandles::frequencyToPosition (30.0), below * std::log (1.5) / std::log (2.0), 1e-9);

    for (double hz : { 20.0, 25.0, 39.9, 40.0, 80.0, 150.0, 250.0, 499.9, 500.0, 1000.0, 12000.0, 20000.0 })
        EXPECT_NEAR (BandHandles::xToFrequency (plot, BandHandles::frequencyToX (plot, hz)), hz, 1e-5 * hz) << hz;
    for (float x = 26.0f; x < 174.0f; x += 0.5f)
        EXPECT_LT (BandHandles::xToFrequency (plot, x), BandHandles::xToFrequency (plot, x + 0.5f)) << "rises at " << x;
}

TEST_F (EditorBand, EachHandlesTravelIsAboutTwiceThatOfAnEvenLogScale)
{
    auto editor = openEditor();
    ASSERT_NE (editor, nullptr);
    const auto plot = editor->spectrumDisplay.getPlotArea();
    const auto travel = [&plot] (double fromHz, double toHz)
    { return BandHandles::frequencyToX (plot, toHz) - BandHandles::frequencyToX (plot, fromHz); };
    const auto evenLogTravel = [&plot] (double fromHz, double toHz)
    { return (float) (plot.getWidth() * std::log (toHz / fromHz) / std::log (1000.0)); };

    // At 100 % the plot is 148 px wide: Low Cut (40-150 Hz) had 28.3 px on an even log scale and
    // now has 58.1 px; High Cut (150-500 Hz) had 25.8 px and now has 52.9 px (2.05 times each).
    for (auto [fromHz, toHz] : { std::pair{ 40.0, 150.0 }, std::pair{ 150.0, 500.0 } })
    {
        const float now = travel (fromHz, toHz), before = evenLogTravel (fromHz, toHz);
        std::cout << "[ figure ] " << fromHz << "-" << toHz << " Hz: " << now << " px (even log scale " << before
                  << " px)\n";
        EXPECT_GE (now, 2.0f * before) << fromHz << "-" << toHz << " Hz";
        EXPECT_GE (now, 50.0f);
    }
}

TEST_F (EditorBand, DraggingAHandleSetsItsEdgeToTheFrequencyUnderThePointerInOneUndoStep)
{
    auto editor = openEditor();
    ASSERT_NE (editor, nullptr);
    auto& display = editor->spectrumDisplay;
    const auto plot = display.getPlotArea();
    HostGestures host (processor);

    struct Case
    {
        const char* id;
        float targetHz;   // where the pointer is released
        float expectedHz; // 0: the frequency under the pointer
    };
    const Case cases[] = {
        { "low_freq", 48.5f, 0.0f },     { "low_freq", 129.0f, 0.0f },
        { "low_freq", 30.0f, 40.0f }, // past the range: its end
        { "high_freq", 397.0f, 0.0f },   { "high_freq", 180.0f, 0.0f },
        { "high_freq", 900.0f, 500.0f }, { "high_freq", 100.0f, 150.0f },
    };
    for (const auto& c : cases)
    {
        settle();
        processor.undoManager.clearUndoHistory();
        const float before = value (c.id);
        const int begins = host.begins.load();
        const float targetX = handleX (display, c.targetHz);

        drag (display, handleX (display, before), targetX);
        settle();

        const float expected = c.expectedHz > 0.0f ? c.expectedHz : (float) BandHandles::xToFrequency (plot, targetX);
        EXPECT_NEAR (handleX (display, value (c.id)), handleX (display, expected), 1.0f)
            << c.id << " to " << c.targetHz;
        EXPECT_NEAR (value (c.id), expected, 0.01f) << c.id << " to " << c.targetHz;
        const auto edge = juce::String (c.id) == "low_freq" ? BandHandles::low : BandHandles::high;
        EXPECT_NEAR (display.band.getFrequency (edge), value (c.id), 1e-3f) << "the handle shows the parameter";
        EXPECT_EQ (host.begins.load(), begins + 1) << "one gesture per drag";
        EXPECT_EQ (host.ends.load(), begins + 1);

        // One undo step takes back exactly the drag.
        ASSERT_TRUE (processor.undoManager.undo());
        settle();
        EXPECT_FLOAT_EQ (value (c.id), before) << c.id;
        EXPECT_FALSE (processor.undoManager.canUndo()) << c.id;
        ASSERT_TRUE (processor.undoManager.redo());
        settle();
        EXPECT_NEAR (value (c.id), expected, 0.01f);
    }

    // Two drags in a row are two undo steps.
    set ("low_freq", 80.0f);
    set ("high_freq", 250.0f);
    settle();
    processor.undoManager.clearUndoHistory();
    drag (display, handleX (display, 80.0f), 45.0f);
    settle();
    drag (display, handleX (display, 250.0f), 90.0f);
    settle();
    ASSERT_TRUE (processor.undoManager.undo());
    settle();
    EXPECT_FLOAT_EQ (value ("high_freq"), 250.0f);
    EXPECT_LT (value ("low_freq"), 60.0f);
    ASSERT_TRUE (processor.undoManager.undo());
    settle();
    EXPECT_FLOAT_EQ (value ("low_freq"), 80.0f);
}

TEST_F (EditorBand, PressesAwayFromTheHandlesAndInTheHarmonicsViewChangeNothing)
{
    auto editor = openEditor();
    ASSERT_NE (editor, nullptr);
    auto& display = editor->spectrumDisplay;
    HostGestures host (processor);

    // 6 px beside the low handle; a click without movement on a handle.
    drag (display, handleX (display, 80.0f) - 6.0f, 40.0f);
    const float onHandle = handleX (display, 80.0f);
    drag (display, onHandle, onHandle);

    // A right-button drag on a handle.
    const juce::ModifierKeys right (juce::ModifierKeys::rightButtonModifier);
    display.mouseDown (mouseEventAt (display, onHandle, 100.0f, right));
    display.mouseDrag (mouseEventAt (display, 40.0f, 100.0f, right));
    display.mouseUp (mouseEventAt (display, 40.0f, 100.0f, right));

    editor->viewBox.setSelectedId (2, juce::sendNotificationSync);
    drag (display, onHandle, 40.0f);
    display.mouseDoubleClick (mouseEventAt (display, onHandle, 100.0f));

    EXPECT_FLOAT_EQ (value ("low_freq"), 80.0f);
    EXPECT_EQ (host.begins.load(), 0);
    EXPECT_EQ (host.changes.load(), 0);
}

TEST_F (EditorBand, DoubleClickReturnsAnEdgeToItsDefault)
{
    auto editor = openEditor();
    ASSERT_NE (editor, nullptr);
    auto& display = editor->spectrumDisplay;
    set ("low_freq", 120.0f);
    set ("high_freq", 400.0f);
    settle();
    processor.undoManager.clearUndoHistory();

    display.mouseDoubleClick (mouseEventAt (display, handleX (display, 120.0f), 100.0f));
    EXPECT_FLOAT_EQ (value ("low_freq"), 80.0f);
    EXPECT_FLOAT_EQ (value ("high_freq"), 400.0f);
    settle();
    display.mouseDoubleClick (mouseEventAt (display, handleX (display, 400.0f) + 3.0f, 100.0f));
    EXPECT_FLOAT_EQ (value ("high_freq"), 250.0f);

    settle();
    ASSERT_TRUE (processor.undoManager.undo());
    settle();
    EXPECT_FLOAT_EQ (value ("high_freq"), 400.0f);
    EXPECT_FLOAT_EQ (value ("low_freq"), 80.0f);
}

TEST_F (EditorBand, HandlesFollowAutomationAndPresets)
{
    auto editor = openEditor();
    ASSERT_NE (editor, nullptr);
    auto& display = editor->spectrumDisplay;

    set ("low_freq", 40.0f);
    set ("high_freq", 500.0f);
    EXPECT_NEAR (display.band.getFrequency (BandHandles::low), 40.0f, 1e-3f);
    EXPECT_NEAR (display.band.getFrequency (BandHandles::high), 500.0f, 1e-3f);

    // The handle is now grabbed where the new frequency is drawn, and no longer at the old place.
    const float y = display.getPlotArea().getCentreY();
    EXPECT_EQ (display.band.edgeAt (display.getPlotArea(), { handleX (display, 40.0f), y }), BandHandles::low);
    EXPECT_EQ (display.band.edgeAt (display.getPlotArea(), { handleX (display, 80.0f), y }), BandHandles::none);

    // A preset moves them too.
    processor.presetManager.loadPreset (0);
    EXPECT_NEAR (display.band.getFrequency (BandHandles::low), value ("low_freq"), 1e-3f);
    EXPECT_NEAR (display.band.getFrequency (BandHandles::high), value ("high_freq"), 1e-3f);

    // A new editor starts with the current band.
    set ("low_freq", 100.0f);
    auto second = openEditor();
    ASSERT_NE (second, nullptr);
    EXPECT_NEAR (second->spectrumDisplay.band.getFrequency (BandHandles::low), 100.0f, 1e-3f);
}

TEST_F (EditorBand, BandIsShadedWithAHandleAtEachEdgeAndHoverShowsTheFrequency)
{
    auto editor = openEditor();
    ASSERT_NE (editor, nullptr);
    auto& display = editor->spectrumDisplay;
    // Silence: nothing but grids, labels and the band.
    auto image = paintForInspection (display, "spectrum-band");

    const int lowX = (int) handleX (display, 80.0f);   // 62.3
    const int highX = (int) handleX (display, 250.0f); // 112.4
    for (int y : { 40, 100, 170 })
    {
        EXPECT_GT (redness (image.getPixelAt (70, y)), 8) << "shaded inside, y " << y;
        EXPECT_GT (redness (image.getPixelAt (105, y)), 8) << "shaded inside, y " << y;
        EXPECT_EQ (redness (image.getPixelAt (55, y)), 0) << "not below Low Cut, y " << y;
        EXPECT_EQ (redness (image.getPixelAt (120, y)), 0) << "not above High Cut, y " << y;
        EXPECT_GT (image.getPixelAt (lowX, y).getBrightness(), 0.3f) << "low handle, y " << y;
        EXPECT_GT (image.getPixelAt (highX, y).getBrightness(), 0.3f) << "high handle, y " << y;
    }
    EXPECT_EQ (countReddish (image, { 0, 0, 55, display.getHeight() }), 0);
    EXPECT_EQ (countReddish (image, { 120, 0, 80, display.getHeight() }), 0);

    // Hovering a handle lights it and writes its frequency beside it, in grey.
    const auto plot = display.getPlotArea();
    const juce::Rectangle<int> labelArea (highX + 3, (int) plot.getY() + 8, 40, 10);
    auto greyInk = [] (const juce::Image& im, juce::Rectangle<int> r)
    {
        int ink = 0;
        for (int y = r.getY(); y < r.getBottom(); ++y)
            for (int x = r.getX(); x < r.getRight(); ++x)
                ink += im.getPixelAt (x, y).getBrightness() > 0.3f && redness (im.getPixelAt (x, y)) < 30 ? 1 : 0;
        return ink;
    };
    EXPECT_EQ (greyInk (image, labelArea), 0);
    display.mouseMove (mouseEventAt (display, handleX (display, 250.0f) + 2.0f, 100.0f));
    EXPECT_EQ (display.band.getHoveredEdge(), BandHandles::high);
    EXPECT_EQ (display.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::LeftRightResizeCursor));
    image = paintForInspection (display, "spectrum-band-hover");
    EXPECT_GT (greyInk (image, labelArea), 10) << "\"250 HZ\" beside the handle";

    display.mouseMove (mouseEventAt (display, 140.0f, 100.0f));
    EXPECT_EQ (display.band.getHoveredEdge(), BandHandles::none);
    EXPECT_EQ (greyInk (paintToImage (display), labelArea), 0);

    // The harmonics view shows no band.
    editor->viewBox.setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (countReddish (paintToImage (display), display.getLocalBounds()), 0);
}

TEST_F (EditorBand, AutoGainSwitchTogglesItsParameterAndFollowsIt)
{
    auto editor = openEditor();
    ASSERT_NE (editor, nullptr);
    auto& sw = editor->autoGainSwitch;
    HostGestures host (processor);

    // It sits in the caption row above the waveform, clear of the other controls.
    EXPECT_EQ (sw.getBounds(), juce::Rectangle<int> (588, 102, 86, 16));
    for (auto* other : editor->getChildren())
        if (other != &sw && other != &editor->waveformDisplay)
        {
            EXPECT_FALSE (other->getBounds().intersects (sw.getBounds())) << other->getTitle();
        }
    EXPECT_EQ (sw.caption, "Auto Gain");

    ASSERT_TRUE (sw.isOn) << "on by default";
    settle();
    processor.undoManager.clearUndoHistory();
    sw.mouseDown (mouseEventAt (sw, 10.0f, 8.0f));
    EXPECT_FLOAT_EQ (value ("auto_gain"), 0.0f);
    EXPECT_FALSE (sw.isOn);
    EXPECT_EQ (host.begins.load(), 1);
    EXPECT_EQ (host.ends.load(), 1);
    settle();
    ASSERT_TRUE (processor.undoManager.undo());
    EXPECT_FLOAT_EQ (value ("auto_gain"), 1.0f);
    EXPECT_TRUE (sw.isOn);

    set ("auto_gain", 0.0f);
    EXPECT_FALSE (sw.isOn) << "automation";

    // Lit: a red lamp; dark: none.
    auto lit = [&sw]
    {
        const auto image = paintToImage (sw);
        return countReddish (image, { 0, 0, 20, 16 }, 60);
    };
    EXPECT_EQ (lit(), 0);
    set ("auto_gain", 1.0f);
    EXPECT_GT (lit(), 10);
}

// A grabbed handle moves from where it is, not to the pointer; with Shift or Ctrl a tenth as far.
TEST_F (EditorBand, AGrabbedHandleMovesFromWhereItIsAndShiftOrCtrlMovesItFinely)
{
    auto editor = openEditor();
    ASSERT_NE (editor, nullptr);
    auto& display = editor->spectrumDisplay;
    const auto plot = display.getPlotArea();
    const float y = plot.getCentreY();

    struct Case
    {
        const char* id;
        float grabOffset; // pixels from the handle's centre where the press lands
        float move;       // pixels the pointer moves
        juce::ModifierKeys mods;
        float expectedShift; // pixels the handle moves
    };
    const Case cases[] = {
        { "low_freq", 3.0f, 3.0f, {}, 3.0f },
        { "low_freq", -4.0f, 0.0f, {}, 0.0f }, // a press off-centre alone moves nothing
        { "high_freq", -2.0f, 20.0f, juce::ModifierKeys::shiftModifier, 2.0f },
        { "high_freq", 2.0f, -30.0f, juce::ModifierKeys::ctrlModifier, -3.0f },
    };
    for (const auto& c : cases)
    {
        set (c.id, std::string (c.id) == "low_freq" ? 90.0f : 250.0f);
        settle();
        const float before = handleX (display, value (c.id));
        const float pressX = before + c.grabOffset;
        display.mouseMove (mouseEventAt (display, pressX, y));
        display.mouseDown (mouseEventAt (display, pressX, y, c.mods));
        display.mouseDrag (mouseEventAt (display, pressX + 0.5f * c.move, y, c.mods));
        display.mouseDrag (mouseEventAt (display, pressX + c.move, y, c.mods));
        display.mouseUp (mouseEventAt (display, pressX + c.move, y, c.mods));
        EXPECT_NEAR (handleX (display, value (c.id)), before + c.expectedShift, 0.05f)
            << c.id << " grabbed at " << c.grabOffset << ", moved " << c.move;
    }
}

TEST_F (EditorBand, TypedEdgeValuesLandClampedInOneUndoStepAndTheFieldsShowThem)
{
    auto editor = openEditor();
    ASSERT_NE (editor, nullptr);
    HostGestures host (processor);

    struct Case
    {
        const char* id;
        const char* typed;
        float expectedHz; // 0: refused, the edge stays
    };
    const Case cases[] = {
        { "low_freq", "100", 100.0f },    { "low_freq", "62.5 Hz", 62.5f }, { "low_freq", "20", 40.0f },
        { "low_freq", "900", 150.0f },    { "low_freq", "abc", 0.0f },      { "low_freq", "", 0.0f },
        { "high_freq", "300hz", 300.0f }, { "high_freq", "1000", 500.0f },  { "high_freq", "-5", 150.0f },
        { "high_freq", "nan", 0.0f },
    };
    for (const auto& c : cases)
    {
        const bool isLow = juce::String (c.id) == "low_freq";
        auto& field = isLow ? editor->lowCutField : editor->highCutField;
        set (c.id, isLow ? 80.0f : 250.0f);
        settle();
        processor.undoManager.clearUndoHistory();
        const float before = value (c.id);
        const int begins = host.begins.load();

        field.showTextField();
        ASSERT_TRUE (field.isTextFieldShowing());
        field.getTextField().setText (c.typed, juce::dontSendNotification);
        EXPECT_EQ (field.commitTextField(), c.expectedHz > 0.0f) << c.id << " " << c.typed;
        settle();
        EXPECT_FALSE (field.isTextFieldShowing());

        const float expected = c.expectedHz > 0.0f ? c.expectedHz : before;
        EXPECT_NEAR (value (c.id), expected, 0.01f) << c.id << " " << c.typed;
        EXPECT_NEAR (editor->spectrumDisplay.band.getFrequency (isLow ? BandHandles::low : BandHandles::high), expected,
                     0.01f)
            << "the handle follows";
        EXPECT_EQ (field.getValueText(),
                   ParameterText::readout (parameterInfo (isLow ? Param::lowCut : Param::highCut), value (c.id)));

        if (juce::exactlyEqual (expected, before))
        {
            EXPECT_EQ (host.begins.load(), begins) << "no gesture for " << c.typed;
            EXPECT_FALSE (processor.undoManager.canUndo()) << c.typed;
            continue;
        }
        EXPECT_EQ (host.begins.load(), begins + 1) << "one gesture per typed value";
        ASSERT_TRUE (processor.undoManager.undo());
        settle();
        EXPECT_FLOAT_EQ (value (c.id), before) << c.typed;
        EXPECT_FALSE (processor.undoManager.canUndo()) << "one undo step for " << c.typed;
    }

    // Assistive technologies read the value as shown and set it as typed, in one undo step.
    const auto handler = editor->highCutField.createAccessibilityHandler();
    ASSERT_NE (handler->getValueInterface(), nullptr);
    EXPECT_EQ (handler->getRole(), juce::AccessibilityRole::editableText);
    EXPECT_EQ (handler->getValueInterface()->getCurrentValueAsString(), editor->highCutField.getValueText());
    processor.undoManager.clearUndoHistory();
    handler->getValueInterface()->setValueAsString ("320 Hz");
    settle();
    EXPECT_NEAR (value ("high_freq"), 320.0f, 0.01f);
    ASSERT_TRUE (processor.undoManager.undo());
    settle();
    EXPECT_FLOAT_EQ (value ("high_freq"), 250.0f);
    EXPECT_FALSE (processor.undoManager.canUndo());

    // Escape leaves the edge as it was.
    editor->lowCutField.showTextField();
    editor->lowCutField.getTextField().setText ("120", juce::dontSendNotification);
    editor->lowCutField.cancelTextField();
    settle();
    EXPECT_FLOAT_EQ (value ("low_freq"), 80.0f);
}
