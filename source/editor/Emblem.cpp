/*
 * Strokes the emblem as three layers in one colour: the outer hexagon, the hexagram at 0.7 of the
 * stroke width, and six spokes at 0.55 of it.
 */
#include "Emblem.h"

#include <array>
#include <cmath>

void drawEmblem (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour, float strokeWidth)
{
    const auto centre = area.getCentre();
    const float r = juce::jmin (area.getWidth(), area.getHeight()) * 0.5f;

    // Vertex 0 points left, vertex 3 right: flat top and bottom edges.
    std::array<juce::Point<float>, 6> v;
    for (size_t j = 0; j < v.size(); ++j)
    {
        // Steps of 60 degrees start at -90. Because y is the centre minus r·cos, vertices 1 and 2
        // share the top row at 0.866 r above the centre, and the order runs clockwise on screen.
        const float phi = ((float) j / 6.0f) * juce::MathConstants<float>::twoPi - juce::MathConstants<float>::halfPi;
        v[j] = { centre.x + r * std::sin (phi), centre.y - r * std::cos (phi) };
    }

    g.setColour (colour);

    juce::Path hexagon;
    hexagon.startNewSubPath (v[0]);
    for (size_t j = 1; j < v.size(); ++j)
        hexagon.lineTo (v[j]);
    hexagon.closeSubPath();
    g.strokePath (hexagon, juce::PathStrokeType (strokeWidth));

    juce::Path hexagram;
    hexagram.addTriangle (v[0], v[2], v[4]);
    hexagram.addTriangle (v[1], v[3], v[5]);
    g.strokePath (hexagram, juce::PathStrokeType (0.7f * strokeWidth));

    for (const auto& vertex : v)
        g.drawLine ({ centre, vertex }, 0.55f * strokeWidth);
}
