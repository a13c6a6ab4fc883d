// The editor window without a display: size, layout, what a new editor shows, the parameter
// bindings in both directions, the refresh tick, the panel's own drawing, and opening and closing
// editors while audio runs on another thread. Modal pieces (about box, save dialog) run under
// Xvfb in tests/gui.

#include "editor/EmbeddedFonts.h"
#include "editor/Palette.h"
#include "editor/PluginEditor.h"
#include "plugin/PluginProcessor.h"
#include "support/EditorTestSupport.h"
#include "support/ImageChecks.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

using namespace qrvtest;

namespace
{
using Rect = juce::Rectangle<int>;

/** The readout as it should look: caption in the top 14 px, value text below, on black. */
juce::Image referenceReadout (const juce::String& caption, const juce::String& valueText)
{
    // The image is 90 x 40, the same size as both readout areas it is compared with, so its pixel
    // (x, y) lines up with (area.x + x, area.y + y) on the panel. The caption takes the band from
    // y 0 to 14, and the value takes the band from 14 to 40.
    auto image = blankImage (90, 40, Palette::displayBlack);
    juce::Graphics g (image);
    const auto& faces = getEmbeddedTypefaces();
    g.setColour (Palette::textGrey);
    g.setFont (makeFont (faces.cinzel, 9.0f, "Regular"));
    // Both texts are centred in fixed boxes, with ellipsis allowed. The reference can only match
    // if the editor draws the same text, in the same face and size, in the same box.
    g.drawText (caption, juce::Rectangle<float> (0.0f, 0.0f, 90.0f, 14.0f), juce::Justification::centred, true);
    g.setColour (juce::Colour (0xffaaaaaa));
    g.setFont (makeFont (faces.bebasNeue, 16.0f, "Regular"));
    g.drawText (valueText, juce::Rectangle<float> (0.0f, 14.0f, 90.0f, 26.0f), juce::Justification::centred, true);
    return image;
}

/** Largest channel difference between `image` at `area` and `reference` (same size as area). */
int regionDistance (const juce::Image& image, Rect area, const juce::Image& reference)
{
    // The result starts at 0 and keeps the largest channelDistance found. A single differing pixel
    // therefore decides the result. Callers accept up to 8 as a match and need more than 64 to
    // call two texts different. The reference is read from (0, 0), so it must be at least as large
    // as area.
    int worst = 0;
    for (int y = 0; y < area.getHeight(); ++y)
        for (int x = 0; x < area.getWidth(); ++x)
            worst = std::max (worst, channelDistance (image.getPixelAt (area.getX() + x, area.getY() + y),
                                                      reference.getPixelAt (x, y)));
    return worst;
}

/** The editor's own painting (no children) into an image. */
juce::Image paintPanel (QRVHmx07AudioProcessorEditor& editor)
{
    // The image starts cleared to transparent. Only the editor's own paint runs, so knobs and
    // displays are not drawn, and the panel's own drawing shows through wherever they would sit.
    juce::Image image (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true);
    juce::Graphics g (image);
    editor.paint (g);
    return image;
}
} // namespace

// Adds a way to set the meter levels that the editor reads from the processor's analysis feed.
class EditorWindow : public EditorTest
{
protected:
    // Writes the four peak levels straight into the analysis feed, so a test can choose exact
    // values without running audio. The readouts take them up on the next paint, and the meter and
    // transfer curve on the next refresh.
    void setLevels (float inL, float inR, float outL, float outR)
    {
        auto& feed = processor.analysisFeed;
        feed.inputLevelLeft = inL;
        feed.inputLevelRight = inR;
        feed.outputLevelLeft = outL;
        feed.outputLevelRight = outR;
    }
};

TEST_F (EditorWindow, OpensAt900By580AndCannotBeResized)
{
    // A null result means the editor could not be made. ASSERT ends the test before anything
    // dereferences it.
    auto editor = openEditor();
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getWidth(), 900);
    EXPECT_EQ (editor->getHeight(), 580);
    EXPECT_FALSE (editor->isResizable());

    // Besides the flag, no child may be a corner resizer, which would give the panel a drag
    // handle.
    for (auto* child : editor->getChildren())
        EXPECT_EQ (dynamic_cast<juce::ResizableCornerComponent*> (child), nullptr) << "no corner resizer";

    // The interval is 33 ms, about 30 callbacks a second. The tests below call refresh directly
    // with chosen times instead of waiting for this timer.
    EXPECT_TRUE (editor->isTimerRunning());
    EXPECT_EQ (editor->getTimerInterval(), 33);
}

TEST_F (EditorWindow, ControlsAndDisplaysSitInTheirAreas)
{
    auto editor = openEditor();
    ASSERT_NE (editor, nullptr);
    auto& e = *editor;

    // Bounds are in the editor's 900 x 580 coordinates. Each row must match exactly, be a direct
    // child of the editor and be visible. The five knobs are 150 wide and start every 170 px from
    // x = 34, so the last one ends at 714 + 150 = 864.
    const std::pair<juce::Component*, Rect> table[] = {
        { &e.presetBar, { 16, 22, 240, 56 } },
        { &e.powerButton, { 842, 30, 40, 40 } },
        { &e.oversamplingSelector, { 644, 22, 104, 26 } },
        { &e.modeBox, { 114, 112, 96, 22 } },
        { &e.transferCurve, { 10, 138, 200, 230 } },
        { &e.viewBox, { 782, 112, 108, 22 } },
        { &e.spectrumDisplay, { 690, 138, 200, 210 } },
        { &e.lowCutField, { 690, 352, 96, 16 } },
        { &e.highCutField, { 794, 352, 96, 16 } },
        { &e.waveformDisplay, { 224, 112, 452, 256 } },
        { &e.driveKnob, { 34, 388, 150, 104 } },
        { &e.toneKnob, { 204, 388, 150, 104 } },
        { &e.mixKnob, { 374, 388, 150, 104 } },
        { &e.outputKnob, { 544, 388, 150, 104 } },
        { &e.presenceKnob, { 714, 388, 150, 104 } },
        { &e.vuMeter, { 124, 516, 276, 48 } },
    };
    for (const auto& [component, bounds] : table)
    {
        EXPECT_EQ (component->getBounds(), bounds) << component->getName();
        EXPECT_EQ (component->getParentComponent(), &e);
        EXPECT_TRUE (component->isVisible());
    }
    // The about area covers x 256 to 643 and y 0 to 99. That is the gap between the preset bar,
    // which ends at 16 + 240 = 256, and the oversampling selector, which starts at 644.
    EXPECT_EQ (e.getAboutArea(), Rect (256, 0, 388, 100));

    // Every control, display and knob uses the editor's look-and-feel where it draws through one.
    for (auto* knob : { &e.driveKnob, &e.toneKnob, &e.mixKnob, &e.outputKnob, &e.presenceKnob })
        EXPECT_EQ (&knob->slider.getLookAndFeel(), &e.editorLookAndFeel);
    EXPECT_EQ (&e.modeBox.getLookAndFeel(), &e.editorLookAndFeel);
    EXPECT_EQ (&e.viewBox.getLookAndFeel(), &e.editorLookAndFeel);
    EXPECT_EQ (&e.presetBar.presetBox.getLookAndFeel(), &e.editorLookAndFeel);

    EXPECT_EQ (e.oversamplingSelector.segments, juce::StringArray ({ "1X", "2X", "4X", "8X" }));
    EXPECT_EQ (e.driveKnob.labelText, "Drive");
    EXPECT_EQ (e.presenceKnob.labelText, "Presence");
    // The displays keep addresses inside the processor's feed, and the check is on those
    // addresses. The displays read the feed the audio side writes, not a copy taken when the
    // editor opened.
    EXPECT_EQ (e.waveformDisplay.history, &processor.analysisFeed.waveform);
    EXPECT_EQ (e.spectrumDisplay.analyser, &processor.analysisFeed.spectrum);
}

TEST_F (EditorWindow, NewEditorShowsTheCurrentParameterValues)
{
    struct State
    {
        float mode, oversampling, bypass, drive, tone, mix, output, presence;
    };
    // Every row sets all eight parameters before a fresh editor opens, so each control must take
    // its start value from the current state. Mode and oversampling are 0-based indices. The combo
    // box ids start at 1, so mode 2 selects id 3.
    const State states[] = { { 0, 2, 0, 2.0f, 0.0f, 0.5f, 0.0f, 0.0f },
                             { 2, 1, 1, 7.5f, -3.5f, 0.25f, -12.0f, 4.0f },
                             { 1, 0, 0, 1.0f, 6.0f, 1.0f, 6.0f, -6.0f },
                             { 2, 3, 1, 10.0f, -6.0f, 0.0f, -24.0f, 0.5f } };
    for (const auto& s : states)
    {
        set ("mode", s.mode);
        set ("oversampling", s.oversampling);
        set ("bypass", s.bypass);
        set ("drive", s.drive);
        set ("tone", s.tone);
        set ("mix", s.mix);
        set ("output", s.output);
        set ("presence", s.presence);

        auto editor = openEditor();
        ASSERT_NE (editor, nullptr);
        const auto where = "mode " + std::to_string (s.mode) + ", drive " + std::to_string (s.drive);
        EXPECT_EQ (editor->modeBox.getSelectedId(), (int) s.mode + 1) << where;
        EXPECT_EQ (editor->oversamplingSelector.selectedIndex, (int) s.oversampling) << where;
        // The power button is lit when bypass is off: bypass 1 gives isOn false.
        EXPECT_EQ (editor->powerButton.isOn, s.bypass < 0.5f) << where;
        // The view is not a parameter, so every new editor starts on SPECTRUM (view mode 0),
        // whatever the state holds.
        EXPECT_EQ (editor->viewBox.getText(), "SPECTRUM") << where;
        EXPECT_EQ (editor->spectrumDisplay.viewMode, 0) << where;
        EXPECT_NEAR (editor->driveKnob.slider.getValue(), value ("drive"), 1e-6) << where;
        EXPECT_NEAR (editor->toneKnob.slider.getValue(), value ("tone"), 1e-6) << where;
        EXPECT_NEAR (editor->mixKnob.slider.getValue(), value ("mix"), 1e-6) << where;
        EXPECT_NEAR (editor->outputKnob.slider.getValue(), value ("output"), 1e-6) << where;
        EXPECT_NEAR (editor->presenceKnob.slider.getValue(), value ("presence"), 1e-6) << where;
        // The drive slider's ends equal the parameter's range ends, so the knob can reach every
        // value the parameter allows, and no other.
        EXPECT_NEAR (editor->driveKnob.slider.getMinimum(), param ("drive").getNormalisableRange().start, 1e-6);
        EXPECT_NEAR (editor->driveKnob.slider.getMaximum(), param ("drive").getNormalisableRange().end, 1e-6);
    }
}

TEST_F (EditorWindow, KnobValuesReadAsUnitsOfTheirParameter)
{
    auto editor = openEditor();
    ASSERT_NE (editor, nullptr);
    // getTextFromValue gives the text the slider shows for a value, so these lines check the
    // formatting each knob uses. The first five lines cover the values the fixture starts with:
    // drive 2, mix 0.5 and 0 dB elsewhere.
    auto text = [] (QRVKnob& knob) { return knob.slider.getTextFromValue (knob.slider.getValue()); };
    EXPECT_EQ (text (editor->driveKnob), "2.0x");
    EXPECT_EQ (text (editor->toneKnob), "+0.0 dB");
    EXPECT_EQ (text (editor->mixKnob), "50%");
    EXPECT_EQ (text (editor->outputKnob), "+0.0 dB");
    EXPECT_EQ (text (editor->presenceKnob), "+0.0 dB");

    // Drive and dB texts keep one decimal: 3.26 gives 3.3x and -0.26 gives -0.3 dB. dB texts
    // always carry a sign, including +0.0. Mix shows whole percent. An exact half, 0.125 giving
    // 12.5, shows as 12, while 0.135 shows as 14.
    const std::tuple<QRVKnob*, double, const char*> cases[] = {
        { &editor->driveKnob, 10.0, "10.0x" },       { &editor->driveKnob, 3.26, "3.3x" },
        { &editor->mixKnob, 0.125, "12%" },          { &editor->mixKnob, 0.135, "14%" },
        { &editor->mixKnob, 1.0, "100%" },           { &editor->mixKnob, 0.0, "0%" },
        { &editor->toneKnob, -3.5, "-3.5 dB" },      { &editor->outputKnob, 6.0, "+6.0 dB" },
        { &editor->presenceKnob, -0.26, "-0.3 dB" },
    };
    for (const auto& [knob, v, expected] : cases)
        EXPECT_EQ (knob->slider.getTextFromValue (v), expected) << knob->labelText << " " << v;
}

TEST_F (EditorWindow, HostAutomationMovesTheControlsWithoutEchoingBack)
{
    auto editor = openEditor();
    ASSERT_NE (editor, nullptr);
    // The counters in host (begins, changes, ends) are read after each step to see which parameter
    // notifications were sent.
    HostGestures host (processor);

    // From the message thread: the controls follow at once.
    set ("mode", 2.0f);
    // From the message thread the control has already moved by the next line. Three sets give
    // exactly three changes, so a control that followed the parameter did not write it back. No
    // gesture begins, because no control was used.
    EXPECT_EQ (editor->modeBox.getSelectedId(), 3);
    set ("oversampling", 0.0f);
    EXPECT_EQ (editor->oversamplingSelector.selectedIndex, 0);
    set ("bypass", 1.0f);
    EXPECT_FALSE (editor->powerButton.isOn);
    EXPECT_EQ (host.changes.load(), 3) << "one change each, nothing echoed back";
    EXPECT_EQ (host.begins.load(), 0);

    // From another thread (a host's automation thread): they follow once the messages run.
    std::thread automation ([this] { set ("mode", 1.0f); });
    automation.join();
    pumpMessages (30);
    EXPECT_EQ (editor->modeBox.getSelectedId(), 2);
    EXPECT_EQ (host.changes.load(), 4);
    EXPECT_EQ (host.begins.load(), 0);

    // The transfer curve picks the mode up on the next tick.
    editor->refresh (juce::Time::getMillisecondCounter());
    EXPECT_EQ (editor->transferCurve.mode, 1);
}

TEST_F (EditorWindow, ControlsSetTheirParametersInOneGestureEach)
{
    auto editor = openEditor();
    ASSERT_NE (editor, nullptr);
    HostGestures host (processor);

    // With sendNotificationSync, the combo box's change handler runs before setSelectedId returns,
    // so the parameter is already written on the next line. Id 3 is mode 2.
    editor->modeBox.setSelectedId (3, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (value ("mode"), 2.0f);
    // x = 10 falls in the first of the four segments of the 104-wide selector, which is index 0
    // ("1X").
    editor->oversamplingSelector.mouseDown (mouseEventAt (editor->oversamplingSelector, 10.0f, 10.0f));
    EXPECT_FLOAT_EQ (value ("oversampling"), 0.0f);
    // Each control wraps its write in one begin/end pair. Two controls give two of each.
    EXPECT_EQ (host.begins.load(), 2);
    EXPECT_EQ (host.ends.load(), 2);

    // Choosing the view switches the spectrum display at once, without a tick.
    editor->viewBox.setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (editor->spectrumDisplay.viewMode, 1);
    editor->viewBox.setSelectedId (1, juce::sendNotificationSync);
    EXPECT_EQ (editor->spectrumDisplay.viewMode, 0);
    EXPECT_EQ (host.begins.load(), 2) << "the view is not a parameter";
}

TEST_F (EditorWindow, PowerButtonTogglesBypassInOneUndoableGesture)
{
    auto editor = openEditor();
    ASSERT_NE (editor, nullptr);
    HostGestures host (processor);
    // The first drive change comes before clearUndoHistory, so only the change to 6.0 and the
    // click remain undoable. The copyState results are dropped; the calls are made only for their
    // side effect.
    set ("drive", 5.0f); // an earlier, unrelated change in the history
    (void) processor.apvts.copyState();
    processor.undoManager.clearUndoHistory();
    set ("drive", 6.0f);
    (void) processor.apvts.copyState();
    // Reset so the count below covers only the click, not the drive change made after host was
    // built.
    host.changes = 0;

    auto& button = editor->powerButton;
    ASSERT_TRUE (button.isOn);
    // (20, 20) is the centre of the 40 x 40 button. mouseDown alone is enough to toggle.
    button.mouseDown (mouseEventAt (button, 20.0f, 20.0f));
    EXPECT_FLOAT_EQ (value ("bypass"), 1.0f);
    EXPECT_FALSE (button.isOn) << "the button follows the parameter";
    EXPECT_EQ (host.begins.load(), 1);
    EXPECT_EQ (host.ends.load(), 1);
    EXPECT_EQ (host.changes.load(), 1);

    // One undo step takes back exactly the click.
    (void) processor.apvts.copyState();
    // A single undo must revert only the click. Bypass returns to 0 and the button lights again,
    // while drive stays at 6.0. This shows the click is its own step and was not merged with the
    // earlier drive change.
    ASSERT_TRUE (processor.undoManager.undo());
    EXPECT_FLOAT_EQ (value ("bypass"), 0.0f);
    EXPECT_TRUE (button.isOn);
    EXPECT_FLOAT_EQ (value ("drive"), 6.0f);

    // A second click turns bypass on, a third off again.
    button.mouseDown (mouseEventAt (button, 20.0f, 20.0f));
    EXPECT_FLOAT_EQ (value ("bypass"), 1.0f);
    button.mouseDown (mouseEventAt (button, 20.0f, 20.0f));
    EXPECT_FLOAT_EQ (value ("bypass"), 0.0f);
    EXPECT_TRUE (button.isOn);
}

TEST_F (EditorWindow, OnlyTheHeaderCentreOpensTheAboutBox)
{
    auto editor = openEditor();
    ASSERT_NE (editor, nullptr);
    editor->setVisible (true); // hit testing needs a visible component; no window is made
    const auto area = editor->getAboutArea();

    struct Click
    {
        int x, y;
        bool insideAboutArea;
        juce::Component* receiver;
    };
    // Every click is checked two ways. The first is whether the about area contains it: the left
    // and top edges are inside, the right and bottom edges outside. The second is which component
    // getComponentAt returns. Clicks on bare panel go to the editor itself, and clicks over a
    // child go to that child or something inside it.
    const Click clicks[] = {
        { 300, 50, true, editor.get() },
        { 256, 0, true, editor.get() }, // left and top edges are inside
        { 643, 99, true, editor.get() },
        { 644, 20, false, editor.get() },              // right edge is outside
        { 300, 100, false, editor.get() },             // bottom edge is outside
        { 650, 5, false, editor.get() },               // header's right block, off the selector
        { 300, 150, false, &editor->waveformDisplay }, // a child takes the click
        { 100, 40, false, &editor->presetBar.presetBox },
    };
    for (const auto& c : clicks)
    {
        EXPECT_EQ (area.contains (c.x, c.y), c.insideAboutArea) << c.x << ", " << c.y;
        auto* hit = editor->getComponentAt (c.x, c.y);
        EXPECT_TRUE (hit == c.receiver || c.receiver->isParentOf (hit)) << c.x << ", " << c.y;
    }

    // A click the editor receives outside the area opens nothing.
    editor->mouseDown (mouseEventAt (*editor, 650.0f, 5.0f));
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);

    // getAboutText is static, so the text is checked without showing the box. It must have exactly
    // five lines, an empty fourth line and no newline at the end.
    const auto text = QRVHmx07AudioProcessorEditor::getAboutText();
    const auto lines = juce::StringArray::fromLines (text);
    ASSERT_EQ (lines.size(), 5) << text;
    EXPECT_EQ (lines[0], "QRV-HMX07 - Harmonic Midbass Saturator");
    EXPECT_TRUE (lines[1].contains ("JUCE"));
    EXPECT_TRUE (lines[2].contains ("Cinzel") && lines[2].contains ("Bebas Neue")
                 && lines[2].contains ("SIL Open Font License"));
    EXPECT_EQ (lines[3], "");
    EXPECT_EQ (lines[4], "\"Density without volume.\"");
    EXPECT_FALSE (text.endsWithChar ('\n'));
}

TEST_F (EditorWindow, ReadoutsShowTheLouderChannelInDecibels)
{
    auto editor = openEditor();
    ASSERT_NE (editor, nullptr);
    // Both areas are 90 x 40, the size referenceReadout draws. They sit on either side of the
    // meter, which spans x 124 to 400.
    const Rect inputArea (16, 520, 90, 40);
    const Rect outputArea (418, 520, 90, 40);

    struct Case
    {
        float inL, inR, outL, outR;
        const char* inText;
        const char* outText;
    };
    // Each readout shows 20 log10 of the larger of its two channel values, with a floor at -60 dB.
    // In the third row, max (0.0001, -1.0) is 0.0001, which is -80 dB and shows as the floor,
    // -60.0. The outputs there give 20 log10 0.5 = -6.02, shown as -6.0. Positive values carry no
    // plus sign, unlike the knob texts.
    const Case cases[] = {
        { 0.0f, 0.0f, 0.0f, 0.0f, "-60.0 dB", "-60.0 dB" },     // silence
        { 2.0f, 0.5f, 0.0f, 2.0f, "6.0 dB", "6.0 dB" },         // 20 log10 2 = 6.02
        { 0.0001f, -1.0f, 0.5f, 0.25f, "-60.0 dB", "-6.0 dB" }, // below the floor; the louder channel
        { 0.1f, 0.0f, 1.0f, 1.0f, "-20.0 dB", "0.0 dB" },
    };
    for (const auto& c : cases)
    {
        setLevels (c.inL, c.inR, c.outL, c.outR);
        const auto image = paintPanel (*editor);
        EXPECT_LE (regionDistance (image, inputArea, referenceReadout ("INPUT", c.inText)), 8) << c.inText;
        EXPECT_LE (regionDistance (image, outputArea, referenceReadout ("OUTPUT", c.outText)), 8) << c.outText;
    }

    // The comparison tells texts apart.
    setLevels (2.0f, 0.0f, 0.0f, 0.0f);
    // An input of 2.0 shows 6.0 dB. Compared with a reference reading 6.1 dB, a single changed
    // digit must give a distance above 64, well beyond the tolerance of 8. This proves the matches
    // above cannot pass by accident.
    EXPECT_GT (regionDistance (paintPanel (*editor), inputArea, referenceReadout ("INPUT", "6.1 dB")), 64);
}

TEST_F (EditorWindow, PanelDrawsSeparatorsTitleAndCaptions)
{
    auto editor = openEditor();
    ASSERT_NE (editor, nullptr);
    const auto image = paintPanel (*editor);

    // The separators at y 100, 380 and 500 lie between the header, the displays, the knobs and the
    // meter row. They are checked at both edges and in the middle, with tolerance 0.
    for (int y : { 100, 380, 500 })
        for (int x : { 0, 450, 899 })
            EXPECT_TRUE (pixelIs (image, x, y, juce::Colour (0xff222222), 0)) << x << ", " << y;
    // (450, 200) lies inside the waveform display's area, and the panel itself paints it black
    // beneath the child.
    EXPECT_TRUE (pixelIs (image, 450, 200, juce::Colour (0xff000000), 0)) << "display background";

    // Title and maker line against the same texts drawn alone.
    auto reference = blankImage (900, 580, Palette::displayBlack);
    {
        juce::Graphics g (reference);
        const auto& faces = getEmbeddedTypefaces();
        g.setColour (juce::Colours::white);
        g.setFont (makeFont (faces.cinzel, 34.0f, "Bold"));
        g.drawText ("QRV-HMX07", juce::Rectangle<float> (256.0f, 38.0f, 388.0f, 40.0f), juce::Justification::centred,
                    true);
        g.setColour (juce::Colour (0xffff4444));
        g.setFont (makeFont (faces.bebasNeue, 12.0f, "Regular"));
        g.drawText ("TOVRINEL AUDIO", juce::Rectangle<float> (256.0f, 84.0f, 388.0f, 16.0f),
                    juce::Justification::centred, true);
    }
    const Rect titleArea (256, 38, 388, 62);
    EXPECT_LE (regionDistance (image, titleArea, reference.getClippedImage (titleArea)), 8);

    // The emblem is red, centred at x = 450 between y = 7 and 37.
    int redPixels = 0;
    // The emblem is found by counting reddish pixels, those with red above 100 and green below 60,
    // in the 30 x 30 square from (435, 7). More than 100 of its 900 pixels must qualify; the exact
    // shape is not checked.
    for (int y = 7; y < 37; ++y)
        for (int x = 435; x < 465; ++x)
            if (image.getPixelAt (x, y).getRed() > 100 && image.getPixelAt (x, y).getGreen() < 60)
                ++redPixels;
    EXPECT_GT (redPixels, 100);
    // (420, 20) lies left of that square at emblem height and must be exact background.
    EXPECT_EQ (image.getPixelAt (420, 20).getARGB(), Palette::displayBlack.getARGB()) << "nothing left of it";

    // Captions sit in their boxes at y = 102: some grey text in each, none beside.
    auto inkIn = [&image] (Rect r)
    {
        int ink = 0;
        for (int y = r.getY(); y < r.getBottom(); ++y)
            for (int x = r.getX(); x < r.getRight(); ++x)
                ink += image.getPixelAt (x, y).getBrightness() > 0.1f ? 1 : 0;
        return ink;
    };
    EXPECT_GT (inkIn ({ 14, 102, 130, 16 }), 20);
    EXPECT_GT (inkIn ({ 228, 102, 130, 16 }), 20);
    EXPECT_GT (inkIn ({ 690, 102, 130, 16 }), 20);
    EXPECT_GT (inkIn ({ 744, 540, 140, 40 }), 20) << "footer credit";
    // x 400 to 600 lies right of the waveform caption box, which ends at 358, and left of the
    // spectrum caption at 690. So the caption row must be empty there.
    EXPECT_EQ (inkIn ({ 400, 102, 200, 16 }), 0);
}

TEST_F (EditorWindow, FooterCreditFitsItsBlock)
{
    // 140 px is the width of the footer block that the panel test checks for ink (x 744 to 884).
    const auto font = makeFont (getEmbeddedTypefaces().bebasNeue, 12.0f, "Regular");
    const auto credit = QRVHmx07AudioProcessorEditor::getFooterCredit();
    EXPECT_LE (juce::GlyphArrangement::getStringWidth (font, credit), 140.0f) << credit;
    EXPECT_TRUE (credit.containsIgnoreCase ("JUCE"));
    EXPECT_TRUE (credit.containsIgnoreCase ("OFL"));
}

TEST_F (EditorWindow, TickFeedsTheDisplaysFromTheAnalysisFeed)
{
    auto editor = openEditor();
    ASSERT_NE (editor, nullptr);

    // A 200 Hz sine fills the spectrum FIFO: the tick analyses it and copies the results.
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    for (int block = 0; block < 6; ++block)
    {
        for (int i = 0; i < 512; ++i)
        {
            const float v =
                0.5f * std::sin (2.0f * juce::MathConstants<float>::pi * 200.0f * (float) (block * 512 + i) / 48000.0f);
            buffer.setSample (0, i, v);
            buffer.setSample (1, i, v);
        }
        processor.processBlock (buffer, midi);
    }
    ASSERT_TRUE (processor.analysisFeed.spectrum.isBlockReady());

    set ("drive", 4.0f);
    setLevels (0.25f, 0.75f, 0.5f, 0.125f);
    // One refresh does all of this. It uses up the ready block, so isBlockReady turns false. It
    // copies the smoothed results into the display unchanged. It gives the transfer curve the
    // drive value and the louder input level, which is 0.75 of 0.25 and 0.75.
    editor->refresh (juce::Time::getMillisecondCounter());

    const auto& analyser = processor.analysisFeed.spectrum;
    EXPECT_FALSE (analyser.isBlockReady()) << "the tick analysed the block";
    for (int i = 0; i < SpectrumAnalyser::numResults; ++i)
        EXPECT_EQ (editor->spectrumDisplay.harmonics[(size_t) i], analyser.smoothedResults[i]) << i;
    EXPECT_GT (analyser.smoothedResults[SpectrumAnalyser::fundamentalLevel], 0.0f);

    EXPECT_FLOAT_EQ (editor->transferCurve.drive, 4.0f);
    EXPECT_FLOAT_EQ (editor->transferCurve.inputLevel, 0.75f);
    EXPECT_EQ (editor->transferCurve.mode, 0);

    // Instant attack: the meter shows the output peaks in dB.
    EXPECT_NEAR (editor->vuMeter.displayDb[0], 20.0f * std::log10 (0.5f), 1e-4f);
    EXPECT_NEAR (editor->vuMeter.displayDb[1], 20.0f * std::log10 (0.125f), 1e-4f);
}

TEST_F (EditorWindow, TickTimeStepIsLimitedTo1msTo100ms)
{
    auto editor = openEditor();
    ASSERT_NE (editor, nullptr);
    auto& meter = editor->vuMeter;

    // The peak hold counts the time steps it is given: a fresh peak, then silence.
    struct Case
    {
        juce::uint32 start;
        juce::uint32 elapsedMs;
        float expectedStep;
    };
    // The step in seconds is the elapsed time clamped to the range 0.001 to 0.1 s: 1000 ms gives
    // 0.1 and 0 ms gives 0.001. In the wrap case, 0xfffffff0 + 0x20 overflows juce::uint32 to 16,
    // and unsigned subtraction still gives 32 ms.
    const Case cases[] = {
        { 1000, 1000, 0.1f },           // a one-second pause counts as 0.1 s
        { 1000, 33, 0.033f },           // a normal tick
        { 1000, 0, 0.001f },            // two ticks in the same millisecond
        { 0xfffffff0u, 0x20u, 0.032f }, // the millisecond counter wraps around
        { 5000, 100, 0.1f },
    };
    for (const auto& c : cases)
    {
        // Each case reuses the same editor. A full-scale tick first sets a fresh 0 dB peak with
        // zero hold time, and ASSERT stops the test if that reset did not take. The silent tick
        // then adds exactly one step to the hold time.
        setLevels (0.0f, 0.0f, 1.0f, 1.0f);
        editor->refresh (c.start);
        ASSERT_FLOAT_EQ (meter.peakDb[0], 0.0f);
        ASSERT_FLOAT_EQ (meter.peakHoldSeconds[0], 0.0f);
        setLevels (0.0f, 0.0f, 0.0f, 0.0f);
        editor->refresh (c.start + c.elapsedMs);
        EXPECT_NEAR (meter.peakHoldSeconds[0], c.expectedStep, 1e-6f) << c.start << " + " << c.elapsedMs;
        EXPECT_NEAR (meter.peakHoldSeconds[1], c.expectedStep, 1e-6f) << c.start << " + " << c.elapsedMs;
    }
}

TEST_F (EditorWindow, OpensAndClosesWhileAudioRunsOnAnotherThread)
{
    std::atomic<bool> running{ true };
    std::atomic<int> blocks{ 0 };
    // The audio thread calls processBlock in a loop while the message thread opens, ticks, paints
    // and closes editors. The left channel is a 0.7-peak sine with a slow swell, and the right is
    // -0.5 times the left, so the channels differ and the levels keep changing.
    std::thread audio (
        [&]
        {
            juce::AudioBuffer<float> buffer (2, 256);
            juce::MidiBuffer midi;
            int n = 0;
            while (running.load())
            {
                for (int i = 0; i < 256; ++i, ++n)
                {
                    const float v =
                        0.7f * std::sin (0.02f * (float) n) * (0.5f + 0.5f * std::sin (0.0003f * (float) n));
                    buffer.setSample (0, i, v);
                    buffer.setSample (1, i, -0.5f * v);
                }
                processor.processBlock (buffer, midi);
                ++blocks;
            }
        });

    // now advances 33 ms per tick across all rounds, a normal step within the refresh clamp.
    juce::uint32 now = 0;
    for (int round = 0; round < 12; ++round)
    {
        auto editor = openEditor();
        ASSERT_NE (editor, nullptr);
        // round % 2 + 1 alternates view ids 1 and 2 from round to round.
        editor->viewBox.setSelectedId (round % 2 + 1, juce::sendNotificationSync);
        for (int tick = 0; tick < 8; ++tick)
        {
            editor->refresh (now += 33);
            if (tick % 4 == 3)
                (void) paintToImage (*editor);
        }
        // Rounds 0, 3, 6 and 9 toggle bypass while audio runs.
        if (round % 3 == 0)
            editor->powerButton.mouseDown (mouseEventAt (editor->powerButton, 20.0f, 20.0f));
        // Queued updates run while this round's editor is still open. It is destroyed when the
        // loop body ends.
        pumpMessages (2);
    }

    // Clearing the flag before the join is what ends the audio loop. blocks > 0 proves audio ran
    // during the rounds.
    running = false;
    audio.join();
    EXPECT_GT (blocks.load(), 0);
}
