// The knob, the segmented control and the power button: geometry, colours and texts at the
// pixels their layout fixes, plus hit testing and callbacks.

#include "editor/EmbeddedFonts.h"
#include "editor/Palette.h"
#include "editor/PowerButton.h"
#include "editor/QRVKnob.h"
#include "editor/QRVLookAndFeel.h"
#include "editor/SegmentedControl.h"
#include "support/ImageChecks.h"

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

using namespace qrvtest;

namespace
{
// Declaring the GUI initialiser before the look-and-feel makes it the first member built and the
// last destroyed, so the message manager and fonts exist for the whole life of every control a
// test creates.
class EditorControls : public testing::Test
{
protected:
    juce::ScopedJuceInitialiser_GUI gui;
    QRVLookAndFeel lookAndFeel;
};

// Text drawn the way the controls are meant to draw it, for comparing regions of their images.
void drawReferenceText (juce::Graphics& g, const juce::String& text, const juce::Font& font, juce::Colour colour,
                        juce::Rectangle<float> area)
{
    g.setColour (colour);
    g.setFont (font);
    g.drawText (text, area, juce::Justification::centred, true);
}

// The editor's knob size: 150 x 104. Caption 16 px, value strip 20 px, slider (2, 18, 146, 64).
struct DriveKnob
{
    // Range 1 to 10 with one decimal and an "x" suffix, set silently to 2.0, so the value strip
    // reads "2.0x"; the 150 x 104 bounds are what lay the slider out at (2, 18, 146, 64).
    explicit DriveKnob (juce::LookAndFeel& lf)
        : knob ("Drive", &lf)
    {
        knob.slider.setRange (1.0, 10.0);
        knob.slider.textFromValueFunction = [] (double v) { return juce::String (v, 1) + "x"; };
        knob.slider.setValue (2.0, juce::dontSendNotification);
        knob.setBounds (0, 0, 150, 104);
    }

    // Clears the slider's pointer to the fixture's look-and-feel before the knob is destroyed, the
    // same step the short-knob test takes by hand.
    ~DriveKnob() { knob.slider.setLookAndFeel (nullptr); }

    QRVKnob knob;
};
} // namespace

TEST_F (EditorControls, KnobIsA270DegreeRotaryWithoutTextBox)
{
    DriveKnob drive (lookAndFeel);
    auto& s = drive.knob.slider;
    EXPECT_EQ (s.getSliderStyle(), juce::Slider::RotaryVerticalDrag);
    EXPECT_EQ (s.getTextBoxPosition(), juce::Slider::NoTextBox);
    // 3.9269908 rad is 225 degrees and 8.6393798 rad is 495 degrees, so the sweep is 270 degrees
    // with the gap at the bottom.
    EXPECT_FLOAT_EQ (s.getRotaryParameters().startAngleRadians, 3.9269908f);
    EXPECT_FLOAT_EQ (s.getRotaryParameters().endAngleRadians, 8.6393798f);
    EXPECT_TRUE (s.getRotaryParameters().stopAtEnd);
    EXPECT_EQ (&s.getLookAndFeel(), &lookAndFeel);
    // The knob itself keeps the default look-and-feel; only the slider is given the one passed in.
    EXPECT_NE (&drive.knob.getLookAndFeel(), &lookAndFeel) << "only the slider gets the look-and-feel";
    EXPECT_EQ (s.getBounds(), juce::Rectangle<int> (2, 18, 146, 64));
}

TEST_F (EditorControls, KnobDrawsUpperCaseCaptionAndValueText)
{
    DriveKnob drive (lookAndFeel);
    const auto image = paintForInspection (drive.knob, "knob-drive");

    const auto& faces = getEmbeddedTypefaces();
    auto expected = blankImage (150, 104);
    {
        juce::Graphics g (expected);
        // The caption is given as "DRIVE" although the knob was named "Drive", so the comparison
        // also proves the knob upper-cases it.
        drawReferenceText (g, "DRIVE", makeFont (faces.cinzel, 10.0f, "Regular"), juce::Colour (0xffff4444),
                           { 0.0f, 0.0f, 150.0f, 16.0f });
        g.setColour (juce::Colour (0xff111111));
        // The box starts at 0.18 of the width (27 px) and is 96 px wide, leaving 27 px on each
        // side of the 150 px knob.
        g.fillRoundedRectangle ({ 27.0f, 85.0f, 96.0f, 18.0f }, 2.0f);
        drawReferenceText (g, "2.0x", makeFont (faces.bebasNeue, 13.0f, "Regular"), juce::Colours::white,
                           { 0.0f, 84.0f, 150.0f, 20.0f });
    }
    // Each compared region is one pixel taller than its strip so anti-aliased edges are checked
    // too; the knob body between y 17 and 83 is left out because the reference draws no rotary.
    EXPECT_TRUE (sameRegion (image, expected, { 0, 0, 150, 17 }));
    EXPECT_TRUE (sameRegion (image, expected, { 0, 83, 150, 21 }));
    EXPECT_GT (countPixelsUnlike (image, { 0, 0, 150, 16 }, juce::Colours::black), 20) << "caption drawn";
    EXPECT_TRUE (pixelIs (image, 30, 88, juce::Colour (0xff111111), 0)) << "value box";
    // x 25 lies just left of the box at 27, so black there shows the box does not start earlier.
    EXPECT_TRUE (pixelIs (image, 25, 94, juce::Colours::black, 0)) << "value box starts at 0.18 w";
}

TEST_F (EditorControls, KnobValueTextFollowsTheSlider)
{
    DriveKnob drive (lookAndFeel);
    const auto before = paintToImage (drive.knob);
    // A synchronous notification makes the knob repaint its value text from the new slider value
    // before it is painted again.
    drive.knob.slider.setValue (7.5, juce::sendNotificationSync);
    const auto after = paintForInspection (drive.knob, "knob-drive-7.5");

    auto expected = blankImage (150, 104);
    {
        juce::Graphics g (expected);
        g.setColour (juce::Colour (0xff111111));
        g.fillRoundedRectangle ({ 27.0f, 85.0f, 96.0f, 18.0f }, 2.0f);
        drawReferenceText (g, "7.5x", makeFont (getEmbeddedTypefaces().bebasNeue, 13.0f, "Regular"),
                           juce::Colours::white, { 0.0f, 84.0f, 150.0f, 20.0f });
    }
    EXPECT_TRUE (sameRegion (after, expected, { 0, 83, 150, 21 }));
    // The slider area must differ between the two images, showing the rotary was redrawn at the
    // new angle and not only the text.
    EXPECT_FALSE (sameRegion (before, after, { 0, 18, 150, 64 })) << "the knob turned";
}

TEST_F (EditorControls, KnobValueArcFollowsSliderPosition)
{
    // In knob coordinates the arc centre is (75, 50), arc radius 29: 9 o'clock at x 46, 3 o'clock at x 104.
    DriveKnob drive (lookAndFeel);
    drive.knob.slider.setRange (0.0, 1.0);
    // Unlit track colour: frame grey at 30 % alpha composited over the black background.
    const auto track = over (juce::Colours::black, Palette::frameGrey.withAlpha (0.3f));

    struct Case
    {
        double value;
        bool nineLit, threeLit;
    };
    // The arc runs from 225 to 495 degrees clockwise from 12 o'clock; 9 o'clock sits at 270, a
    // sixth of the sweep, so it lights at 0.5 (360 degrees), while 3 o'clock sits at 450 and
    // lights only from (450 - 225) / 270 ≈ 0.83 upward, so only at 1.0.
    for (auto c : { Case{ 0.0, false, false }, Case{ 0.5, true, false }, Case{ 1.0, true, true } })
    {
        drive.knob.slider.setValue (c.value, juce::dontSendNotification);
        const auto image = paintForInspection (drive.knob, "knob-position-" + juce::String (c.value, 1));
        EXPECT_TRUE (pixelIs (image, 45, 49, c.nineLit ? Palette::accentRed : track, 6)) << c.value;
        EXPECT_TRUE (pixelIs (image, 104, 49, c.threeLit ? Palette::accentRed : track, 6)) << c.value;
    }
}

TEST_F (EditorControls, ShortKnobLeavesSliderEmptyButStillDrawsTexts)
{
    QRVKnob knob ("Mix", &lookAndFeel);
    knob.slider.textFromValueFunction = [] (double) { return juce::String ("50%"); };
    knob.setBounds (0, 0, 60, 40);
    // A 40 px height leaves no room between the 18 px top and the 20 px value strip, so the slider
    // gets zero height while keeping its 2 px side margins.
    EXPECT_EQ (knob.slider.getBounds(), juce::Rectangle<int> (2, 18, 56, 0));

    const auto image = paintForInspection (knob, "knob-short");
    EXPECT_GT (countPixelsUnlike (image, { 0, 0, 60, 16 }, juce::Colours::black), 10);
    // The tolerance of 0x30 lets anti-aliased box edges count as box, so only real text pixels
    // pass the count.
    EXPECT_GT (countPixelsUnlike (image, { 0, 21, 60, 18 }, juce::Colour (0xff111111), 0x30), 10);
    knob.slider.setLookAndFeel (nullptr);
}

//==============================================================================
TEST_F (EditorControls, SegmentUnderPointerByTruncatedDivision)
{
    SegmentedControl control;
    control.segments = { "1X", "2X", "4X", "8X" };
    control.setBounds (0, 0, 200, 28);

    std::vector<int> reported;
    control.onChange = [&] (int i) { reported.push_back (i); };

    // 200 px over four segments gives 50 px each, and the index is the truncated quotient: 50 / 50
    // is 1 while 49.9 / 50 truncates to 0.
    control.mouseDown (mouseEventAt (control, 50.0f, 10.0f));
    EXPECT_EQ (control.selectedIndex, 1);
    control.mouseDown (mouseEventAt (control, 49.9f, 10.0f));
    EXPECT_EQ (control.selectedIndex, 0);
    control.mouseDown (mouseEventAt (control, 10.0f, 10.0f)); // already selected: nothing
    control.mouseDown (mouseEventAt (control, 199.9f, 10.0f));
    EXPECT_EQ (control.selectedIndex, 3);
    control.mouseDown (mouseEventAt (control, 200.0f, 10.0f)); // past the last segment
    EXPECT_EQ (control.selectedIndex, 3);

    // Only real changes are reported: the repeat press on segment 0 and the press at x 200, which
    // maps to no segment, add nothing.
    EXPECT_EQ (reported, (std::vector<int>{ 1, 0, 3 }));

    EXPECT_EQ (control.segmentAt (0.0f), 0);
    // 149.99 / 50 = 2.9998 truncates to 2, and 250 is beyond the fourth segment, so segmentAt
    // answers -1.
    EXPECT_EQ (control.segmentAt (149.99f), 2);
    EXPECT_EQ (control.segmentAt (150.0f), 3);
    EXPECT_EQ (control.segmentAt (250.0f), -1);
}

TEST_F (EditorControls, SetSelectedIndexIsSilent)
{
    SegmentedControl control;
    control.segments = { "1X", "2X", "4X", "8X" };
    control.setBounds (0, 0, 186, 28);
    int calls = 0;
    control.onChange = [&] (int) { ++calls; };

    // Setting the index from code never calls onChange, neither on a change nor on a repeat of the
    // same value.
    control.setSelectedIndex (2);
    control.setSelectedIndex (2);
    EXPECT_EQ (control.selectedIndex, 2);
    EXPECT_EQ (calls, 0);
}

TEST_F (EditorControls, HoverFollowsPointerAndClearsOnExit)
{
    SegmentedControl control;
    control.segments = { "1X", "2X", "4X", "8X" };
    control.setBounds (0, 0, 200, 28);

    control.mouseMove (mouseEventAt (control, 120.0f, 5.0f));
    EXPECT_EQ (control.hoveredIndex, 2);
    control.mouseMove (mouseEventAt (control, 30.0f, 5.0f));
    EXPECT_EQ (control.hoveredIndex, 0);
    // Leaving the control clears the hover whatever the exit position.
    control.mouseExit (mouseEventAt (control, 250.0f, 5.0f));
    EXPECT_EQ (control.hoveredIndex, -1);
}

TEST_F (EditorControls, SegmentedControlWithoutSegmentsDrawsNothingAndIgnoresMouse)
{
    SegmentedControl control;
    control.setBounds (0, 0, 186, 28);
    bool called = false;
    control.onChange = [&] (int) { called = true; };

    control.mouseMove (mouseEventAt (control, 100.0f, 10.0f));
    control.mouseDown (mouseEventAt (control, 100.0f, 10.0f));
    EXPECT_EQ (control.hoveredIndex, -1);
    // With no segments the selection stays at its initial 0 and hover at -1.
    EXPECT_EQ (control.selectedIndex, 0);
    EXPECT_FALSE (called);

    // Painting over a distinctive background colour makes any drawn pixel show up as unlike it.
    const auto image = paintToImage (control, juce::Colour (0xff123456));
    EXPECT_EQ (countPixelsUnlike (image, image.getBounds(), juce::Colour (0xff123456)), 0);
}

// The editor's selector: 186 x 28, segW 46.5. Segment i spans x from 46.5 i + 2, 42.5 wide, y 2..26.
// Its 1 px outline covers a whole pixel column where an edge lies on a half pixel: the right
// edges of segments 0 and 2 (columns 44, 137) and the left edges of 1 and 3 (columns 48, 141).
TEST_F (EditorControls, SegmentColoursForSelectedHoveredAndIdle)
{
    struct Case
    {
        int selected, hovered;
    };
    // Cases cover a selected and a hovered segment apart, both on the same segment (selected
    // colours must win), and no hover at all.
    for (auto c : { Case{ 3, 1 }, Case{ 1, 1 }, Case{ 0, -1 } })
    {
        SegmentedControl control;
        control.segments = { "1X", "2X", "4X", "8X" };
        control.setBounds (0, 0, 186, 28);
        control.setSelectedIndex (c.selected);
        if (c.hovered >= 0)
            control.mouseMove (mouseEventAt (control, 46.5f * (float) c.hovered + 20.0f, 10.0f));
        ASSERT_EQ (control.hoveredIndex, c.hovered);

        const auto image = paintForInspection (control, "segments-selected" + juce::String (c.selected) + "-hovered"
                                                            + juce::String (c.hovered));

        // Caption height is 0.42 of the 24 px segment height, 10.08 px, below the 12 px cap.
        const auto font = makeFont (getEmbeddedTypefaces().cinzel, juce::jmin (0.42f * 24.0f, 12.0f), "Regular");
        const int outlineColumn[] = { 44, 48, 137, 141 };

        for (int i = 0; i < 4; ++i)
        {
            const bool selected = i == c.selected;
            const bool hovered = i == c.hovered;
            const auto fill = selected ? Palette::accentRed : juce::Colour (0xff111111);
            const auto outline = selected  ? Palette::accentRed
                                 : hovered ? Palette::frameGrey
                                           : juce::Colour (0xff222222);
            const auto text = selected ? juce::Colours::white : hovered ? juce::Colour (0xffaaaaaa) : Palette::textGrey;
            const juce::Rectangle<float> r (46.5f * (float) i + 2.0f, 2.0f, 42.5f, 24.0f);

            // 3 px inside the left edge at y 5 lies in the fill, past both the rounded corner and
            // the outline.
            EXPECT_TRUE (pixelIs (image, (int) r.getX() + 3, 5, fill, 0)) << "segment " << i;
            EXPECT_TRUE (pixelIs (image, outlineColumn[i], 14, outline, 1)) << "segment " << i;

            auto expected = blankImage (186, 28);
            {
                juce::Graphics g (expected);
                g.setColour (fill);
                g.fillRoundedRectangle (r, 2.0f);
                drawReferenceText (g, control.segments[i], font, text, r);
            }
            // For segment 0, (2, 2, 42.5, 24) reduced by 2 gives (4, 4, 38.5, 20), whose integer
            // container (4, 4, 39, 20) shrinks by one more pixel to (5, 5, 37, 18), keeping
            // outline and anti-aliased edges out of the comparison.
            const auto inner = r.reduced (2.0f).getSmallestIntegerContainer().reduced (1);
            EXPECT_TRUE (sameRegion (image, expected, inner)) << "caption of segment " << i;
            // Matching the reference alone would also pass if both sides were blank, so the
            // caption must leave more than five pixels unlike the fill.
            EXPECT_GT (countPixelsUnlike (image, inner, fill), 5) << "caption of segment " << i << " drawn";
        }
    }
}

//==============================================================================
TEST_F (EditorControls, PowerButtonReportsEveryPressAndChangesOnlyThroughSetOn)
{
    PowerButton button;
    button.setBounds (0, 0, 40, 40);
    int clicks = 0;
    button.onClick = [&] { ++clicks; };

    // Two presses give two callbacks, yet isOn stays at its default true: pressing only reports,
    // it never toggles.
    button.mouseDown (mouseEventAt (button, 20.0f, 20.0f));
    button.mouseDown (mouseEventAt (button, 20.0f, 20.0f));
    EXPECT_EQ (clicks, 2);
    EXPECT_TRUE (button.isOn);

    // setOn changes the state without firing onClick.
    button.setOn (false);
    EXPECT_FALSE (button.isOn);
    EXPECT_EQ (clicks, 2);

    PowerButton silent;
    silent.mouseDown (mouseEventAt (silent, 1.0f, 1.0f)); // no callback set: harmless
}

// 40 x 40: circle square (2, 2, 36, 36), centre (20, 20), ring radius 18 (1.5 px), glow radius 20
// (2 px), symbol radius 9.36 with its 1.6 px stroke covering row 29 whole at the bottom.
TEST_F (EditorControls, PowerButtonColoursOnAndOff)
{
    for (bool on : { true, false })
    {
        PowerButton button;
        button.setBounds (0, 0, 40, 40);
        button.setOn (on);
        const auto image = paintForInspection (button, on ? "power-on" : "power-off");

        const auto symbol = on ? Palette::accentRed : Palette::textGrey;
        // The symbol's radius 9.36 plus half its 1.6 px stroke reaches y 30.16 below the centre at
        // 20, so row 29 is fully covered in both columns beside the centre line.
        EXPECT_TRUE (pixelIs (image, 19, 29, symbol, 3));
        EXPECT_TRUE (pixelIs (image, 20, 29, symbol, 3));
        // Stem: 1.6 px on x = 20 from y 8.3 to 19.06, 0.8 of columns 19 and 20.
        EXPECT_TRUE (pixelIs (image, 20, 14, covering (juce::Colours::black, symbol, 0.8f), 6));
        // The gap at the top of the arc (30 degrees right of the stem) stays dark.
        EXPECT_EQ (countPixelsUnlike (image, { 23, 10, 3, 3 }, juce::Colours::black, 4), 0);

        // Ring 17.25..18.75 covers about 3/4 of the pixel spanning radius 18..19.
        const auto ring = on ? Palette::accentRed : Palette::frameGrey;
        // Columns 1 and 38 are the pixels spanning radius 18 to 19 on the left and right of the
        // circle; the ring covers about 72 % of each.
        EXPECT_TRUE (pixelIs (image, 1, 19, covering (juce::Colours::black, ring, 0.72f), 12));
        EXPECT_TRUE (pixelIs (image, 38, 20, covering (juce::Colours::black, ring, 0.72f), 12));
        // Glow 19..21, only when on.
        EXPECT_TRUE (
            pixelIs (image, 0, 19,
                     on ? over (juce::Colours::black, Palette::glowRed.withAlpha (0.25f)) : juce::Colours::black, 3));
    }
}

TEST_F (EditorControls, NonSquarePowerButtonCentresItsCircle)
{
    PowerButton button;
    button.setBounds (0, 0, 60, 40);
    const auto image = paintForInspection (button, "power-wide");

    // Circle square (12, 2, 36, 36), centre (30, 20).
    EXPECT_TRUE (pixelIs (image, 29, 29, Palette::accentRed, 3));
    EXPECT_TRUE (pixelIs (image, 30, 29, Palette::accentRed, 3));
    EXPECT_TRUE (pixelIs (image, 10, 19, over (juce::Colours::black, Palette::glowRed.withAlpha (0.25f)), 3));
    // The glow reaches radius 21, from x 9 to 51, so columns 0 to 8 and 51 to 59 must stay black.
    EXPECT_EQ (countPixelsUnlike (image, { 0, 0, 9, 40 }, juce::Colours::black), 0);
    EXPECT_EQ (countPixelsUnlike (image, { 51, 0, 9, 40 }, juce::Colours::black), 0);
}
