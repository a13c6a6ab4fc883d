#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** How the panel's row controls draw one box (a segment of a choice, the compare switch, the copy
    button): dark with grey letters; a lighter outline and letters under the pointer; filled red
    with white letters when selected or lit. */
namespace SegmentLook
{
/** The box inside a control's bounds: 2 px in from each edge. */
juce::Rectangle<float> boxIn (juce::Rectangle<float> bounds);

/** The letter height for a box of height `boxHeight`: 42 % of it, at most 12 px (0 when the box
    is too flat for text). */
float fontHeightFor (float boxHeight);

void draw (juce::Graphics&, juce::Rectangle<float> box, const juce::String& text, bool selected, bool hovered);
} // namespace SegmentLook
