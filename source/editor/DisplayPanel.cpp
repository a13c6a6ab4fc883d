/*
 * Computes the panel and plot rectangles that every display shares, and paints the panel. Both are
 * rebuilt from the component's current size on each call, so they follow resizing with no stored
 * state.
 */
#include "DisplayPanel.h"

#include "EmbeddedFonts.h"
#include "Palette.h"

namespace DisplayPanel
{
namespace
{
constexpr float rim = 2.0f;
}

juce::Rectangle<float> getArea (const juce::Component& display)
{
    // Example: a 100 by 60 component gives a panel at 2, 2 of 96 by 56; below 4 pixels across, the
    // width stays 0.
    return { rim, rim, juce::jmax (0.0f, (float) display.getWidth() - 2.0f * rim),
             juce::jmax (0.0f, (float) display.getHeight() - 2.0f * rim) };
}

juce::Rectangle<float> getPlotArea (const juce::Component& display, juce::BorderSize<float> margins)
{
    const auto panel = getArea (display);
    return { panel.getX() + margins.getLeft(), panel.getY() + margins.getTop(),
             juce::jmax (0.0f, panel.getWidth() - margins.getLeftAndRight()),
             juce::jmax (0.0f, panel.getHeight() - margins.getTopAndBottom()) };
}

void paintBackground (juce::Graphics& g, const juce::Component& display)
{
    g.setColour (Palette::displayBlack);
    g.fillRect (getArea (display));
}

juce::Font labelFont() { return makeFont (getEmbeddedTypefaces().bebasNeue, 10.5f, "Regular"); }
} // namespace DisplayPanel
