#pragma once

#include <array>
#include <functional>

#include <juce_gui_basics/juce_gui_basics.h>

/** The processed band as it is drawn over the spectrum: the span between the two edges is shaded
    and each edge carries a handle that the mouse drags along the log frequency axis. Knows
    nothing of parameters: the owner gives each edge its range and current frequency and hears of
    drags through the callbacks. Positions are in the owner's coordinates, with `plot` the
    spectrum's plot rectangle (20 Hz at its left, 20 kHz at its right, the edges' span 40 to
    500 Hz widened to three quarters of it: see frequencyToPosition). */
class BandHandles
{
public:
    enum Edge
    {
        none = -1,
        low = 0,
        high = 1
    };

    struct Range
    {
        float minimumHz = 0.0f, maximumHz = 0.0f, defaultHz = 0.0f;
    };

    /** Half the width, in pixels, of the zone around a handle that the mouse grabs. */
    static constexpr float grabDistance = 5.0f;

    /** Where `hz` sits across the axis, 0 at 20 Hz to 1 at 20 kHz: logarithmic within each of
        20-40 Hz, 40-500 Hz (three quarters of the width) and 500 Hz-20 kHz; and its inverse. */
    static double frequencyToPosition (double hz);
    static double positionToFrequency (double position);

    static float frequencyToX (juce::Rectangle<float> plot, double hz);
    static double xToFrequency (juce::Rectangle<float> plot, float x);

    /** Both edges need a range before the band is drawn or can be dragged. */
    void setRange (Edge, Range);
    Range getRange (Edge edge) const noexcept { return edges[(size_t) edge].range; }
    bool isActive() const noexcept;

    /** The edge's frequency, limited to its range; true when it changed. */
    bool setFrequency (Edge, float hz);
    float getFrequency (Edge edge) const noexcept { return edges[(size_t) edge].hz; }

    /** Moves an edge to `hz` (limited to its range) as one complete gesture, through the drag
        callbacks; true when it changed. For the keyboard. */
    bool setByKeyboard (Edge, float hz);

    /** The edge whose control has keyboard focus; drawn like a hovered one. */
    void setFocusedEdge (Edge edge) noexcept { focused = edge; }
    Edge getFocusedEdge() const noexcept { return focused; }

    /** The handle under `position`: the nearer one within grabDistance, or none. */
    Edge edgeAt (juce::Rectangle<float> plot, juce::Point<float> position) const;

    void paintShading (juce::Graphics&, juce::Rectangle<float> plot) const;
    void paintHandles (juce::Graphics&, juce::Rectangle<float> plot, const juce::Font& labelFont) const;

    // Mouse events, each true when the picture changed.
    bool mouseMove (juce::Rectangle<float> plot, juce::Point<float> position);
    bool mouseExit();
    bool mouseDown (juce::Rectangle<float> plot, juce::Point<float> position);
    /** The handle moves with the pointer from where it was when grabbed (no jump to the
        pointer); `fine` (Shift or Ctrl held) moves it a tenth as far. */
    bool mouseDrag (juce::Rectangle<float> plot, juce::Point<float> position, bool fine = false);
    bool mouseUp (juce::Rectangle<float> plot, juce::Point<float> position);
    bool mouseDoubleClick (juce::Rectangle<float> plot, juce::Point<float> position);

    Edge getHoveredEdge() const noexcept { return hovered; }
    Edge getDraggedEdge() const noexcept { return dragged; }

    std::function<void (Edge)> onDragStart;      // before the first change of a drag
    std::function<void (Edge, float hz)> onDrag; // the dragged handle's frequency, in range
    std::function<void (Edge)> onDragEnd;        // after the last change of a drag
    std::function<void (Edge)> onReset;          // a double-click: back to the default

private:
    struct EdgeState
    {
        Range range;
        float hz = 0.0f;
        bool hasRange = false;
    };

    std::array<EdgeState, 2> edges{};
    Edge hovered = none, dragged = none, focused = none;
    bool dragChanged = false;
    float pressX = 0.0f;
    float anchorPointerX = 0.0f, anchorHandleX = 0.0f; // where the pointer and handle were at the last change of pace
    float lastPointerX = 0.0f;
    bool fineDrag = false;
};
