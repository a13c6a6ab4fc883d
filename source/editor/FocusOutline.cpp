/*
 * Paints the keyboard-focus mark: a one-pixel accent outline kept inside the area.
 */
#include "FocusOutline.h"

#include "Palette.h"

void drawFocusOutline (juce::Graphics& g, juce::Rectangle<float> area, float cornerSize)
{
    g.setColour (Palette::accentRed.withAlpha (0.9f));
    g.drawRoundedRectangle (area.reduced (0.5f), cornerSize, 1.0f);
}
