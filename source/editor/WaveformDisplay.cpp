/*
 * Paints a filled min/max envelope of a shared waveform history over a panel background, a faint
 * centred emblem, a centre line and a 0 to 4 second time scale. takeSnapshot copies the history
 * into shownMin and shownMax, rotating the ring so that the point at writeIndex comes first and
 * limiting each sample to -1..1. paint draws only from those copies. It takes a snapshot itself
 * only while the copies are unsized, so otherwise it shows whatever the owner's last takeSnapshot
 * call read.
 */
#include "WaveformDisplay.h"

#include "DisplayPanel.h"
#include "Emblem.h"
#include "Palette.h"

#include <atomic>
#include <cmath>

namespace
{
// The 16-pixel bottom margin leaves room for the time labels, which are drawn 1 pixel below the
// plot and are 9 pixels high.
const juce::BorderSize<float> plotMargins{ 4.0f, 4.0f, 16.0f, 4.0f }; // top, left, bottom, right
constexpr float amplitudeScale = 0.46f;                               // full scale fills 92 % of the plot height

// The audio thread keeps writing the history while we paint: read each value with a relaxed
// atomic load so the display never blocks it. A torn picture only lasts one frame.
template <typename T>
T readShared (const T& value) noexcept
{
    // std::atomic_ref needs a non-const reference even for a load; the cast only lets it wrap the
    // value, and nothing is written through it.
    return std::atomic_ref<T> (const_cast<T&> (value)).load (std::memory_order_relaxed);
}

// NaN or infinity becomes 0, drawn on the centre line, and anything else is clamped, so no point
// lies further than amplitudeScale * plotH from midY.
float limitSample (float v) noexcept { return std::isfinite (v) ? juce::jlimit (-1.0f, 1.0f, v) : 0.0f; }
} // namespace

void WaveformDisplay::paint (juce::Graphics& g)
{
    DisplayPanel::paintBackground (g, *this);

    const auto plot = DisplayPanel::getPlotArea (*this, plotMargins);
    const float plotLeft = plot.getX(), plotTop = plot.getY();
    const float plotW = plot.getWidth(), plotH = plot.getHeight();
    const float midY = plotTop + plotH * 0.5f;

    drawEmblem (g, { plotLeft + plotW * 0.5f - 40.0f, midY - 40.0f, 80.0f, 80.0f },
                Palette::accentRed.withAlpha (0.06f), 1.2f);

    g.setColour (Palette::frameGrey.withAlpha (0.2f));
    g.drawLine (plotLeft, midY, plotLeft + plotW, midY, 1.0f);

    g.setColour (Palette::textGrey);
    g.setFont (DisplayPanel::labelFont());
    // Five labels sit at quarter widths, each in a 28-pixel box centred on its tick; with plotW
    // 400, "2.0s" is centred at plotLeft + 200 and its box starts at plotLeft + 186.
    for (int i = 0; i <= 4; ++i)
        g.drawText (
            juce::String (i) + ".0s",
            juce::Rectangle<float> (plotLeft + 0.25f * (float) i * plotW - 14.0f, plotTop + plotH + 1.0f, 28.0f, 9.0f),
            juce::Justification::centred, true);

    if (history == nullptr)
        return;

    constexpr int numPoints = WaveformHistory::numPoints;
    // Before the first snapshot the vectors are empty and indexing them would fail, so they are
    // filled here; after that, paint redraws the owner's last snapshot unchanged.
    if ((int) shownMin.size() != numPoints)
        (void) takeSnapshot();
    const float amp = amplitudeScale * plotH;

    juce::Path top, bottom;
    // The minima are kept so the closed outline can walk back along them from right to left.
    float bottomY[numPoints];

    for (int i = 0; i < numPoints; ++i)
    {
        const float x = plotLeft + ((float) i / (float) (numPoints - 1)) * plotW;
        // Screen y grows downward, so a positive maximum is subtracted from midY to move up.
        const float yTop = midY - shownMax[(size_t) i] * amp;
        bottomY[i] = midY - shownMin[(size_t) i] * amp;

        if (i == 0)
        {
            top.startNewSubPath (x, yTop);
            bottom.startNewSubPath (x, bottomY[i]);
        }
        else
        {
            top.lineTo (x, yTop);
            bottom.lineTo (x, bottomY[i]);
        }
    }

    // The envelope: along the maxima left to right, back along the minima.
    juce::Path outline (top);
    for (int i = numPoints - 1; i >= 0; --i)
        outline.lineTo (plotLeft + ((float) i / (float) (numPoints - 1)) * plotW, bottomY[i]);
    outline.closeSubPath();

    g.setColour (Palette::accentRed.withAlpha (0.55f));
    g.fillPath (outline);

    g.setColour (Palette::accentRed.withAlpha (0.9f));
    // Both edges are stroked over the translucent fill, so a stretch where min equals max still
    // shows as a line.
    g.strokePath (top, juce::PathStrokeType (1.0f));
    g.strokePath (bottom, juce::PathStrokeType (1.0f));
}

bool WaveformDisplay::takeSnapshot()
{
    if (history == nullptr)
        return false;

    constexpr int numPoints = WaveformHistory::numPoints;
    const int writeIndex = readShared (history->writeIndex);
    // writeIndex is taken as the oldest point; a value outside 0..numPoints-1 falls back to 0
    // instead of indexing outside the arrays.
    const int oldest = juce::isPositiveAndBelow (writeIndex, numPoints) ? writeIndex : 0;

    // A resize counts as a change, so the first snapshot always reports one, even for a silent
    // history.
    bool changed = (int) shownMin.size() != numPoints;
    shownMin.resize ((size_t) numPoints);
    shownMax.resize ((size_t) numPoints);
    for (int i = 0; i < numPoints; ++i)
    {
        // With numPoints 400 and oldest 390, i = 0 reads slot 390 and i = 10 wraps round to slot
        // 0.
        const int idx = (oldest + i) % numPoints;
        const float lo = limitSample (readShared (history->minValues[idx]));
        const float hi = limitSample (readShared (history->maxValues[idx]));
        // Once a difference has been found the comparisons are skipped, but every point is still
        // copied.
        changed = changed || ! juce::exactlyEqual (lo, shownMin[(size_t) i])
                  || ! juce::exactlyEqual (hi, shownMax[(size_t) i]);
        shownMin[(size_t) i] = lo;
        shownMax[(size_t) i] = hi;
    }
    return changed;
}
