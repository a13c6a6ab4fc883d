/*
 * A two-channel segmented level meter. updateLevel runs per channel with the time since the
 * previous update and converts a linear peak to dB. It keeps a level with instant attack and
 * exponential release, plus a peak that holds for 3 s before falling. paint lays out L and R rows
 * above a dB scale, and drawBar lights segments up to the level plus one peak segment.
 * getShownSegments returns the same counts paint uses, so a caller can tell whether the drawing
 * would change.
 */
#include "VUMeterComponent.h"

#include "EmbeddedFonts.h"
#include "Palette.h"

#include <cmath>
#include <limits>

namespace
{
constexpr float scaleSpanDb = VUMeterComponent::ceilingDb - VUMeterComponent::floorDb; // 63 dB
constexpr float releaseRate = 12.0f;                                                   // 1 / s, about 83 ms
constexpr float peakFallRate = 4.0f;                                                   // 1 / s, about 250 ms
constexpr float peakHoldTime = 3.0f;                                                   // s
constexpr int scaleMarks[] = { -60, -48, -36, -24, -12, -6, -3, 0, 3 };

int segmentCount (float db) noexcept
{
    const float fraction = juce::jlimit (0.0f, 1.0f, (db - VUMeterComponent::floorDb) / scaleSpanDb);
    // Maps the floor to 0 lit segments and the ceiling to all of them, after clamping levels
    // outside that span.
    return (int) std::lrint (fraction * (float) VUMeterComponent::numSegments); // ties to even
}
} // namespace

void VUMeterComponent::updateLevel (int channel, float linearPeak, float dtSeconds)
{
    // Only channels 0 and 1 have state; any other channel is ignored.
    if (! juce::isPositiveAndBelow (channel, 2))
        return;

    // NaN counts as silence and +inf as the largest level, so the ballistics stay finite.
    const float x = std::isnan (linearPeak) ? 0.0f : juce::jmin (linearPeak, std::numeric_limits<float>::max());
    // Zero, negative input and anything quieter than floorDb all read as floorDb; a peak of 1.0
    // reads as 0 dB.
    const float db = x > 0.0f ? juce::jmax (20.0f * std::log10 (x), floorDb) : floorDb;

    float& level = displayDb[channel];
    // Rises at once. When falling, it moves a fraction of the gap per call: at 60 updates a second
    // it covers 12 / 60 = 0.2 of the way, and a dt of 1 / 12 s or more jumps straight to the new
    // level.
    if (db > level)
        level = db;
    else
        level += juce::jmin (releaseRate * dtSeconds, 1.0f) * (db - level);

    float& peak = peakDb[channel];
    float& held = peakHoldSeconds[channel];
    // A new peak at or above the held one restarts the hold timer.
    if (db >= peak)
    {
        peak = db;
        held = 0.0f;
    }
    else
    {
        held += dtSeconds;
        // After 3 s without a new peak it decays toward floorDb, not toward the current level. The
        // rate is 4 per second, and a dt of 0.25 s or more drops it to floorDb at once.
        if (held > peakHoldTime)
            peak += juce::jmin (peakFallRate * dtSeconds, 1.0f) * (floorDb - peak);
    }
}

void VUMeterComponent::drawBar (juce::Graphics& g, juce::Rectangle<float> r, int channel)
{
    if (! juce::isPositiveAndBelow (channel, 2))
        return;

    const float pitch = r.getWidth() / (float) numSegments;
    const int lit = segmentCount (displayDb[channel]);
    const int peakCount = segmentCount (peakDb[channel]);

    for (int i = 0; i < numSegments; ++i)
    {
        // The dB at segment i's left edge; the colour changes at -18 and -6 dB.
        const float segDb = ((float) i / (float) numSegments) * scaleSpanDb + floorDb;
        const auto colour = segDb < -18.0f  ? Palette::meterGreen
                            : segDb < -6.0f ? Palette::meterAmber
                                            : Palette::accentRed;
        // The peak shows as the single segment peakCount - 1, the topmost one it would light; a
        // peak at the floor shows none.
        const bool on = i < lit || (peakCount > 0 && i == peakCount - 1);

        g.setColour (on ? colour : colour.withAlpha (0.15f));
        // Each segment takes 72 % of its pitch with a 14 % gap on either side, so a 10 px pitch
        // gives a 7.2 px segment starting 1.4 px in.
        g.fillRoundedRectangle (r.getX() + (float) i * pitch + 0.14f * pitch, r.getY() + 1.0f,
                                juce::jmax (0.0f, 0.72f * pitch), juce::jmax (0.0f, r.getHeight() - 2.0f), 1.0f);
    }
}

void VUMeterComponent::paint (juce::Graphics& g)
{
    const auto& typefaces = getEmbeddedTypefaces();
    const float W = (float) getWidth();
    const float H = (float) getHeight();

    // The channel letters take the first 16 px and the scale the bottom 12 px; the rest splits
    // evenly into the L and R rows.
    const float labelW = juce::jmin (W, 16.0f);
    const float bx = labelW;
    const float bw = W - labelW;
    const float scaleH = juce::jmin (H, 12.0f);
    const float rowsH = H - scaleH;
    const float r0 = rowsH * 0.5f;
    const float r1 = rowsH - r0;

    g.setFont (makeFont (typefaces.bebasNeue, 10.0f, "Regular"));
    g.setColour (Palette::textGrey);
    g.drawText ("L", juce::Rectangle<float> (0.0f, 0.0f, labelW, juce::jmax (0.0f, r0)), juce::Justification::centred,
                true);
    g.drawText ("R", juce::Rectangle<float> (0.0f, r0, labelW, juce::jmax (0.0f, r1)), juce::Justification::centred,
                true);

    // Each bar is inset 2 px at the top and bottom of its row.
    drawBar (g, { bx, 2.0f, juce::jmax (0.0f, bw), juce::jmax (0.0f, r0 - 4.0f) }, 0);
    drawBar (g, { bx, r0 + 2.0f, juce::jmax (0.0f, bw), juce::jmax (0.0f, r1 - 4.0f) }, 1);

    g.setColour (Palette::textGrey);
    g.setFont (makeFont (typefaces.bebasNeue, 9.5f, "Regular"));
    for (const int db : scaleMarks)
    {
        // Centred under its segment edge, but kept whole inside the meter at the right end.
        const float x = juce::jmin (bx + bw * ((float) db - floorDb) / scaleSpanDb - 12.0f, (float) getWidth() - 24.0f);
        const bool atEnd = juce::exactlyEqual (x, (float) getWidth() - 24.0f);
        g.drawText ((db > 0 ? "+" : "") + juce::String (db), juce::Rectangle<float> (x, H - scaleH, 24.0f, 10.0f),
                    atEnd ? juce::Justification::centredRight : juce::Justification::centred, true);
    }
}

std::array<int, 4> VUMeterComponent::getShownSegments() const noexcept
{
    // The order is L level, L peak, R level, R peak.
    return { segmentCount (displayDb[0]), segmentCount (peakDb[0]), segmentCount (displayDb[1]),
             segmentCount (peakDb[1]) };
}
