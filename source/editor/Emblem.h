#pragma once

#include <juce_graphics/juce_graphics.h>

/** Paints the emblem, a hexagon around a hexagram with six spokes, centred in `area` and sized
    by its shorter side. Leaves `colour` as the context's current colour. */
void drawEmblem (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour, float strokeWidth);
