/*
 * Draws a PNG picture that compares each preset's output with the clean input, then writes it to
 * file. The picture has a header with title, caption and legend, one band per row and a footer.
 * writePicture sizes the image from the row count and analyses the input's held note once. For
 * each row it draws the row's figures, then overlays the row's waveform window and held-note
 * spectrum on the input's in the same boxes. The spectrum helpers share one mapping: log frequency
 * from 30 Hz to 2 kHz across, linear dB from 0 down to -110 dB. The grid, harmonic marks and
 * curves all use it, so they line up.
 */
#include "DemoPicture.h"

#include "common/PictureStyle.h"
#include "common/PngFile.h"
#include "editor/Palette.h"

#include <cmath>

namespace qrvdemo
{
namespace
{
// The plug-in's palette, and the greys and fonts of the tools' pictures.
using Palette::accentRed;
using Palette::displayBlack;
using Palette::frameGrey;
using Palette::glowRed;
using namespace picturestyle;

// Picture geometry in pixels. Each row band is rowHeight tall and is split into a label column
// labelWidth wide, a waveform box waveWidth wide, and a spectrum box that fills the rest up to the
// right margin.
constexpr int width = 1500;
constexpr int headerHeight = 120;
constexpr int rowHeight = 190;
constexpr int footerHeight = 36;
constexpr int labelWidth = 300;
constexpr int waveWidth = 380;
constexpr int margin = 16;

// Spectrum axes shared by the grid, the harmonic marks and the curves: 30 Hz to 2 kHz from left to
// right, and 0 dB at the top down to the floor at the bottom.
constexpr double spectrumLowHz = 30.0;
constexpr double spectrumHighHz = 2000.0;
constexpr float spectrumFloorDb = -110.0f;
constexpr double waveSeconds = 0.0365; // three periods of E2

// Logarithmic position: p = log(hz/30) / log(2000/30). So 30 Hz lands on the left edge, 2 kHz on
// the right, and about 245 Hz, their geometric mean, in the middle. Frequencies outside the range
// are not clamped and fall outside the area.
float xForFrequency (double hz, juce::Rectangle<float> area)
{
    const double p = std::log (hz / spectrumLowHz) / std::log (spectrumHighHz / spectrumLowHz);
    return area.getX() + (float) p * area.getWidth();
}

// Linear in dB: p = db / -110, clamped to 0..1. So 0 dB or louder sits on the top edge, -55 dB
// halfway down, and anything at or below -110 dB on the bottom edge.
float yForDb (float db, juce::Rectangle<float> area)
{
    const float p = juce::jlimit (0.0f, 1.0f, db / spectrumFloorDb);
    return area.getY() + p * area.getHeight();
}

juce::Path spectrumPath (const Spectrum& s, juce::Rectangle<float> area)
{
    juce::Path path;
    if (s.db.empty())
        return path;
    // One point per pixel column: the loudest bin in the column, so single lines stay visible.
    const int columns = (int) area.getWidth();
    for (int x = 0; x < columns; ++x)
    {
        // The column's frequency span is [f0, f1) on the same log scale as xForFrequency. k0..k1
        // are the bins that cover it, widened outwards by floor and ceil and clamped so bin 0 is
        // never read and no index passes the last bin. For example, with s.binHz of 2 Hz a column
        // from 30 to 30.2 Hz reads bins 15 and 16.
        const double f0 = spectrumLowHz * std::pow (spectrumHighHz / spectrumLowHz, (double) x / columns);
        const double f1 = spectrumLowHz * std::pow (spectrumHighHz / spectrumLowHz, (double) (x + 1) / columns);
        const int k0 = juce::jlimit (1, (int) s.db.size() - 1, (int) std::floor (f0 / s.binHz));
        const int k1 = juce::jlimit (k0, (int) s.db.size() - 1, (int) std::ceil (f1 / s.binHz));
        // Starting from the floor means a column whose bins are all quieter draws on the bottom
        // edge.
        float db = spectrumFloorDb;
        for (int k = k0; k <= k1; ++k)
            db = std::max (db, s.db[(size_t) k]);
        const float px = area.getX() + (float) x, py = yForDb (db, area);
        if (x == 0)
            path.startNewSubPath (px, py);
        else
            path.lineTo (px, py);
    }
    return path;
}

juce::Path wavePath (const std::vector<float>& signal, juce::int64 start, int length, juce::Rectangle<float> area)
{
    juce::Path path;
    // Spreads length samples from start across the full width, the first on the left edge and the
    // last on the right. Indices outside the signal repeat its first or last sample. Values are
    // clamped to ±1, so +1 reaches the top of the area and -1 the bottom.
    for (int i = 0; i < length; ++i)
    {
        const auto index = (size_t) juce::jlimit<juce::int64> (0, (juce::int64) signal.size() - 1, start + i);
        const float x = area.getX() + area.getWidth() * (float) i / (float) (length - 1);
        const float y = area.getCentreY() - juce::jlimit (-1.0f, 1.0f, signal[index]) * area.getHeight() * 0.5f;
        if (i == 0)
            path.startNewSubPath (x, y);
        else
            path.lineTo (x, y);
    }
    return path;
}

void drawSpectrumGrid (juce::Graphics& g, juce::Rectangle<float> area, bool withLabels)
{
    g.setColour (displayBlack);
    g.fillRect (area);
    g.setFont (labelFont (14.0f));
    // Vertical lines at fixed frequencies; they are labelled only when withLabels is set.
    for (double hz : { 50.0, 100.0, 200.0, 500.0, 1000.0, 2000.0 })
    {
        const float x = xForFrequency (hz, area);
        g.setColour (frameGrey);
        g.drawVerticalLine ((int) x, area.getY(), area.getBottom());
        if (withLabels)
        {
            g.setColour (textGrey);
            const auto text = hz >= 1000.0 ? juce::String (hz / 1000.0, 0) + " kHz" : juce::String ((int) hz) + " Hz";
            // The last label sits left of its line so it stays inside the display.
            const bool last = x > area.getRight() - 60.0f;
            g.drawText (text,
                        juce::Rectangle<float> (last ? x - 63.0f : x + 3.0f, area.getBottom() - 16.0f, 60.0f, 14.0f),
                        last ? juce::Justification::right : juce::Justification::left);
        }
    }
    // Horizontal lines every 20 dB, from -20 down to -100. The loop stops short of the floor,
    // which is the bottom edge anyway. Each label sits just below its line.
    for (float db = -20.0f; db > spectrumFloorDb; db -= 20.0f)
    {
        const float y = yForDb (db, area);
        g.setColour (frameGrey);
        g.drawHorizontalLine ((int) y, area.getX(), area.getRight());
        g.setColour (textGrey.withAlpha (0.7f));
        g.drawText (juce::String ((int) db) + " dB",
                    juce::Rectangle<float> (area.getX() + 3.0f, y + 1.0f, 60.0f, 13.0f), juce::Justification::left);
    }
    g.setColour (frameGrey);
    g.drawRect (area, 1.0f);
}

// Levels at or below -200 dB print as "-inf"; all others print with one decimal.
juce::String formatDb (double db) { return db <= -200.0 ? juce::String ("-inf") : juce::String (db, 1); }
} // namespace

bool writePicture (const juce::File& file, const juce::AudioBuffer<float>& input, const std::vector<PictureRow>& rows,
                   const Score& score, double sampleRate, juce::String& error)
{
    // Height grows with the row count: 120 for the header, 190 per row and a 36-pixel footer, so
    // four rows give 916 pixels.
    const int height = headerHeight + rowHeight * (int) rows.size() + footerHeight;
    juce::Image image (juce::Image::RGB, width, height, true);
    juce::Graphics g (image);
    g.fillAll (background);

    const auto& held = score.notes[score.heldNote];
    // The input's signal and held-note spectrum are computed once here. They are redrawn in every
    // row as the grey reference behind that row's red output.
    const auto inputMid = midSignal (input);
    const auto inputSpectrum = noteSpectrum (inputMid, held, sampleRate);
    // The waveform window starts half a second into the held note, after the pluck's bloom has
    // settled, and spans waveSeconds. At 48 kHz that is 1752 samples starting at held.start +
    // 24000.
    const int waveLength = (int) (waveSeconds * sampleRate);
    const auto waveStart = held.start + (juce::int64) (0.5 * sampleRate);

    // Header.
    g.setColour (accentRed);
    g.setFont (titleFont (40.0f));
    g.drawText ("QRV-HMX07", margin, 14, 400, 48, juce::Justification::left);
    g.setColour (juce::Colours::white);
    g.setFont (labelFont (26.0f));
    g.drawText ("Factory presets on the demo bass line", margin, 62, 700, 30, juce::Justification::left);
    g.setColour (textGrey);
    g.setFont (labelFont (18.0f));
    g.drawText ("Waveform: three periods of the held E2 (" + juce::String (held.frequency, 1)
                    + " Hz).   Spectrum: the held note, 30 Hz to 2 kHz. Harmonics 2 to 8 are marked.",
                margin, 92, 1000, 22, juce::Justification::left);

    // Legend at the top right: a grey swatch for the input and a red one for the preset, matching
    // the curve colours below.
    const int legendX = width - 330;
    g.setColour (inputGrey);
    g.fillRect (legendX, 40, 28, 4);
    g.setColour (textGrey);
    g.drawText ("input (clean sine bass)", legendX + 36, 30, 260, 22, juce::Justification::left);
    g.setColour (accentRed);
    g.fillRect (legendX, 70, 28, 4);
    g.setColour (textGrey);
    g.drawText ("output of the preset", legendX + 36, 60, 260, 22, juce::Justification::left);

    for (size_t r = 0; r < rows.size(); ++r)
    {
        const auto& row = rows[r];
        // Row r's band starts below the header at headerHeight + r * rowHeight; for example, row 2
        // starts at 500.
        const int top = headerHeight + (int) r * rowHeight;
        const auto mid = midSignal (row.audio);

        // Label and figures.
        g.setColour (frameGrey);
        g.drawHorizontalLine (top, (float) margin, (float) (width - margin));
        g.setColour (juce::Colours::white);
        g.setFont (labelFont (30.0f));
        g.drawText (row.name, margin, top + 14, labelWidth - margin, 34, juce::Justification::left);
        g.setFont (labelFont (19.0f));
        g.setColour (textGrey);
        const auto& f = row.figures;
        const juce::StringArray lines{
            "Peak " + formatDb (f.peakDb) + " dBFS    RMS " + formatDb (f.rmsDb) + " dBFS",
            "Harmonics " + juce::String (f.harmonicPercent, 1) + " % of the fundamental",
            "H2 " + formatDb (f.h2Db) + " dBc    H3 " + formatDb (f.h3Db) + " dBc",
        };
        for (int i = 0; i < lines.size(); ++i)
            g.drawText (lines[i], margin, top + 56 + i * 26, labelWidth - margin, 24, juce::Justification::left);

        // Waveform.
        const juce::Rectangle<float> wave ((float) labelWidth, (float) top + 12.0f, (float) waveWidth,
                                           (float) rowHeight - 24.0f);
        // The waveform box runs from x 300 to 680 and leaves 12 pixels above and below it inside
        // the band. A centre line marks zero.
        g.setColour (displayBlack);
        g.fillRect (wave);
        g.setColour (frameGrey);
        g.drawHorizontalLine ((int) wave.getCentreY(), wave.getX(), wave.getRight());
        g.drawRect (wave, 1.0f);
        g.setColour (inputGrey);
        // Curves go into a copy of the box reduced by 4 pixels vertically, so full-scale peaks
        // stay clear of the frame. The input is stroked first so the output covers it.
        g.strokePath (wavePath (inputMid, waveStart, waveLength, wave.reduced (0.0f, 4.0f)),
                      juce::PathStrokeType (1.5f));
        const auto outWave = wavePath (mid, waveStart, waveLength, wave.reduced (0.0f, 4.0f));
        // The output is stroked twice, a wide translucent red under a thin solid red, to give a
        // glow.
        g.setColour (glowRed.withAlpha (0.25f));
        g.strokePath (outWave, juce::PathStrokeType (5.0f));
        g.setColour (accentRed);
        g.strokePath (outWave, juce::PathStrokeType (2.0f));

        // Spectrum.
        const float specX = wave.getRight() + (float) margin;
        // The spectrum box takes the rest of the band, from one margin right of the waveform box
        // to the right margin, at the waveform box's height.
        const juce::Rectangle<float> spec (specX, wave.getY(), (float) (width - margin) - specX, wave.getHeight());
        drawSpectrumGrid (g, spec, true);

        g.setFont (labelFont (14.0f));
        // Marks the fundamental (F) and harmonics 2 to 8 of the held note along the top edge. For
        // E2 at about 82.4 Hz, the eighth harmonic lands near 659 Hz, well inside the 2 kHz range.
        for (int k = 1; k <= 8; ++k)
        {
            const float x = xForFrequency (held.frequency * k, spec);
            g.setColour (accentRed.withAlpha (0.3f));
            g.drawVerticalLine ((int) x, spec.getY(), spec.getY() + 8.0f);
            g.setColour (textGrey);
            g.drawText (k == 1 ? juce::String ("F") : "H" + juce::String (k),
                        juce::Rectangle<float> (x - 15.0f, spec.getY() + 8.0f, 30.0f, 14.0f),
                        juce::Justification::centred);
        }

        g.setColour (inputGrey.withAlpha (0.9f));
        g.strokePath (spectrumPath (inputSpectrum, spec), juce::PathStrokeType (1.2f));
        // The same analysis as the input reference, but of this row's audio, stroked with the same
        // two-layer glow as the waveform.
        const auto outSpectrum = spectrumPath (noteSpectrum (mid, held, sampleRate), spec);
        g.setColour (glowRed.withAlpha (0.22f));
        g.strokePath (outSpectrum, juce::PathStrokeType (4.0f));
        g.setColour (accentRed);
        g.strokePath (outSpectrum, juce::PathStrokeType (1.5f));
    }

    g.setColour (textGrey.withAlpha (0.7f));
    g.setFont (labelFont (15.0f));
    g.drawText ("Rendered offline with qrv-render through the VST3 plug-in, " + juce::String (sampleRate / 1000.0, 1)
                    + " kHz. Harmonics: energy of harmonics 2 to 10 against the fundamental, fitted over every note.",
                margin, height - footerHeight + 6, width - 2 * margin, 22, juce::Justification::left);

    // Writing comes after all drawing. On failure, error names the file and the function returns
    // false; on success, error is left untouched.
    if (! pngfile::write (image, file))
    {
        error = "cannot write " + file.getFullPathName();
        return false;
    }
    return true;
}
} // namespace qrvdemo
