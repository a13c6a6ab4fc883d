/*
 * Draws an OnOffControl as a framed lamp beside an upper-case caption. The isOn state lights the
 * lamp and brightens the caption, hover lightens the frame, and keyboard focus on this control
 * adds an outline. Each of these is read fresh in paint, so the enter and exit repaints are enough
 * to keep the hover frame current.
 */
#include "SwitchButton.h"

#include "EmbeddedFonts.h"
#include "FocusOutline.h"
#include "Palette.h"

SwitchButton::SwitchButton (const juce::String& captionText)
    : OnOffControl (captionText)
    , caption (captionText)
{
}

void SwitchButton::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    // Inset by half a pixel so the 1 px outline stroke stays inside the bounds.
    const auto frame = bounds.reduced (0.5f);

    g.setColour (juce::Colour (0xff111111));
    g.fillRoundedRectangle (frame, 2.0f);
    g.setColour (isMouseOver (false) ? Palette::frameGrey : juce::Colour (0xff222222));
    g.drawRoundedRectangle (frame, 2.0f, 1.0f);

    // The lamp: red with a glow when on, a dark socket when off.
    const float d = juce::jmin (8.0f, juce::jmax (0.0f, bounds.getHeight() - 8.0f));
    // d is 8 px in a switch at least 16 px tall and shrinks to leave 4 px above and below in a
    // shorter one, e.g. 6 px in a 14 px switch. The lamp sits 6 px from the left, centred
    // vertically.
    const juce::Rectangle<float> lamp (6.0f, bounds.getCentreY() - d * 0.5f, d, d);
    if (isOn)
    {
        g.setColour (Palette::glowRed.withAlpha (0.25f));
        g.fillEllipse (lamp.expanded (2.0f));
        g.setColour (Palette::accentRed);
        g.fillEllipse (lamp);
    }
    else
    {
        g.setColour (juce::Colour (0xff222222));
        g.fillEllipse (lamp);
        g.setColour (Palette::frameGrey);
        g.drawEllipse (lamp, 1.0f);
    }

    g.setColour (isOn ? juce::Colour (0xffaaaaaa) : Palette::textGrey);
    g.setFont (makeFont (getEmbeddedTypefaces().cinzel, 10.0f, "Regular"));
    // The caption is centred in the space that starts 4 px right of the lamp and ends 4 px before
    // the right edge.
    g.drawText (caption.toUpperCase(), bounds.withTrimmedLeft (lamp.getRight() + 4.0f).withTrimmedRight (4.0f),
                juce::Justification::centred, true);

    if (hasKeyboardFocus (false))
        drawFocusOutline (g, bounds, 2.0f);
}
