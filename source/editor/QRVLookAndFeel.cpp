/*
 * Sets the colours of sliders, popup menus and combo boxes in its constructor, and overrides how
 * knobs, combo boxes and buttons are drawn. drawRotarySlider and drawComboBox only work out the
 * hover state and pass it to the static drawKnob and drawComboBoxFrame, which need no widget and
 * can be called directly. getSliderLayout gives the whole slider area to the knob. Buttons keep
 * LookAndFeel_V4's drawing with a focus outline added on top.
 */
#include "QRVLookAndFeel.h"

#include "FocusOutline.h"

#include "EmbeddedFonts.h"
#include "Palette.h"

#include <cmath>

QRVLookAndFeel::QRVLookAndFeel()
{
    setColour (juce::Slider::textBoxOutlineColourId, juce::Colour (0x00000000));
    setColour (juce::Slider::textBoxTextColourId, juce::Colour (0xffffffff));
    setColour (juce::PopupMenu::backgroundColourId, juce::Colour (0xff111111));
    setColour (juce::PopupMenu::textColourId, juce::Colour (0xffaaaaaa));
    setColour (juce::PopupMenu::highlightedBackgroundColourId, Palette::accentRed);
    setColour (juce::PopupMenu::highlightedTextColourId, juce::Colour (0xffffffff));
    setColour (juce::ComboBox::backgroundColourId, juce::Colour (0xff111111));
    setColour (juce::ComboBox::textColourId, juce::Colour (0xffaaaaaa));
    setColour (juce::ComboBox::outlineColourId, Palette::frameGrey);
    setColour (juce::ComboBox::arrowColourId, Palette::textGrey);
}

void QRVLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                       float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider)
{
    // Dragging counts as hover, so the glow stays on when the pointer leaves mid-drag.
    drawKnob (g, (float) x, (float) y, (float) width, (float) height, sliderPos, rotaryStartAngle, rotaryEndAngle,
              slider.isMouseOverOrDragging());
}

void QRVLookAndFeel::drawKnob (juce::Graphics& g, float x, float y, float width, float height, float sliderPos,
                               float rotaryStartAngle, float rotaryEndAngle, bool hover)
{
    // Angles run clockwise from 12 o'clock, as in Path::addCentredArc.
    const float cx = x + width * 0.5f;
    const float cy = y + height * 0.5f;
    // Example: 60 by 50 at the origin gives centre (30, 25), radius 23, a body radius of 16 and an
    // arc radius of 22.
    const float radius = juce::jmin (width, height) * 0.5f - 2.0f;
    // Linear in sliderPos. With QRVKnob's angles of 1.25π to 2.75π, a sliderPos of 0.5 gives 2π,
    // the 12 o'clock position.
    const float angle = rotaryStartAngle + sliderPos * (rotaryEndAngle - rotaryStartAngle);

    // Radii are clamped at 0 for slider areas too small to hold a knob.
    const float bodyRadius = juce::jmax (0.0f, radius - 7.0f);
    const juce::Rectangle<float> body (cx - bodyRadius, cy - bodyRadius, 2.0f * bodyRadius, 2.0f * bodyRadius);

    // A vertical gradient from the body's top to its bottom, with one more stop at 0.55.
    juce::ColourGradient bodyFill (juce::Colour (0xff1a1a1a), cx, cy - bodyRadius, juce::Colour (0xff0a0a0a), cx,
                                   cy + bodyRadius, false);
    bodyFill.addColour (0.55, juce::Colour (0xff141414));
    g.setGradientFill (bodyFill);
    g.fillEllipse (body);

    g.setColour (hover ? Palette::accentRed.withAlpha (0.6f) : juce::Colour (0xff222222));
    g.drawEllipse (body, 1.0f);

    // The arc runs 6 pixels outside the body's edge.
    const float arcRadius = juce::jmax (0.0f, radius - 1.0f);
    const juce::PathStrokeType thinStroke (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

    juce::Path track;
    // The full track is drawn first, and the value arc is laid over the same radius.
    track.addCentredArc (cx, cy, arcRadius, arcRadius, 0.0f, rotaryStartAngle, rotaryEndAngle, true);
    g.setColour (Palette::frameGrey.withAlpha (0.3f));
    g.strokePath (track, thinStroke);

    juce::Path valueArc;
    valueArc.addCentredArc (cx, cy, arcRadius, arcRadius, 0.0f, rotaryStartAngle, angle, true);
    // The wide glow stroke goes underneath, so the thin arc drawn next stays sharp on top.
    if (hover)
    {
        g.setColour (Palette::glowRed.withAlpha (0.3f));
        g.strokePath (valueArc,
                      juce::PathStrokeType (4.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }
    g.setColour (Palette::accentRed);
    g.strokePath (valueArc, thinStroke);

    // Since angles run clockwise from 12 o'clock and screen y grows downward, x uses +sin and y
    // uses −cos. At 2π, the pointer runs straight up from 12% to 78% of the body radius.
    const float s = std::sin (angle);
    const float c = std::cos (angle);
    const juce::Line<float> pointer (cx + s * 0.12f * bodyRadius, cy - c * 0.12f * bodyRadius,
                                     cx + s * 0.78f * bodyRadius, cy - c * 0.78f * bodyRadius);
    if (hover)
    {
        g.setColour (Palette::glowRed.withAlpha (0.4f));
        g.drawLine (pointer, 3.0f);
    }
    g.setColour (Palette::accentRed);
    g.drawLine (pointer, 1.5f);
}

juce::Slider::SliderLayout QRVLookAndFeel::getSliderLayout (juce::Slider& slider)
{
    // The knob prints its own value, so the slider never gets a text box.
    juce::Slider::SliderLayout layout;
    // The knob takes the whole slider, and the empty textBoxBounds leave no space for a box.
    layout.sliderBounds = { 0, 0, slider.getWidth(), slider.getHeight() };
    layout.textBoxBounds = {};
    return layout;
}

void QRVLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int,
                                   juce::ComboBox& box)
{
    // True includes children, so the frame also lights while a child of the box has focus.
    drawComboBoxFrame (g, width, height, box.isMouseOver (false) || box.hasKeyboardFocus (true));
}

void QRVLookAndFeel::drawComboBoxFrame (juce::Graphics& g, int width, int height, bool hover)
{
    const juce::Rectangle<float> bounds (0.0f, 0.0f, (float) width, (float) height);

    g.setColour (juce::Colour (0xff111111));
    g.fillRoundedRectangle (bounds, 2.0f);

    g.setColour (hover ? Palette::accentRed : Palette::frameGrey);
    // Inset half a pixel so the 1-pixel stroke lies fully inside the bounds.
    g.drawRoundedRectangle (bounds.reduced (0.5f), 2.0f, 1.0f);

    const float w = (float) width;
    const float midY = (float) height * 0.5f;
    juce::Path arrow;
    // A chevron 7 pixels wide and 5 tall, pointing down, with its tip at w − 12.5.
    arrow.startNewSubPath (w - 16.0f, midY - 2.0f);
    arrow.lineTo (w - 12.5f, midY + 3.0f);
    arrow.lineTo (w - 9.0f, midY - 2.0f);
    g.setColour (Palette::textGrey);
    g.strokePath (arrow, juce::PathStrokeType (1.4f));
}

juce::Font QRVLookAndFeel::getComboBoxFont (juce::ComboBox&)
{
    // The same font as the popup menu, so the list and the box match.
    return makeFont (getEmbeddedTypefaces().cinzel, 11.0f, "Regular");
}

juce::Font QRVLookAndFeel::getPopupMenuFont() { return makeFont (getEmbeddedTypefaces().cinzel, 11.0f, "Regular"); }

void QRVLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button,
                                           const juce::Colour& backgroundColour, bool shouldDrawButtonAsHighlighted,
                                           bool shouldDrawButtonAsDown)
{
    // The base drawing comes first so the outline lands on top; false means only the button's own
    // focus counts.
    LookAndFeel_V4::drawButtonBackground (g, button, backgroundColour, shouldDrawButtonAsHighlighted,
                                          shouldDrawButtonAsDown);
    if (button.hasKeyboardFocus (false))
        drawFocusOutline (g, button.getLocalBounds().toFloat(), 3.0f);
}
