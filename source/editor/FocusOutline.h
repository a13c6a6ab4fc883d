#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The mark of the control that has keyboard focus: a thin red outline around `area`. */
void drawFocusOutline (juce::Graphics&, juce::Rectangle<float> area, float cornerSize);
