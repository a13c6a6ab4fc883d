#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The black panel the displays (transfer curve, waveform, spectrum) draw on: the component less
    a 2-pixel rim, with the plot inset from it by each display's own margins for its axis labels. */
namespace DisplayPanel
{
/** The panel, in local coordinates: the bounds less 2 pixels each side, never negative. */
juce::Rectangle<float> getArea (const juce::Component&);

/** The plot: the panel less `margins` (top, left, bottom, right), never negative. */
juce::Rectangle<float> getPlotArea (const juce::Component&, juce::BorderSize<float> margins);

/** Fills the panel with the display black. */
void paintBackground (juce::Graphics&, const juce::Component&);

/** The font of the axis labels. */
juce::Font labelFont();
} // namespace DisplayPanel
