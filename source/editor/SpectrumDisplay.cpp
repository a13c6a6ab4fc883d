/*
 * Paints a dB grid, then either the analyser's log-spaced spectrum bars with a draggable processed
 * band, or five harmonic bars. The spectrum view is used only when viewMode is 0 and an analyser
 * is set; otherwise paint draws the harmonics. Mouse events are passed to the band member, with
 * moves, presses and double clicks only while the spectrum shows. When band reports a change, the
 * cursor is updated and the component repaints; during a drag, the two edge controls are also
 * moved to follow their handles. takeSnapshot quantises what would be drawn, so the owner can skip
 * repaints when nothing visible changed.
 */
#include "SpectrumDisplay.h"

#include "DisplayPanel.h"
#include "EmbeddedFonts.h"
#include "Palette.h"

#include <cmath>

namespace
{
// The 24 px left margin holds the dB labels drawn from x 2 to 24, and the bottom margin holds the
// frequency and harmonic labels under the plot.
const juce::BorderSize<float> plotMargins{ 8.0f, 24.0f, 18.0f, 24.0f }; // top, left, bottom, right

// The analyser's band values span 0 .. -120 dB.
constexpr int dbGridSteps = 6;
constexpr float dbPerStep = 20.0f;
// Six steps of 20 dB cover 120 dB, so the grid has seven lines: 0 at the top and -120 at the
// bottom.
constexpr float dbRange = 120.0f;

struct FrequencyMark
{
    double hz;
    const char* text;
};

// A grid line at each; the axis widens 40 to 500 Hz, so only some carry a label, and the lines
// bunched above 500 Hz show how much narrower that part is.
constexpr FrequencyMark frequencyMarks[] = {
    { 20.0, "20" }, { 50.0, "" },   { 100.0, "100" }, { 200.0, "200" }, { 500.0, "500" },
    { 1000.0, "" }, { 2000.0, "" }, { 5000.0, "" },   { 10000.0, "" },  { 20000.0, "20k" },
};

// One label per harmonic bar, with F for the fundamental.
constexpr const char* harmonicLabels[] = { "F", "2", "3", "4", "5" };
} // namespace

SpectrumDisplay::SpectrumDisplay()
{
    setTitle ("Analyzer");
    // Both controls start hidden; updateBandControls shows them only while the band is drawn.
    addChildComponent (lowCutControl);
    addChildComponent (highCutControl);
}

void SpectrumDisplay::resized() { updateBandControls(); }

void SpectrumDisplay::setBandFrequency (BandHandles::Edge edge, float hz)
{
    if (! band.setFrequency (edge, hz))
        return;
    // When band.setFrequency reports no change, nothing is moved or repainted; otherwise the
    // edge's control follows its moved handle.
    updateBandControls();
    repaint();
}

void SpectrumDisplay::updateBandControls()
{
    // Both controls share one visibility, tied to the spectrum view being drawn and the band being
    // active.
    const bool shown = showsSpectrum() && band.isActive();
    const auto plot = getPlotArea();
    for (auto* control : { &lowCutControl, &highCutControl })
    {
        const float x = BandHandles::frequencyToX (plot, band.getFrequency (control->edge));
        // Each control is a strip 2 × grabDistance wide, centred on its handle's x and as tall as
        // the plot.
        control->setBounds (juce::Rectangle<float> (x - BandHandles::grabDistance, plot.getY(),
                                                    2.0f * BandHandles::grabDistance, plot.getHeight())
                                .toNearestInt());
        control->setVisible (shown);
    }
}

juce::Rectangle<float> SpectrumDisplay::getPlotArea() const { return DisplayPanel::getPlotArea (*this, plotMargins); }

void SpectrumDisplay::updateCursor()
{
    // A drag keeps the resize cursor even when the handle is no longer reported as hovered.
    const bool onHandle = band.getHoveredEdge() != BandHandles::none || band.getDraggedEdge() != BandHandles::none;
    setMouseCursor (onHandle ? juce::MouseCursor::LeftRightResizeCursor : juce::MouseCursor::NormalCursor);
}

void SpectrumDisplay::mouseMove (const juce::MouseEvent& e)
{
    if (showsSpectrum() && band.mouseMove (getPlotArea(), e.position))
    {
        updateCursor();
        repaint();
    }
}

void SpectrumDisplay::mouseExit (const juce::MouseEvent&)
{
    // Not gated on showsSpectrum, so hover state is cleared whichever view is drawn.
    if (band.mouseExit())
    {
        updateCursor();
        repaint();
    }
}

void SpectrumDisplay::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isPopupMenu()) // a right click is not a drag
        return;
    if (showsSpectrum() && band.mouseDown (getPlotArea(), e.position))
        repaint();
}

void SpectrumDisplay::mouseDrag (const juce::MouseEvent& e)
{
    // Not gated on showsSpectrum, so a drag that began in the spectrum view is still followed;
    // Shift or Ctrl is passed to band.mouseDrag as its flag.
    if (band.mouseDrag (getPlotArea(), e.position, e.mods.isShiftDown() || e.mods.isCtrlDown()))
    {
        updateBandControls();
        repaint();
    }
}

void SpectrumDisplay::mouseUp (const juce::MouseEvent& e)
{
    if (band.mouseUp (getPlotArea(), e.position))
    {
        updateCursor();
        repaint();
    }
}

void SpectrumDisplay::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (showsSpectrum() && band.mouseDoubleClick (getPlotArea(), e.position))
        repaint();
}

void SpectrumDisplay::paint (juce::Graphics& g)
{
    DisplayPanel::paintBackground (g, *this);

    const auto plot = getPlotArea();

    g.setFont (DisplayPanel::labelFont());

    for (int k = 0; k <= dbGridSteps; ++k)
    {
        // Line k sits k / 6 of the way down the plot, so k = 3 puts the -60 dB line halfway down.
        const float y = plot.getY() + (dbPerStep * (float) k / dbRange) * plot.getHeight();

        g.setColour (Palette::frameGrey.withAlpha (0.2f));
        g.drawLine (plot.getX(), y, plot.getRight(), y, 0.6f);

        g.setColour (Palette::textGrey);
        // The lowest label sits above its line, clear of the frequency labels under the plot.
        const float labelTop = k == dbGridSteps ? y - 9.0f : y - 4.0f;
        g.drawText (juce::String (-20 * k), juce::Rectangle<float> (2.0f, labelTop, 22.0f, 9.0f),
                    juce::Justification::right, true);
    }

    // Without an analyser the harmonics view is drawn even when viewMode is 0.
    if (viewMode != 0 || analyser == nullptr)
        drawHarmonics (g, plot);
    else
        drawSpectrum (g, plot);
}

void SpectrumDisplay::drawSpectrum (juce::Graphics& g, juce::Rectangle<float> plot)
{
    const auto labelFont = DisplayPanel::labelFont();
    g.setFont (labelFont);

    // Shading goes first so the grid lines, bars and handles draw over it.
    band.paintShading (g, plot);

    for (const auto& mark : frequencyMarks)
    {
        const auto x = BandHandles::frequencyToX (plot, mark.hz);

        g.setColour (Palette::frameGrey.withAlpha (0.15f));
        g.drawLine (x, plot.getY(), x, plot.getBottom(), 0.5f);

        // Marks with empty text get a line but no label.
        if (*mark.text == 0)
            continue;
        g.setColour (Palette::textGrey);
        g.drawText (mark.text, juce::Rectangle<float> (x - 14.0f, plot.getBottom() + 1.0f, 28.0f, 9.0f),
                    juce::Justification::centred, true);
    }

    // drawSpectrum is public, so a direct call without an analyser still draws the shading, grid
    // lines and labels but no bars or handles.
    if (analyser == nullptr)
        return;

    drawBars (g, plot);
    band.paintHandles (g, plot, labelFont);
}

void SpectrumDisplay::drawBars (juce::Graphics& g, juce::Rectangle<float> plot)
{
    // The bands are log-spaced from 20 Hz to 20 kHz; each fills its own span of the axis.
    const double bandRatio = std::log (1000.0) / (double) SpectrumAnalyser::numBands;
    const float bottom = plot.getBottom();
    const auto quietColour = Palette::darkRed.brighter (0.2f);

    for (int i = 0; i < SpectrumAnalyser::numBands; ++i)
    {
        const float v = analyser->smoothedBands[i];
        // Written as a negated comparison so NaN values are skipped as well as near-silent ones.
        if (! (v > 0.001f))
            continue;

        // Whole pixels, so that the narrow bars above 500 Hz stay crisp: at least one wide.
        const float x = std::floor (BandHandles::frequencyToX (plot, 20.0 * std::exp (bandRatio * (double) i)));
        const float right =
            std::floor (BandHandles::frequencyToX (plot, 20.0 * std::exp (bandRatio * (double) (i + 1))));
        // Flooring both edges can make them equal for the narrowest bands, so the width is raised
        // to 1 px.
        const float barW = juce::jmax (right - x, 1.0f);
        // v is the fraction of the plot height to fill, so 0.5 reaches the -60 dB line.
        const float barH = plot.getHeight() * v;
        const float top = bottom - barH;

        // Loud bars get a translucent halo 0.5 px wider on each side; it is drawn first so the bar
        // covers its middle.
        if (v > 0.6f)
        {
            g.setColour (Palette::glowRed.withAlpha (0.25f));
            g.fillRect (x - 0.5f, top, juce::jmax (0.0f, barW + 1.0f), juce::jmax (0.0f, barH));
        }

        // Colour steps by level: glow red above 0.55, accent red above 0.3, otherwise the
        // brightened dark red.
        g.setColour (v > 0.55f ? Palette::glowRed : v > 0.3f ? Palette::accentRed : quietColour);
        g.fillRect (x, top, barW, barH);
    }
}

void SpectrumDisplay::drawHarmonics (juce::Graphics& g, juce::Rectangle<float> plot)
{
    g.setFont (makeFont (getEmbeddedTypefaces().bebasNeue, 11.0f, "Regular"));

    constexpr int numBars = 5;
    // Five equal slots span the plot; each bar is half a slot wide and centred in its slot.
    const float slot = plot.getWidth() / (float) numBars;
    const float barW = slot * 0.5f;
    const float bottom = plot.getBottom();

    for (int i = 0; i < numBars; ++i)
    {
        const float cx = plot.getX() + ((float) i + 0.5f) * slot;
        const float raw = harmonics[(size_t) i];
        // NaN or infinite values draw as empty, and finite ones are clamped to 0..1 so a bar stays
        // within the plot.
        const float v = std::isfinite (raw) ? juce::jlimit (0.0f, 1.0f, raw) : 0.0f;
        const float top = bottom - plot.getHeight() * v;
        const float left = cx - barW * 0.5f;
        const float barH = juce::jmax (0.0f, bottom - top);

        if (v > 0.001f)
        {
            // Only harmonics 2 to 5 get the glow; the fundamental is drawn in grey.
            if (i >= 1)
            {
                g.setColour (Palette::glowRed.withAlpha (v * 0.2f));
                g.fillRect (left - 2.0f, top, juce::jmax (0.0f, barW + 4.0f), barH);
            }

            const auto base = i == 0 ? Palette::frameGrey : Palette::accentRed;
            // Brightness grows with level, from just above 0.7 for the quietest drawn bar to 1.3
            // at full scale.
            g.setColour (base.withMultipliedBrightness (0.7f + 0.6f * v));
            g.fillRect (left, top, barW, barH);
        }

        g.setColour (Palette::textGrey);
        g.drawText (harmonicLabels[i],
                    juce::Rectangle<float> (plot.getX() + (float) i * slot, bottom + 1.0f, slot, 10.0f),
                    juce::Justification::centred, true);
    }
}

bool SpectrumDisplay::takeSnapshot()
{
    // Levels are compared as thousandths, so changes finer than that do not count: 0.1231 and
    // 0.1234 both become 123. Non-finite values become 0.
    const auto quantise = [] (float v) { return std::isfinite (v) ? (int) std::lround (v * 1000.0f) : 0; };
    decltype (shownLevels) now{};
    if (analyser != nullptr)
        for (size_t i = 0; i < (size_t) SpectrumAnalyser::numBands; ++i)
        {
            const float v = analyser->smoothedBands[i];
            now[i] = v > 0.001f ? quantise (v) : 0; // bars that low are not drawn
        }
    // The harmonics follow the bands in the same array, at numBands + i.
    for (size_t i = 0; i < harmonics.size(); ++i)
        now[(size_t) SpectrumAnalyser::numBands + i] = quantise (harmonics[i]);

    // The first call always reports a change, so the first frame is painted.
    const bool changed = ! snapshotTaken || now != shownLevels;
    shownLevels = now;
    snapshotTaken = true;
    return changed;
}
