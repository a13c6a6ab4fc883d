#pragma once

#include <juce_graphics/juce_graphics.h>

/** The editor's colours: a dark panel with a single red accent. */
namespace Palette
{
inline const juce::Colour accentRed{ 0xffcc1a1a };    // value arcs, selections, curves, loud meter segments
inline const juce::Colour glowRed{ 0xffff2020 };      // translucent glows under strokes, hottest bars
inline const juce::Colour darkRed{ 0xff661010 };      // quiet spectrum bars (drawn brightened)
inline const juce::Colour meterGreen{ 0xff00cc44 };   // meter segments below -18 dB
inline const juce::Colour meterAmber{ 0xffccaa00 };   // meter segments from -18 dB to -6 dB
inline const juce::Colour frameGrey{ 0xff3a3a3a };    // outlines, grids, tracks
inline const juce::Colour displayBlack{ 0xff000000 }; // display backgrounds
inline const juce::Colour fieldBlack{ 0xff111111 };   // boxes behind text: value strips, idle segments, buttons

// Text, each at least 4.5:1 against every background it is drawn on (EditorContrastTest).
inline const juce::Colour textGrey{ 0xff8f8f8f };    // captions, idle choices, axis and meter labels
inline const juce::Colour readoutGrey{ 0xffaaaaaa }; // readouts, hovered choices, box texts
inline const juce::Colour captionRed{ 0xffff4444 };  // knob captions, maker, the listening note
inline const juce::Colour textWhite{ 0xffffffff };   // values, the title, the selected choice
} // namespace Palette
