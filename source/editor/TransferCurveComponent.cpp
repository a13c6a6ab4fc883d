/*
 * Plots saturateSample's output for inputs from -1.5 to +1.5 at the current drive and mode, over a
 * grid split into quarters. It then marks the current input level as a glowing dot on the curve.
 * Each paint recomputes everything from drive, mode and inputLevel, so the owner only sets them
 * and repaints.
 */
#include "TransferCurveComponent.h"

#include "DisplayPanel.h"
#include "Palette.h"
#include "dsp/SaturationCurve.h"

#include <cmath>

namespace
{
const juce::BorderSize<float> plotMargins{ 10.0f, 22.0f, 10.0f, 22.0f }; // top, left, bottom, right
constexpr float inputRange = 1.5f; // the x axis spans -1.5 .. +1.5, the y axis -1 .. +1
} // namespace

void TransferCurveComponent::paint (juce::Graphics& g)
{
    DisplayPanel::paintBackground (g, *this);

    const auto plot = DisplayPanel::getPlotArea (*this, plotMargins);
    const float plotLeft = plot.getX(), plotTop = plot.getY();
    const float plotW = plot.getWidth(), plotH = plot.getHeight();
    const float plotBottom = plotTop + plotH;
    const float midX = plotLeft + plotW * 0.5f;
    const float midY = plotTop + plotH * 0.5f;

    // Five lines each way split the plot into quarters; the middle pair (i = 2) is drawn thicker
    // and brighter as the zero axes.
    for (int i = 0; i <= 4; ++i)
    {
        const float t = 0.25f * (float) i;
        const bool axis = i == 2;
        const float thickness = axis ? 0.9f : 0.6f;
        g.setColour (Palette::frameGrey.withAlpha (axis ? 0.4f : 0.22f));

        const float x = plotLeft + t * plotW;
        g.drawLine (x, plotTop, x, plotBottom, thickness);
        const float y = plotTop + t * plotH;
        g.drawLine (plotLeft, y, plotLeft + plotW, y, thickness);
    }

    g.setColour (Palette::textGrey);
    g.setFont (DisplayPanel::labelFont());
    // Each label is a 9 px tall box whose left edge is x, aligned within its width w.
    const auto label = [&g] (const char* text, float x, float y, float w, juce::Justification just)
    { g.drawText (text, juce::Rectangle<float> (x, y, w, 9.0f), just, true); };

    // Output axis on the left, input axis underneath.
    label ("+1.0", 2.0f, 8.0f, 20.0f, juce::Justification::left);
    label ("0.0", 2.0f, midY - 4.0f, 20.0f, juce::Justification::left);
    label ("-1.0", 2.0f, plotBottom - 4.0f, 20.0f, juce::Justification::left);
    label ("-1.0", 20.0f, plotBottom + 2.0f, 24.0f, juce::Justification::left);
    label ("0.0", midX - 10.0f, plotBottom + 2.0f, 20.0f, juce::Justification::centred);
    label ("+1.0", plotLeft + plotW - 18.0f, plotBottom + 2.0f, 20.0f, juce::Justification::right);

    // Curve values beyond +-1 are drawn at the plot's edge.
    const auto toY = [&] (float y) { return midY - juce::jlimit (-1.0f, 1.0f, y) * plotH * 0.5f; };

    // toY maps +1 to the plot top and -1 to the bottom, so an output of 0.5 lands a quarter of the
    // height above midY. The curve uses about one segment per pixel of plot width, at least 8; a
    // 200 px plot gives 201 points.
    const int numSegments = juce::jmax (8, (int) plotW);
    juce::Path curve;
    for (int j = 0; j <= numSegments; ++j)
    {
        const float t = (float) j / (float) numSegments;
        // t runs from 0 to 1 across the plot and x = 3t - 1.5, so t = 0.5 is input 0 at the plot's
        // centre.
        const float x = 2.0f * inputRange * t - inputRange;
        const juce::Point<float> p (plotLeft + t * plotW, toY (saturateSample (x, drive, mode)));

        if (j == 0)
            curve.startNewSubPath (p);
        else
            curve.lineTo (p);
    }

    g.setColour (Palette::glowRed.withAlpha (0.3f));
    // A wide translucent stroke under a narrow solid one gives the curve a glow.
    g.strokePath (curve, juce::PathStrokeType (3.0f, juce::PathStrokeType::curved, juce::PathStrokeType::butt));
    g.setColour (Palette::accentRed);
    g.strokePath (curve, juce::PathStrokeType (1.5f, juce::PathStrokeType::curved, juce::PathStrokeType::butt));

    // Marks the origin, in the curve colour that is still set.
    g.fillEllipse (midX - 2.0f, midY - 2.0f, 4.0f, 4.0f);

    // The dot's position is limited to the plot, its size is not. A non-finite level shows as silence.
    const float v = std::isfinite (inputLevel) ? inputLevel : 0.0f;
    const float xc = juce::jlimit (-inputRange, inputRange, v);
    // A level of 2 places the dot at input 1.5, on the right edge, with a radius of 7 px.
    const float dotRadius = 2.0f * std::abs (v) + 3.0f;
    // Maps xc back to a pixel column on the curve's scale: xc = 0 gives midX.
    const juce::Point<float> dot (plotLeft + plotW * (xc + inputRange) / (2.0f * inputRange),
                                  toY (saturateSample (xc, drive, mode)));
    g.setColour (Palette::glowRed.withAlpha (0.4f));
    g.fillEllipse (juce::Rectangle<float> (2.0f * dotRadius, 2.0f * dotRadius).withCentre (dot));
}
