#include "SegmentedControl.h"

#include "EmbeddedFonts.h"
#include "Palette.h"

void SegmentedControl::setSelectedIndex (int index)
{
    if (index == selectedIndex)
        return;

    selectedIndex = index;
    repaint();
}

int SegmentedControl::segmentAt (float x) const noexcept
{
    const int n = segments.size();
    if (n == 0 || getWidth() <= 0)
        return -1;

    const float segW = (float) getWidth() / (float) n;
    const int idx = (int) (x / segW);
    return juce::isPositiveAndBelow (idx, n) ? idx : -1;
}

void SegmentedControl::mouseMove (const juce::MouseEvent& e)
{
    const int idx = segmentAt (e.position.x);
    if (idx == hoveredIndex)
        return;

    hoveredIndex = idx;
    repaint();
}

void SegmentedControl::mouseExit (const juce::MouseEvent&)
{
    if (hoveredIndex == -1)
        return;

    hoveredIndex = -1;
    repaint();
}

void SegmentedControl::mouseDown (const juce::MouseEvent& e)
{
    const int idx = segmentAt (e.position.x);
    if (idx == -1 || idx == selectedIndex)
        return;

    selectedIndex = idx;
    repaint();

    if (onChange)
        onChange (idx);
}

void SegmentedControl::paint (juce::Graphics& g)
{
    const int n = segments.size();
    if (n == 0)
        return;

    const float segW = (float) getWidth() / (float) n;
    const float innerH = juce::jmax (0.0f, (float) getHeight() - 4.0f);
    const float fontHeight = juce::jmin (0.42f * innerH, 12.0f);
    const auto font = makeFont (getEmbeddedTypefaces().cinzel, juce::jmax (fontHeight, 1.0f), "Regular");

    for (int i = 0; i < n; ++i)
    {
        const bool selected = i == selectedIndex;
        const bool hovered = i == hoveredIndex;
        const juce::Rectangle<float> r ((float) i * segW + 2.0f, 2.0f, juce::jmax (0.0f, segW - 4.0f), innerH);

        g.setColour (selected ? Palette::accentRed : juce::Colour (0xff111111));
        g.fillRoundedRectangle (r, 2.0f);

        g.setColour (selected ? Palette::accentRed : hovered ? Palette::frameGrey : juce::Colour (0xff222222));
        g.drawRoundedRectangle (r, 2.0f, 1.0f);

        g.setColour (selected  ? juce::Colour (0xffffffff)
                     : hovered ? juce::Colour (0xffaaaaaa)
                               : juce::Colour (0xff555555));
        if (fontHeight > 0.0f) // a control too flat for text keeps its segments
        {
            g.setFont (font);
            g.drawText (segments[i], r, juce::Justification::centred, true);
        }
    }
}
