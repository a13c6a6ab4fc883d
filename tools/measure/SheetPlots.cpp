/*
 * Draws the two PNG pictures of the measurement sheet: an aliasing spectrum that sets two results
 * side by side, and the clean path's level and phase for several choices. Each writer fills a
 * fixed-width image with the background, draws a header and a legend in the top right, and lays
 * out one or two Panels. A Panel maps log frequency to x and a clamped value range to y. Each
 * writer draws the panel's grid before stroking curves over it, then hands the image to save,
 * which reports failure through the error string.
 */
#include "SheetPlots.h"

#include "common/PictureStyle.h"
#include "common/PngFile.h"
#include "editor/Palette.h"

#include <cmath>

namespace qrvmeasure
{
namespace
{
// The plug-in's palette, and the greys and fonts of the tools' pictures.
using Palette::accentRed;
using Palette::displayBlack;
using Palette::frameGrey;
using namespace picturestyle;
// Indexed by a result's choice, so a choice must lie in 0..3; the aliasing plot uses entries 0 and
// 3 directly.
const juce::Colour choiceColours[]{ inputGrey, juce::Colour (0xff4a90d9), juce::Colour (0xffe0a030), accentRed };

constexpr int width = 1400;
constexpr int margin = 16;
constexpr int axisWidth = 64;

/** A log-frequency panel with a value axis. */
struct Panel
{
    juce::Rectangle<float> area;
    double lowHz, highHz;
    double top, bottom; // axis values at the top and bottom edge

    float x (double hz) const
    {
        // Log mapping, not clamped. With lowHz 20 and highHz 24000, 20 Hz lands on the left edge,
        // and about 693 Hz (the geometric middle) lands halfway across. Hz must be above zero,
        // because the log of zero is minus infinity.
        return area.getX() + (float) (std::log (hz / lowHz) / std::log (highHz / lowHz)) * area.getWidth();
    }
    float y (double v) const
    {
        // Values beyond the axis are pinned to the edge. With top 0 and bottom -200, -50 gives p =
        // 0.25, a quarter of the way down, and -250 sits on the bottom edge.
        const double p = juce::jlimit (0.0, 1.0, (top - v) / (top - bottom));
        return area.getY() + (float) p * area.getHeight();
    }

    void drawGrid (juce::Graphics& g, double step, const juce::String& unit, const juce::String& title) const
    {
        g.setColour (displayBlack);
        g.fillRect (area);
        g.setFont (labelFont (15.0f));
        // Decade grid lines. Those outside the panel's range are skipped, so a 24 kHz Nyquist
        // still shows the 20 kHz line.
        for (double hz : { 20.0, 50.0, 100.0, 200.0, 500.0, 1000.0, 2000.0, 5000.0, 10000.0, 20000.0 })
        {
            if (hz < lowHz || hz > highHz)
                continue;
            const float px = x (hz);
            g.setColour (frameGrey);
            g.drawVerticalLine ((int) px, area.getY(), area.getBottom());
            g.setColour (textGrey);
            // 1000 becomes "1 kHz" and 500 becomes "500 Hz". Zero decimals are enough because
            // every kHz entry in the list is a whole number.
            const auto text = hz >= 1000.0 ? juce::String (hz / 1000.0, 0) + " kHz" : juce::String ((int) hz) + " Hz";
            g.drawText (text, juce::Rectangle<float> (px - 40.0f, area.getBottom() + 2.0f, 80.0f, 16.0f),
                        juce::Justification::centred);
        }
        // Starts at the first multiple of step at or above bottom. The 1e-9 tolerance keeps the
        // top line despite rounding in the repeated additions. For bottom -12, top 1 and step 1
        // this draws 14 lines, from -12 to +1.
        for (double v = std::ceil (bottom / step) * step; v <= top + 1e-9; v += step)
        {
            const float py = y (v);
            g.setColour (frameGrey);
            g.drawHorizontalLine ((int) py, area.getX(), area.getRight());
            g.setColour (textGrey);
            g.drawText (
                juce::String (v, step < 1.0 ? 1 : 0) + " " + unit,
                juce::Rectangle<float> (area.getX() - (float) axisWidth, py - 8.0f, (float) axisWidth - 6.0f, 16.0f),
                juce::Justification::right);
        }
        g.setColour (frameGrey);
        g.drawRect (area, 1.0f);
        g.setColour (juce::Colours::white);
        g.setFont (labelFont (20.0f));
        // The title sits 26 px above the area, so each panel needs that much free space above it.
        g.drawText (title, area.getX(), area.getY() - 26.0f, area.getWidth(), 22.0f, juce::Justification::left);
    }

    /** One point per pixel column; `loudest` takes the largest value in the column (spectra), else
        the first (smooth curves). */
    juce::Path curve (const std::vector<double>& hz, const std::vector<double>& values, bool loudest) const
    {
        juce::Path path;
        const int columns = (int) area.getWidth();
        size_t i = 0;
        bool started = false;
        for (int c = 0; c < columns; ++c)
        {
            // Upper frequency edge of pixel column c on the log scale. The last column ends
            // exactly at highHz, so samples at or above highHz are never reached.
            const double f1 = lowHz * std::pow (highHz / lowHz, (double) (c + 1) / columns);
            double v = -1e9;
            bool any = false;
            // i carries over between columns, so each sample is looked at once. This needs hz in
            // ascending order.
            while (i < hz.size() && hz[i] < f1)
            {
                // Samples below lowHz are used up but never plotted. This drops the 0 Hz bin,
                // where the log mapping would fail.
                if (hz[i] >= lowHz && (! any || (loudest && values[i] > v)))
                {
                    v = values[i];
                    any = true;
                }
                ++i;
            }
            // A column with no sample adds no point. The next point still joins with lineTo, so
            // gaps are bridged by a straight segment rather than leaving a break.
            if (! any)
                continue;
            const float px = area.getX() + (float) c, py = y (v);
            if (! started)
                path.startNewSubPath (px, py);
            else
                path.lineTo (px, py);
            started = true;
        }
        return path;
    }
};

// Fixed layout from y 10 to 100. Panels start at 140 or below so they stay clear of it.
void drawHeader (juce::Graphics& g, const juce::String& title, const juce::String& subtitle)
{
    g.setColour (accentRed);
    g.setFont (titleFont (34.0f));
    g.drawText ("QRV-HMX07", margin, 10, 400, 40, juce::Justification::left);
    g.setColour (juce::Colours::white);
    g.setFont (labelFont (24.0f));
    g.drawText (title, margin, 50, 1000, 28, juce::Justification::left);
    g.setColour (textGrey);
    g.setFont (labelFont (17.0f));
    g.drawText (subtitle, margin, 78, width - 2 * margin, 22, juce::Justification::left);
}

void drawLegend (juce::Graphics& g, const std::vector<std::pair<juce::String, juce::Colour>>& entries)
{
    g.setFont (labelFont (18.0f));
    // Entries stack 24 px apart from y 16 at the right edge: a 28×4 colour swatch, then the text.
    int y = 16;
    for (const auto& [text, colour] : entries)
    {
        g.setColour (colour);
        g.fillRect (width - 400, y + 9, 28, 4);
        g.setColour (textGrey);
        g.drawText (text, width - 364, y, 350, 22, juce::Justification::left);
        y += 24;
    }
}

bool save (const juce::Image& image, const juce::File& file, juce::String& error)
{
    if (! pngfile::write (image, file))
    {
        error = "cannot write " + file.getFullPathName();
        return false;
    }
    return true;
}
} // namespace

bool writeAliasingPlot (const juce::File& file, const AliasingResult& at1x, const AliasingResult& at8x,
                        juce::String& error)
{
    const int height = 560;
    // The final true clears the image before the background fill.
    juce::Image image (juce::Image::RGB, width, height, true);
    juce::Graphics g (image);
    g.fillAll (background);
    drawHeader (g,
                "Aliasing: " + juce::String (curveNames[at1x.curve]) + ", " + juce::String (at1x.tone, 1)
                    + " Hz at -6 dBFS, " + juce::String (at1x.rate / 1000.0, 1) + " kHz, drive 10, mix 100 %",
                "Spectrum of the output, 0.5 Hz bins (Blackman-Harris window). Harmonics of the tone are the regular "
                "comb; everything between them is aliasing.");
    auto legend = [] (const AliasingResult& r)
    {
        return juce::String (choiceNames[r.choice]) + ": strongest alias " + juce::String (r.worstDbc, 1) + " dBc, "
               + juce::String (r.worstAudibleDbc, 1) + " below 20 kHz";
    };
    drawLegend (g, { { legend (at1x), choiceColours[0] }, { legend (at8x), choiceColours[3] } });

    // The plot spans x 80 to 1384 and y 140 to 520, from 20 Hz to Nyquist and from 0 to -200 dBFS.
    // This leaves room for the frequency labels inside the 560 px height.
    Panel panel{ { (float) (margin + axisWidth), 140.0f, (float) (width - 2 * margin - axisWidth), 380.0f },
                 20.0,
                 at1x.rate / 2.0,
                 0.0,
                 -200.0 };
    panel.drawGrid (g, 20.0, "dB", "Level, dBFS");
    // Bin k stands at 0.5·k Hz, matching the 0.5 Hz bins named in the subtitle. The same axis is
    // used for both spectra.
    std::vector<double> hz (at1x.spectrumDb.size());
    for (size_t k = 0; k < hz.size(); ++k)
        hz[k] = 0.5 * (double) k;
    g.setColour (choiceColours[0]);
    // loudest is true so that narrow alias peaks survive when many bins fall in one pixel column.
    g.strokePath (panel.curve (hz, at1x.spectrumDb, true), juce::PathStrokeType (1.2f));
    g.setColour (choiceColours[3]);
    g.strokePath (panel.curve (hz, at8x.spectrumDb, true), juce::PathStrokeType (1.2f));
    return save (image, file, error);
}

bool writeResponsePlot (const juce::File& file, const std::vector<const ResponseResult*>& responses,
                        juce::String& error)
{
    // Without a first response there is no rate to scale the axes, so the call fails here.
    if (responses.empty())
    {
        error = "no response to plot";
        return false;
    }
    // Every response is drawn against the first response's Nyquist.
    const double rate = responses.front()->rate;
    const int height = 900;
    juce::Image image (juce::Image::RGB, width, height, true);
    juce::Graphics g (image);
    g.fillAll (background);
    drawHeader (g, "Clean path (mix 0): level and phase, " + juce::String (rate / 1000.0, 1) + " kHz",
                "From the impulse response through the hosted plug-in. Phase is against a pure delay of the latency "
                "the plug-in reports.");
    std::vector<std::pair<juce::String, juce::Colour>> legend;
    for (const auto* r : responses)
        legend.push_back (
            { juce::String (choiceNames[r->choice]) + " (latency " + juce::String (r->reportedLatency) + " samples)",
              choiceColours[r->choice] });
    drawLegend (g, legend);

    const float plotX = (float) (margin + axisWidth), plotW = (float) (width - 2 * margin - axisWidth);
    // Level axis from +1 to -12 dB with 1 dB steps. Phase axis from +180 to -180 degrees with 45
    // degree steps. Both panels share one x scale so their curves line up.
    Panel level{ { plotX, 150.0f, plotW, 300.0f }, 20.0, rate / 2.0, 1.0, -12.0 };
    Panel phase{ { plotX, 530.0f, plotW, 330.0f }, 20.0, rate / 2.0, 180.0, -180.0 };
    level.drawGrid (g, 1.0, "dB", "Level, dB");
    phase.drawGrid (g, 45.0, "deg", "Phase against a pure delay of the reported latency, degrees");
    for (const auto* r : responses)
    {
        g.setColour (choiceColours[r->choice]);
        // loudest is false: these are smooth curves, so the first sample in each column stands for
        // it.
        g.strokePath (level.curve (r->hz, r->levelDb, false), juce::PathStrokeType (1.6f));
        g.strokePath (phase.curve (r->hz, r->phaseDeg, false), juce::PathStrokeType (1.6f));
    }
    return save (image, file, error);
}
} // namespace qrvmeasure
