/*
 * Draws one boxed, labelled segment for the panel's row controls. boxIn insets a control's bounds,
 * fontHeightFor scales the letters to the box, and draw fills, outlines and labels it. In every
 * colour choice, selected takes precedence over hovered.
 */
#include "SegmentLook.h"

#include "EmbeddedFonts.h"
#include "Palette.h"

namespace SegmentLook
{
juce::Rectangle<float> boxIn (juce::Rectangle<float> bounds)
{
    // Width and height are clamped at 0, so bounds narrower than 4 px give an empty box rather
    // than a negative one.
    return { bounds.getX() + 2.0f, bounds.getY() + 2.0f, juce::jmax (0.0f, bounds.getWidth() - 4.0f),
             juce::jmax (0.0f, bounds.getHeight() - 4.0f) };
}

// A 20 px box gives 8.4 px letters, while a 40 px box is capped at 12 px.
float fontHeightFor (float boxHeight) { return juce::jmin (0.42f * boxHeight, 12.0f); }

void draw (juce::Graphics& g, juce::Rectangle<float> box, const juce::String& text, bool selected, bool hovered)
{
    g.setColour (selected ? Palette::accentRed : juce::Colour (0xff111111));
    g.fillRoundedRectangle (box, 2.0f);

    g.setColour (selected ? Palette::accentRed : hovered ? Palette::frameGrey : juce::Colour (0xff222222));
    g.drawRoundedRectangle (box, 2.0f, 1.0f);

    g.setColour (selected ? juce::Colour (0xffffffff) : hovered ? juce::Colour (0xffaaaaaa) : Palette::textGrey);
    const float fontHeight = fontHeightFor (box.getHeight());
    if (fontHeight > 0.0f) // a control too flat for text keeps its boxes
    {
        g.setFont (makeFont (getEmbeddedTypefaces().cinzel, juce::jmax (fontHeight, 1.0f), "Regular"));
        g.drawText (text, box, juce::Justification::centred, true);
    }
}
} // namespace SegmentLook
