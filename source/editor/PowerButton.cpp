/*
 * Draws the power button over the on/off state it inherits: a circle framing the power symbol (an
 * arc open at the top with a vertical stem), red with a faint outer ring while on and grey while
 * off. A focus outline is drawn first whenever it has keyboard focus.
 */
#include "PowerButton.h"

#include "FocusOutline.h"
#include "Palette.h"

PowerButton::PowerButton()
    : OnOffControl ("Power")
{
}

void PowerButton::paint (juce::Graphics& g)
{
    if (hasKeyboardFocus (false))
        drawFocusOutline (g, getLocalBounds().toFloat(), 3.0f);

    // The circle is the largest square inside a 2 px inset, centred; for example 30 x 24 gives aw
    // 26, ah 20, d 20 and a circle at (5, 2). The jmax keeps a tiny button from giving negative
    // sizes.
    const float aw = juce::jmax (0.0f, (float) getWidth() - 4.0f);
    const float ah = juce::jmax (0.0f, (float) getHeight() - 4.0f);
    const float d = juce::jmin (aw, ah);
    const float r = d * 0.5f;
    const juce::Rectangle<float> circle (2.0f + aw * 0.5f - r, 2.0f + ah * 0.5f - r, d, d);
    const float cx = circle.getCentreX();
    const float cy = circle.getCentreY();

    if (isOn)
    {
        g.setColour (Palette::glowRed.withAlpha (0.25f));
        g.drawEllipse (circle.expanded (2.0f), 2.0f);
    }

    g.setColour (isOn ? Palette::accentRed : Palette::frameGrey);
    g.drawEllipse (circle, 1.5f);

    g.setColour (isOn ? Palette::accentRed : Palette::textGrey);
    const float ir = 0.26f * d;

    // Open at the top, where the stem stands.
    juce::Path arc;
    // Arc angles run clockwise from twelve o'clock, so 0.3 pi to 1.7 pi leaves a 0.6 pi gap
    // centred on the top.
    arc.addCentredArc (cx, cy, ir, ir, 0.0f, 0.3f * juce::MathConstants<float>::pi,
                       1.7f * juce::MathConstants<float>::pi, true);
    g.strokePath (arc, juce::PathStrokeType (1.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    // The stem starts above the arc (1.25 times its radius) and stops just short of the centre.
    g.drawLine (cx, cy - 1.25f * ir, cx, cy - 0.1f * ir, 1.6f);
}
