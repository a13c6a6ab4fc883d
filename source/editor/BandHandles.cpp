/*
 * Maps frequencies to positions on a three-piece log axis and keeps the state of the band's two
 * edges: range, frequency, and which edge is hovered, dragged or focused. Mouse events arrive with
 * the plot rectangle, find the handle via edgeAt, and report drags through onDragStart, onDrag and
 * onDragEnd, always in that order and each drag's start paired with its end. setFrequency moves an
 * edge silently, for the owner to mirror outside changes. Drawing and hit testing are inert until
 * both edges have a range.
 */
#include "BandHandles.h"

#include "Palette.h"

#include <cmath>

namespace
{
/** The axis runs from 20 Hz to 20 kHz, logarithmic in three pieces: the span where the band's
    edges can be (40 to 500 Hz) takes bandShare of the width, so that a handle's travel is about
    twice what an even log scale gives it; below and above it share the rest, each still log. */
constexpr double lowestHz = 20.0;
constexpr double bandLowHz = 40.0;
constexpr double bandHighHz = 500.0;
constexpr double highestHz = 20000.0;
constexpr double bandShare = 0.75;

struct Piece
{
    double fromHz, toHz, fromT, toT;
};

// Rebuilt on each call from the constants; each piece maps [fromHz, toHz] logarithmically onto
// [fromT, toT], and adjacent pieces share their ends, so the axis is continuous.
std::array<Piece, 3> pieces()
{
    const double below = std::log (bandLowHz / lowestHz), above = std::log (highestHz / bandHighHz);
    const double belowShare = (1.0 - bandShare) * below / (below + above);
    return { { { lowestHz, bandLowHz, 0.0, belowShare },
               { bandLowHz, bandHighHz, belowShare, belowShare + bandShare },
               { bandHighHz, highestHz, belowShare + bandShare, 1.0 } } };
}

juce::String frequencyText (float hz) { return juce::String (juce::roundToInt (hz)) + " HZ"; }
} // namespace

double BandHandles::frequencyToPosition (double hz)
{
    const auto all = pieces();
    // Example: 100 Hz is in the middle piece, at 0.040 + 0.75 * ln 2.5 / ln 12.5 ≈ 0.040 + 0.272 ≈
    // 0.31. Positive frequencies outside 20 Hz-20 kHz continue the outer pieces' slopes, giving
    // positions outside 0..1.
    const auto& piece = hz < bandLowHz ? all[0] : hz < bandHighHz ? all[1] : all[2];
    return piece.fromT
           + (piece.toT - piece.fromT) * std::log (hz / piece.fromHz) / std::log (piece.toHz / piece.fromHz);
}

double BandHandles::positionToFrequency (double t)
{
    const auto all = pieces();
    // The inverse chooses its piece by the same boundaries in position, so the two round-trip.
    const auto& piece = t < all[1].fromT ? all[0] : t < all[2].fromT ? all[1] : all[2];
    return piece.fromHz
           * std::exp ((t - piece.fromT) / (piece.toT - piece.fromT) * std::log (piece.toHz / piece.fromHz));
}

float BandHandles::frequencyToX (juce::Rectangle<float> plot, double hz)
{
    return (float) (plot.getX() + plot.getWidth() * frequencyToPosition (hz));
}

double BandHandles::xToFrequency (juce::Rectangle<float> plot, float x)
{
    // A zero-width plot would divide by zero; it reads as 20 Hz.
    if (plot.getWidth() <= 0.0f)
        return lowestHz;
    return positionToFrequency ((double) (x - plot.getX()) / (double) plot.getWidth());
}

void BandHandles::setRange (Edge edge, Range range)
{
    auto& e = edges[(size_t) edge];
    e.range = range;
    // An edge counts as having a range only when the range is non-empty and starts above 0 Hz; the
    // frequency starts at the default, limited to the range.
    e.hasRange = range.maximumHz > range.minimumHz && range.minimumHz > 0.0f;
    e.hz = juce::jlimit (range.minimumHz, range.maximumHz, range.defaultHz);
}

bool BandHandles::isActive() const noexcept { return edges[0].hasRange && edges[1].hasRange; }

bool BandHandles::setFrequency (Edge edge, float hz)
{
    auto& e = edges[(size_t) edge];
    // A non-finite value keeps the current frequency. No callbacks run here: this is for the owner
    // to mirror changes it made itself.
    const float limited = std::isfinite (hz) ? juce::jlimit (e.range.minimumHz, e.range.maximumHz, hz) : e.hz;
    if (juce::exactlyEqual (limited, e.hz))
        return false;
    e.hz = limited;
    return true;
}

bool BandHandles::setByKeyboard (Edge edge, float hz)
{
    auto& e = edges[(size_t) edge];
    if (! e.hasRange || ! std::isfinite (hz))
        return false;
    const float limited = juce::jlimit (e.range.minimumHz, e.range.maximumHz, hz);
    if (juce::exactlyEqual (limited, e.hz))
        return false;

    // The three callbacks run back to back, so each keyboard step reaches the owner as a complete
    // drag of one change.
    e.hz = limited;
    if (onDragStart)
        onDragStart (edge);
    if (onDrag)
        onDrag (edge, limited);
    if (onDragEnd)
        onDragEnd (edge);
    return true;
}

BandHandles::Edge BandHandles::edgeAt (juce::Rectangle<float> plot, juce::Point<float> position) const
{
    // Pointers above or below the plot, or an inactive band, grab nothing.
    if (! isActive() || position.y < plot.getY() || position.y > plot.getBottom())
        return none;

    const float lowX = frequencyToX (plot, edges[0].hz);
    const float highX = frequencyToX (plot, edges[1].hz);
    const float toLow = std::abs (position.x - lowX);
    const float toHigh = std::abs (position.x - highX);
    if (juce::jmin (toLow, toHigh) > grabDistance)
        return none;

    // Where the handles meet, the side of the pointer decides.
    if (juce::approximatelyEqual (toLow, toHigh))
        return position.x < lowX ? low : high;
    return toLow < toHigh ? low : high;
}

void BandHandles::paintShading (juce::Graphics& g, juce::Rectangle<float> plot) const
{
    if (! isActive())
        return;

    const float left = frequencyToX (plot, edges[0].hz);
    const float right = frequencyToX (plot, edges[1].hz);
    g.setColour (Palette::accentRed.withAlpha (0.15f));
    // jmax keeps the shading's width at zero rather than negative should right lie left of left.
    g.fillRect (
        juce::Rectangle<float>::leftTopRightBottom (left, plot.getY(), juce::jmax (left, right), plot.getBottom()));
}

void BandHandles::paintHandles (juce::Graphics& g, juce::Rectangle<float> plot, const juce::Font& labelFont) const
{
    if (! isActive())
        return;

    for (auto edge : { low, high })
    {
        const float x = frequencyToX (plot, edges[(size_t) edge].hz);
        const bool active = edge == hovered || edge == dragged || edge == focused;

        // Light lines, so they stand out on the red bars; brighter with a glow while in hand.
        if (active)
        {
            g.setColour (Palette::glowRed.withAlpha (0.3f));
            g.drawLine (x, plot.getY(), x, plot.getBottom(), 3.0f);
        }
        g.setColour (active ? juce::Colour (0xffffffff) : juce::Colour (0xffaaaaaa));
        g.drawLine (x, plot.getY(), x, plot.getBottom(), 1.0f);

        // The grip: a small tab at the top, pointing into the band.
        juce::Path grip;
        const float dir = edge == low ? 1.0f : -1.0f;
        grip.addTriangle (x, plot.getY(), x + dir * 6.0f, plot.getY(), x, plot.getY() + 8.0f);
        g.fillPath (grip);

        if (active)
        {
            const float w = 40.0f;
            // The low edge's label sits left of its line and the high edge's right of it, both
            // kept inside the plot; the jmax keeps the limits in order when the plot is narrower
            // than the 40-pixel label.
            const float labelX = juce::jlimit (plot.getX(), juce::jmax (plot.getX(), plot.getRight() - w),
                                               edge == low ? x - w - 3.0f : x + 3.0f);
            g.setColour (juce::Colour (0xffaaaaaa));
            g.setFont (labelFont);
            g.drawText (frequencyText (edges[(size_t) edge].hz),
                        juce::Rectangle<float> (labelX, plot.getY() + 8.0f, w, 10.0f),
                        edge == low ? juce::Justification::centredRight : juce::Justification::centredLeft, true);
        }
    }
}

bool BandHandles::mouseMove (juce::Rectangle<float> plot, juce::Point<float> position)
{
    const auto edge = edgeAt (plot, position);
    if (edge == hovered)
        return false;
    hovered = edge;
    return true;
}

bool BandHandles::mouseExit()
{
    // While a drag is on, the handle stays hovered so it remains lit when the pointer leaves the
    // component.
    if (hovered == none || dragged != none)
        return false;
    hovered = none;
    return true;
}

bool BandHandles::mouseDown (juce::Rectangle<float> plot, juce::Point<float> position)
{
    dragged = edgeAt (plot, position);
    dragChanged = false;
    pressX = position.x;
    anchorPointerX = position.x;
    lastPointerX = position.x;
    // Anchoring to the handle's own x means the drag moves it by the pointer's offset instead of
    // snapping it under the pointer.
    anchorHandleX = dragged != none ? frequencyToX (plot, edges[(size_t) dragged].hz) : position.x;
    fineDrag = false;
    hovered = dragged;
    return dragged != none;
}

bool BandHandles::mouseDrag (juce::Rectangle<float> plot, juce::Point<float> position, bool fine)
{
    if (dragged == none)
        return false;

    auto& e = edges[(size_t) dragged];
    // A change between fine and normal pace starts from where the handle is now.
    if (fine != fineDrag)
    {
        anchorHandleX = frequencyToX (plot, e.hz);
        anchorPointerX = lastPointerX;
        fineDrag = fine;
    }
    const float x = anchorHandleX + (position.x - anchorPointerX) * (fine ? 0.1f : 1.0f);
    const auto hz = juce::jlimit (e.range.minimumHz, e.range.maximumHz, (float) xToFrequency (plot, x));
    if (! dragChanged)
    {
        // A press that has not moved by a pixel is a click, not a drag.
        if (std::abs (position.x - pressX) < 1.0f)
            return false;
        dragChanged = true;
        if (onDragStart)
            onDragStart (dragged);
    }

    e.hz = hz;
    lastPointerX = position.x;
    if (onDrag)
        onDrag (dragged, hz);
    return true;
}

bool BandHandles::mouseUp (juce::Rectangle<float> plot, juce::Point<float> position)
{
    if (dragged == none)
        return false;

    const auto edge = dragged;
    dragged = none;
    // onDragEnd runs only for a drag that reached onDragStart, so start and end stay paired and a
    // plain click reports nothing.
    if (dragChanged && onDragEnd)
        onDragEnd (edge);
    dragChanged = false;
    // Hover is recomputed where the button was released, since the pointer may now be away from
    // the handle.
    hovered = edgeAt (plot, position);
    return true;
}

bool BandHandles::mouseDoubleClick (juce::Rectangle<float> plot, juce::Point<float> position)
{
    const auto edge = edgeAt (plot, position);
    if (edge == none)
        return false;
    // The frequency itself is left as it is here; only onReset hears of the double-click.
    if (onReset)
        onReset (edge);
    return true;
}
