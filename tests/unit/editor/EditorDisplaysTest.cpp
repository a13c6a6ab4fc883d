// The transfer curve, spectrum, waveform and level meter: painted headlessly at the editor's
// sizes and checked at the pixels their formulas fix; plus the meter's ballistics.

#include "dsp/SaturationCurve.h"
#include "dsp/SpectrumAnalyser.h"
#include "dsp/WaveformHistory.h"
#include "editor/EmbeddedFonts.h"
#include "editor/Palette.h"
#include "editor/SpectrumDisplay.h"
#include "editor/TransferCurveComponent.h"
#include "editor/VUMeterComponent.h"
#include "editor/WaveformDisplay.h"
#include "support/ImageChecks.h"

#include <cmath>
#include <limits>
#include <memory>

#include <gtest/gtest.h>

using namespace qrvtest;

namespace
{
class EditorDisplays : public testing::Test
{
protected:
    juce::ScopedJuceInitialiser_GUI gui;
};

const juce::Colour panel{ 0xff111111 }; // painted behind components, to tell their own fill apart

juce::Font bebas (float height) { return makeFont (getEmbeddedTypefaces().bebasNeue, height, "Regular"); }

/** What a display of w x h shows before it draws anything of its own: the black panel inside a
    2-pixel rim of the background. */
juce::Image emptyDisplay (int w, int h)
{
    auto image = blankImage (w, h, panel);
    juce::Graphics g (image);
    g.setColour (juce::Colours::black);
    g.fillRect (2, 2, w - 4, h - 4);
    return image;
}

void drawLabel (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> r, juce::Justification j)
{
    g.setColour (Palette::textGrey);
    g.drawText (text, r, j, true);
}
} // namespace

//==============================================================================
// Transfer curve at 200 x 230: plot x 24..176 (152 wide), y 12..218 (206 high), origin (100, 115).
namespace
{
constexpr float curvePlotW = 152.0f, curvePlotH = 206.0f, curveMidY = 115.0f;

float curveYAt (float x, float drive, int mode)
{
    return curveMidY - juce::jlimit (-1.0f, 1.0f, saturateSample (x, drive, mode)) * curvePlotH * 0.5f;
}

// Input value at the centre of pixel column c.
float inputAtColumn (int c) { return 3.0f * ((float) c + 0.5f - 24.0f) / curvePlotW - 1.5f; }

juce::Image paintCurve (int mode, float drive, float inputLevel, const juce::String& name)
{
    TransferCurveComponent curve;
    curve.setBounds (0, 0, 200, 230);
    curve.mode = mode;
    curve.drive = drive;
    curve.inputLevel = inputLevel;
    return paintForInspection (curve, name, panel);
}
} // namespace

// Before the editor's first update a new curve shows the defaults: WARM at drive 2, silent input.
TEST_F (EditorDisplays, NewTransferCurveShowsWarmAtDrive2WithASilentInput)
{
    TransferCurveComponent fresh;
    fresh.setBounds (0, 0, 200, 230);
    const auto image = paintToImage (fresh, panel);
    EXPECT_TRUE (sameRegion (image, paintCurve (0, 2.0f, 0.0f, "transfer-defaults"), image.getBounds()));
    EXPECT_FALSE (sameRegion (image, paintCurve (1, 2.0f, 0.0f, "transfer-grit"), image.getBounds()));
}

TEST_F (EditorDisplays, TransferCurveOfEachModeFollowsTheShapingFunction)
{
    for (int mode : { 0, 1, 2, 7 })
    {
        const auto image = paintCurve (mode, 2.0f, 0.0f, "transfer-mode" + juce::String (mode));

        // Columns clear of the dots at the origin (97..103) and of the corners of CRUSH (x = +-0.3 and
        // +-0.4 at columns 79.7, 86.7, 113.3, 120.3), where a stroke's cross-section is lopsided.
        // The grid is grey, so redness finds the curve.
        for (int c : { 26, 40, 55, 70, 94, 106, 130, 145, 160, 174 })
        {
            const float expected = curveYAt (inputAtColumn (c), 2.0f, mode);
            EXPECT_NEAR (rednessCentroid (image, c, 4, 226), expected, 1.0f) << "mode " << mode << " column " << c;
        }
        // Through the origin: the curve crosses the middle row between columns 96 and 104.
        EXPECT_GT (rednessCentroid (image, 96, 4, 226), curveMidY) << mode;
        EXPECT_LT (rednessCentroid (image, 104, 4, 226), curveMidY) << mode;
    }
}

TEST_F (EditorDisplays, CrushPlateausAtSevenTenthsBeyondFourTenthsForDrive2)
{
    const auto image = paintCurve (2, 2.0f, 0.0f, "transfer-crush-drive2");
    const float top = curveMidY - 0.7f * curvePlotH * 0.5f;    // 42.9
    const float bottom = curveMidY + 0.7f * curvePlotH * 0.5f; // 187.1

    for (int c = 24; c < 176; c += 4)
    {
        const float x = inputAtColumn (c);
        if (std::abs (x) > 0.42f)
        {
            EXPECT_NEAR (rednessCentroid (image, c, 4, 226), x > 0.0f ? top : bottom, 0.5f) << c;
        }
    }
}

TEST_F (EditorDisplays, WarmAtDrive10IsDrawnFlatAtTheBottomEdgeOnTheLeft)
{
    // x / (0.7 |x| + 1) with x = -1.5 * 10 is -1.30: beyond -1 wherever x * 10 < -10 / 3.
    const auto image = paintCurve (0, 10.0f, 0.0f, "transfer-warm-drive10");
    for (int c : { 26, 40, 60, 78 })
        EXPECT_NEAR (rednessCentroid (image, c, 4, 226), 218.0f, 0.5f) << c;
}

TEST_F (EditorDisplays, TransferCurveBackgroundGridAndOriginDot)
{
    const auto image = paintCurve (0, 2.0f, 0.0f, "transfer-default");
    EXPECT_TRUE (pixelIs (image, 1, 1, panel, 0));
    EXPECT_TRUE (pixelIs (image, 2, 2, juce::Colours::black, 0));
    EXPECT_TRUE (pixelIs (image, 197, 227, juce::Colours::black, 0));
    EXPECT_TRUE (pixelIs (image, 198, 120, panel, 0));
    EXPECT_TRUE (pixelIs (image, 120, 228, panel, 0));

    // Origin dot (radius 2, accentRed) under the silent input dot (radius 3, glowRed at 0.4).
    const auto bothDots = over (Palette::accentRed, Palette::glowRed.withAlpha (0.4f));
    for (auto [x, y] : { std::pair{ 99, 114 }, { 100, 114 }, { 99, 115 }, { 100, 115 } })
        EXPECT_TRUE (pixelIs (image, x, y, bothDots, 3)) << x << ", " << y;

    // The axes are brighter than the other grid lines: the 0.9 px line at alpha 0.4 against 0.6 px at 0.22.
    const int axis = image.getPixelAt (99, 40).getGreen() + image.getPixelAt (100, 40).getGreen();
    const int line = image.getPixelAt (61, 40).getGreen() + image.getPixelAt (62, 40).getGreen();
    EXPECT_GT (axis, line);
    EXPECT_GT (line, 0);
}

TEST_F (EditorDisplays, TransferCurveAxisLabels)
{
    const auto image = paintCurve (0, 2.0f, 0.0f, "transfer-labels");
    auto expected = emptyDisplay (200, 230);
    {
        juce::Graphics g (expected);
        g.setFont (bebas (10.5f));
        drawLabel (g, "+1.0", { 2, 8, 20, 9 }, juce::Justification::left);
        drawLabel (g, "0.0", { 2, 111, 20, 9 }, juce::Justification::left);
        drawLabel (g, "-1.0", { 2, 214, 20, 9 }, juce::Justification::left);
        drawLabel (g, "-1.0", { 20, 220, 24, 9 }, juce::Justification::left);
        drawLabel (g, "0.0", { 90, 220, 20, 9 }, juce::Justification::centred);
        drawLabel (g, "+1.0", { 158, 220, 20, 9 }, juce::Justification::right);
    }
    EXPECT_TRUE (sameRegion (image, expected, { 0, 0, 22, 230 }));
    EXPECT_TRUE (sameRegion (image, expected, { 0, 219, 200, 11 }));
}

TEST_F (EditorDisplays, InputDotSitsOnTheCurveAndGrowsWithLevel)
{
    const auto dot = over (juce::Colours::black, Palette::glowRed.withAlpha (0.4f));

    // CRUSH at drive 2, level 0.5: centre (125.33, 42.9), radius 4.
    auto image = paintCurve (2, 2.0f, 0.5f, "transfer-dot-0.5");
    EXPECT_TRUE (pixelIs (image, 125, 45, dot, 3));
    EXPECT_TRUE (pixelIs (image, 125, 48, juce::Colours::black, 0));

    // Level 3.0: limited to the right edge (176, 42.9), radius 9.
    image = paintCurve (2, 2.0f, 3.0f, "transfer-dot-3.0");
    EXPECT_TRUE (pixelIs (image, 177, 49, dot, 3));
    EXPECT_TRUE (pixelIs (image, 177, 36, dot, 3));
    EXPECT_TRUE (pixelIs (image, 177, 53, juce::Colours::black, 0));
    EXPECT_TRUE (pixelIs (image, 186, 43, juce::Colours::black, 0));
}

TEST_F (EditorDisplays, NarrowTransferCurveStillDraws)
{
    TransferCurveComponent curve;
    curve.setBounds (0, 0, 50, 60); // plot 2 x 36: the curve keeps its 9 points
    const auto image = paintToImage (curve, panel);
    EXPECT_GT (countReddish (image, image.getBounds()), 0);

    curve.setBounds (0, 0, 0, 0);
    curve.inputLevel = std::numeric_limits<float>::quiet_NaN();
    auto tiny = blankImage (4, 4);
    juce::Graphics g (tiny);
    curve.paintEntireComponent (g, true);
}

//==============================================================================
// Spectrum display at 200 x 230: plot (26, 10, 148, 200), bottom 210. Bars are 1 px wide
// (148 / 128 - 0.5 < 1); bands 0, 32, 64 and 96 start on whole pixels (26, 63, 100, 137).
namespace
{
struct SpectrumFixture
{
    SpectrumFixture()
    {
        display.setBounds (0, 0, 200, 230);
        display.analyser = analyser.get();
    }

    juce::Image paint (const juce::String& name) { return paintForInspection (display, name, panel); }

    std::unique_ptr<SpectrumAnalyser> analyser = std::make_unique<SpectrumAnalyser>();
    SpectrumDisplay display;
};

/** Where `hz` sits on the fixture's plot (x 26 to 174): log in 20-40 Hz, 40-500 Hz (three
    quarters of the width) and 500 Hz-20 kHz, the outer two sharing the rest by their log spans. */
double axisX (double hz)
{
    const double below = 0.25 * std::log (2.0) / std::log (80.0);
    const double t = hz < 40.0    ? below * std::log (hz / 20.0) / std::log (2.0)
                     : hz < 500.0 ? below + 0.75 * std::log (hz / 40.0) / std::log (12.5)
                                  : below + 0.75 + (0.25 - below) * std::log (hz / 500.0) / std::log (40.0);
    return 26.0 + 148.0 * t;
}

/** The pixel columns [first, last] of band `band`'s bar (128 log bands from 20 Hz to 20 kHz,
    each from its lower edge's pixel to the next one's, at least one wide). */
std::pair<int, int> bandColumns (int band)
{
    const auto edge = [] (int b) { return (int) std::floor (axisX (20.0 * std::pow (1000.0, b / 128.0))); };
    return { edge (band), std::max (edge (band + 1), edge (band) + 1) - 1 };
}
int bandColumn (int band) { return bandColumns (band).first; }
} // namespace

TEST_F (EditorDisplays, SpectrumBarColoursByLevel)
{
    SpectrumFixture f;
    struct Case
    {
        int band;
        float value;
        juce::Colour colour;
    };
    // Quiet bars in a brightened dark red, louder ones in the accent red, the loudest in the glow red.
    const Case cases[] = { { 0, 0.3f, juce::Colour (0xff7f3737) },
                           { 32, 0.31f, juce::Colour (0xffcc1a1a) },
                           { 64, 0.55f, juce::Colour (0xffcc1a1a) },
                           { 96, 0.6f, juce::Colour (0xffff2020) } };
    for (auto c : cases)
        f.analyser->smoothedBands[c.band] = c.value;

    const auto image = f.paint ("spectrum-levels");
    for (auto c : cases)
    {
        const int x = bandColumn (c.band);
        const float top = 210.0f - 200.0f * c.value;
        EXPECT_TRUE (pixelIs (image, x, 205, c.colour, 1)) << c.value;
        EXPECT_TRUE (pixelIs (image, x, (int) std::ceil (top) + 1, c.colour, 1)) << c.value;
        EXPECT_EQ (redness (image.getPixelAt (x, (int) std::floor (top) - 2)), 0) << "bar height for " << c.value;
        // Its own columns only, no glow at 0.6 or below.
        const auto [first, last] = bandColumns (c.band);
        EXPECT_TRUE (pixelIs (image, last, 205, c.colour, 1)) << c.value;
        EXPECT_EQ (redness (image.getPixelAt (first - 1, 205)), 0) << c.value;
        EXPECT_EQ (redness (image.getPixelAt (last + 1, 205)), 0) << c.value;
    }
}

TEST_F (EditorDisplays, SpectrumBarsAbove60PercentGlow)
{
    SpectrumFixture f;
    f.analyser->smoothedBands[32] = 0.8f;
    const auto image = f.paint ("spectrum-glow");

    // Band 32 (112-118 Hz) fills columns 77 and 78. Glow (x - 0.5, top, barW + 1, barH) at alpha
    // 0.25: half of each neighbouring column.
    ASSERT_EQ (bandColumns (32), std::make_pair (77, 78));
    const auto halfGlow = covering (juce::Colours::black, Palette::glowRed.withAlpha (0.25f), 0.5f);
    EXPECT_TRUE (pixelIs (image, 76, 200, halfGlow, 3));
    EXPECT_TRUE (pixelIs (image, 79, 200, halfGlow, 3));
    EXPECT_TRUE (pixelIs (image, 77, 200, Palette::glowRed, 1));
    EXPECT_TRUE (pixelIs (image, 78, 200, Palette::glowRed, 1));
    EXPECT_TRUE (pixelIs (image, 77, 52, Palette::glowRed, 1)); // top at 50
    EXPECT_EQ (redness (image.getPixelAt (77, 48)), 0);
}

TEST_F (EditorDisplays, SpectrumBarsNeverThinnerThanOnePixel)
{
    SpectrumFixture f;
    f.display.setBounds (0, 0, 120, 230); // plot 68 px: bins of 0.53 px, bars still 1 px
    f.analyser->smoothedBands[0] = 0.5f;
    const auto image = f.paint ("spectrum-narrow");
    EXPECT_TRUE (pixelIs (image, 26, 180, Palette::accentRed, 1));
    EXPECT_EQ (redness (image.getPixelAt (27, 180)), 0);
}

TEST_F (EditorDisplays, SilentSpectrumDrawsGridsAndLabelsOnly)
{
    SpectrumFixture f;
    f.analyser->smoothedBands[10] = 0.001f; // at the threshold: skipped
    const auto image = f.paint ("spectrum-silent");
    EXPECT_EQ (countReddish (image, image.getBounds(), 0), 0);

    auto expected = emptyDisplay (200, 230);
    {
        juce::Graphics g (expected);
        g.setFont (bebas (10.5f));
        for (int k = 0; k <= 6; ++k)
        {
            const float y = 10.0f + 200.0f * (float) k / 6.0f;
            // The lowest one above its line, clear of the "20" under the plot.
            drawLabel (g, juce::String (-20 * k), { 2.0f, k == 6 ? y - 9.0f : y - 4.0f, 22.0f, 9.0f },
                       juce::Justification::right);
        }
        const std::pair<double, const char*> marks[] = {
            { 20, "20" }, { 100, "100" }, { 200, "200" }, { 500, "500" }, { 20000, "20k" }
        };
        for (auto [hz, text] : marks)
        {
            const auto x = (float) axisX (hz);
            drawLabel (g, text, { x - 14.0f, 211.0f, 28.0f, 9.0f }, juce::Justification::centred);
        }
    }
    EXPECT_TRUE (sameRegion (image, expected, { 0, 0, 25, 230 })) << "dB labels";
    EXPECT_TRUE (sameRegion (image, expected, { 0, 211, 200, 19 })) << "frequency labels";

    // The frequency grid: 200 Hz at x 102.6 and 1k, unlabelled, at 148.7; none between.
    EXPECT_GT (image.getPixelAt (102, 100).getGreen(), 0);
    EXPECT_GT (image.getPixelAt (148, 100).getGreen(), 0);
    EXPECT_EQ (image.getPixelAt (105, 100).getGreen(), 0);
    EXPECT_EQ (image.getPixelAt (125, 100).getGreen(), 0);
}

TEST_F (EditorDisplays, HarmonicBarsWithBrightnessAndGlow)
{
    // slot 29.6, bars 14.8 wide centred at x 40.8, 70.4, 100, 129.6, 159.2; bottom 210, 200 high.
    SpectrumFixture f;
    f.display.viewMode = 1;
    f.display.harmonics = { 1.0f, 0.25f, 0.5f, 1.5f, -0.5f, 0.9f, 220.0f };
    const auto image = f.paint ("harmonics");

    // Fundamental at 1.0: frameGrey brightened by 1.3 (0x4b), full height, no glow.
    EXPECT_TRUE (pixelIs (image, 40, 12, juce::Colour (0xff4b4b4b), 1));
    EXPECT_TRUE (pixelIs (image, 40, 200, juce::Colour (0xff4b4b4b), 1));
    EXPECT_TRUE (pixelIs (image, 32, 200, juce::Colours::black, 0));

    // Harmonic 2 at 0.25: brightness x 0.85 gives (173, 22, 22); top at 160; glow at alpha 0.05.
    EXPECT_TRUE (pixelIs (image, 70, 190, juce::Colour (0xffad1616), 1));
    EXPECT_EQ (redness (image.getPixelAt (70, 157)), 0);
    EXPECT_TRUE (pixelIs (image, 61, 190, over (juce::Colours::black, Palette::glowRed.withAlpha (0.05f)), 2));

    // Harmonic 3 at 0.5: brightness x 1.0 leaves accentRed; top at 110; glow (90.6 .. 109.4) at alpha 0.1.
    EXPECT_TRUE (pixelIs (image, 100, 150, Palette::accentRed, 1));
    EXPECT_TRUE (pixelIs (image, 100, 111, Palette::accentRed, 1));
    EXPECT_EQ (redness (image.getPixelAt (100, 108)), 0);
    EXPECT_TRUE (pixelIs (image, 91, 150, over (juce::Colours::black, Palette::glowRed.withAlpha (0.1f)), 2));

    // Harmonic 4 at 1.5 is drawn as 1.0: accentRed at full brightness (255, 32.5, 32.5), glow 0.2.
    EXPECT_TRUE (pixelIs (image, 129, 12, juce::Colour (0xffff2020), 1));
    EXPECT_TRUE (pixelIs (image, 121, 100, over (juce::Colours::black, Palette::glowRed.withAlpha (0.2f)), 2));

    // Harmonic 5 below zero: no bar.
    EXPECT_EQ (countReddish (image, { 142, 10, 32, 200 }, 0), 0);
}

TEST_F (EditorDisplays, HarmonicLabelsAndViewSelection)
{
    auto expected = emptyDisplay (200, 230);
    {
        juce::Graphics g (expected);
        g.setFont (bebas (11.0f));
        const char* labels[] = { "F", "2", "3", "4", "5" };
        for (int i = 0; i < 5; ++i)
            drawLabel (g, labels[i], { 26.0f + 29.6f * (float) i, 211.0f, 29.6f, 10.0f }, juce::Justification::centred);
    }

    SpectrumFixture f;
    f.analyser->smoothedBands[64] = 0.9f;
    for (int view : { 1, 2 })
    {
        f.display.viewMode = view;
        const auto image = f.paint ("harmonics-view" + juce::String (view));
        EXPECT_TRUE (sameRegion (image, expected, { 26, 211, 174, 19 })) << view;
        EXPECT_EQ (countReddish (image, image.getBounds(), 0), 0) << "no spectrum bars in view " << view;
    }

    // Without an analyser the harmonics view shows, whatever the view mode.
    SpectrumDisplay orphan;
    orphan.setBounds (0, 0, 200, 230);
    const auto image = paintForInspection (orphan, "harmonics-no-analyser", panel);
    EXPECT_TRUE (sameRegion (image, expected, { 26, 211, 174, 19 }));
}

//==============================================================================
// Waveform at 452 x 256: plot x 6..446 (440 wide), height 232, midY 122, amplitude 106.72 px.
// Point i of 600 sits at x = 6 + 440 i / 599.
namespace
{
juce::Image paintWaveform (const WaveformHistory* history, const juce::String& name)
{
    WaveformDisplay display;
    display.setBounds (0, 0, 452, 256);
    display.history = history;
    return paintForInspection (display, name, panel);
}
} // namespace

TEST_F (EditorDisplays, WaveformDrawsOldestPointLeftAndNewestRight)
{
    // The oldest 100 points hold +0.5 / -0.75, the newest 100 +3 (drawn as +1) / -0.1, the rest 0.
    for (int writeIndex : { 0, 250, 599 })
    {
        auto history = std::make_unique<WaveformHistory>();
        history->writeIndex = writeIndex;
        for (int i = 0; i < 600; ++i)
        {
            const int slot = (writeIndex + i) % 600;
            if (i < 100)
            {
                history->maxValues[slot] = 0.5f;
                history->minValues[slot] = -0.75f;
            }
            else if (i >= 500)
            {
                history->maxValues[slot] = 3.0f;
                history->minValues[slot] = -0.1f;
            }
        }
        const auto image = paintWaveform (history.get(), "waveform-write" + juce::String (writeIndex));
        const auto fill = over (juce::Colours::black, Palette::accentRed.withAlpha (0.55f));

        // Oldest block, points 0..99 at x 6..78.7: edges at y 68.64 and 202.04.
        EXPECT_TRUE (pixelIs (image, 40, 66, juce::Colours::black, 0)) << writeIndex;
        EXPECT_GT (redness (image.getPixelAt (40, 68)), redness (fill)) << "top edge stroke " << writeIndex;
        EXPECT_TRUE (pixelIs (image, 40, 71, fill, 2)) << writeIndex;
        EXPECT_TRUE (pixelIs (image, 40, 199, fill, 2)) << writeIndex;
        EXPECT_GT (redness (image.getPixelAt (40, 201)), redness (fill)) << "bottom edge stroke " << writeIndex;
        EXPECT_TRUE (pixelIs (image, 40, 205, juce::Colours::black, 0)) << writeIndex;
        EXPECT_TRUE (pixelIs (image, 75, 80, fill, 2)) << writeIndex;
        EXPECT_TRUE (pixelIs (image, 84, 80, juce::Colours::black, 0)) << "point 100 is at x 79.46 " << writeIndex;

        // Newest block, points 500..599 at x 373.3..446: top clamped to +1 (y 15.28), bottom at 132.67.
        EXPECT_TRUE (pixelIs (image, 420, 13, juce::Colours::black, 0)) << writeIndex;
        EXPECT_TRUE (pixelIs (image, 420, 18, fill, 2)) << writeIndex;
        EXPECT_TRUE (pixelIs (image, 420, 130, fill, 2)) << writeIndex;
        EXPECT_TRUE (pixelIs (image, 420, 135, juce::Colours::black, 0)) << writeIndex;
        EXPECT_TRUE (pixelIs (image, 445, 60, fill, 2)) << "reaches the right edge " << writeIndex;

        // In between the envelope is flat on the zero line.
        EXPECT_TRUE (pixelIs (image, 150, 100, juce::Colours::black, 0)) << writeIndex;
    }
}

TEST_F (EditorDisplays, WaveformWithoutHistoryDrawsFrameOnly)
{
    const auto image = paintWaveform (nullptr, "waveform-empty");
    EXPECT_EQ (countReddish (image, { 0, 0, 180, 256 }, 0), 0);

    // Watermark emblem in (186, 82, 80, 80): its top edge at y 87.36 (1.2 px) covers most of row 87.
    EXPECT_TRUE (
        pixelIs (image, 226, 87, covering (juce::Colours::black, Palette::accentRed.withAlpha (0.06f), 0.96f), 2));
    // Zero line, 1 px on y = 122: half of rows 121 and 122.
    const auto zeroLine = covering (juce::Colours::black, Palette::frameGrey.withAlpha (0.2f), 0.5f);
    EXPECT_TRUE (pixelIs (image, 30, 121, zeroLine, 2));
    EXPECT_TRUE (pixelIs (image, 30, 122, zeroLine, 2));
    EXPECT_TRUE (pixelIs (image, 30, 119, juce::Colours::black, 0));

    auto expected = emptyDisplay (452, 256);
    {
        juce::Graphics g (expected);
        g.setFont (bebas (10.5f));
        for (int i = 0; i <= 4; ++i)
            drawLabel (g, juce::String (i) + ".0s", { 6.0f + 110.0f * (float) i - 14.0f, 239.0f, 28.0f, 9.0f },
                       juce::Justification::centred);
    }
    EXPECT_TRUE (sameRegion (image, expected, { 0, 238, 452, 18 }));
}

//==============================================================================
TEST_F (EditorDisplays, MeterAttackIsInstantAndReleaseSmoothed)
{
    VUMeterComponent meter;
    EXPECT_EQ (meter.displayDb[0], -60.0f);
    EXPECT_EQ (meter.peakDb[1], -60.0f);

    meter.updateLevel (0, 1.0f, 0.01f);
    EXPECT_FLOAT_EQ (meter.displayDb[0], 0.0f);
    EXPECT_FLOAT_EQ (meter.peakDb[0], 0.0f);
    EXPECT_EQ (meter.displayDb[1], -60.0f) << "channels are independent";

    meter.updateLevel (0, 0.0f, 0.05f); // coefficient 0.6 towards -60
    EXPECT_FLOAT_EQ (meter.displayDb[0], -36.0f);
    meter.updateLevel (0, -1.0f, 0.1f); // coefficient 1: straight to -60
    EXPECT_FLOAT_EQ (meter.displayDb[0], -60.0f);

    meter.updateLevel (1, 0.1f, 0.1f);
    EXPECT_NEAR (meter.displayDb[1], -20.0f, 1e-4f);
    meter.updateLevel (1, 1.0e-6f, 0.1f); // -120 dB counts as -60
    EXPECT_FLOAT_EQ (meter.displayDb[1], -60.0f);
}

TEST_F (EditorDisplays, MeterHoldsPeakForThreeSecondsThenFalls)
{
    VUMeterComponent meter;
    meter.updateLevel (0, 1.0f, 0.0625f);
    for (int i = 0; i < 48; ++i) // 3.0 s exactly: still held
        meter.updateLevel (0, 0.01f, 0.0625f);
    EXPECT_FLOAT_EQ (meter.peakHoldSeconds[0], 3.0f);
    EXPECT_FLOAT_EQ (meter.peakDb[0], 0.0f);

    meter.updateLevel (0, 0.01f, 0.0625f); // 3.0625 s: falls by 0.25 of the way to -60
    EXPECT_FLOAT_EQ (meter.peakDb[0], -15.0f);
    meter.updateLevel (0, 0.01f, 0.0625f);
    EXPECT_FLOAT_EQ (meter.peakDb[0], -26.25f);

    meter.updateLevel (0, std::pow (10.0f, -26.25f / 20.0f) * 1.0001f, 0.0625f); // equal or higher: held anew
    EXPECT_EQ (meter.peakHoldSeconds[0], 0.0f);
    EXPECT_NEAR (meter.peakDb[0], -26.25f, 0.01f);

    // dt 0.1 makes the fall coefficient 0.4 (thirty 0.1 s steps sum to just under 3 s in float,
    // so only the 31st falls).
    VUMeterComponent other;
    other.updateLevel (1, 1.0f, 0.1f);
    for (int i = 0; i < 31; ++i)
        other.updateLevel (1, 0.0f, 0.1f);
    EXPECT_GT (other.peakHoldSeconds[1], 3.0f);
    EXPECT_NEAR (other.peakDb[1], -24.0f, 1e-3f);
}

TEST_F (EditorDisplays, MeterSurvivesNonFiniteLevels)
{
    VUMeterComponent meter;
    meter.updateLevel (0, std::numeric_limits<float>::quiet_NaN(), 0.1f);
    EXPECT_EQ (meter.displayDb[0], -60.0f);
    meter.updateLevel (0, std::numeric_limits<float>::infinity(), 0.1f);
    meter.updateLevel (0, 0.0f, 0.1f);
    meter.updateLevel (0, 0.5f, 0.1f);
    EXPECT_TRUE (std::isfinite (meter.displayDb[0]));
    EXPECT_TRUE (std::isfinite (meter.peakDb[0]));
    EXPECT_NEAR (meter.displayDb[0], 20.0f * std::log10 (0.5f), 1e-3f);
}

// Meter at 512 x 48: bars from x 16, 496 wide; row 0 bar (16, 2, 496, 14), row 1 (16, 20, 496, 14).
// Segment i: x = 16 + 11.2727 (i + 0.14), 8.116 wide; centres on rows 9 and 27.
namespace
{
juce::Colour segmentColour (int i)
{
    const float segDb = (float) i / 44.0f * 63.0f - 60.0f;
    return segDb < -18.0f ? Palette::meterGreen : segDb < -6.0f ? Palette::meterAmber : Palette::accentRed;
}

int segmentCentreX (int i) { return (int) (16.0f + 496.0f / 44.0f * ((float) i + 0.5f)); }

// Which segments are lit in each row, from the pixels.
std::array<std::vector<bool>, 2> litSegments (const juce::Image& image)
{
    std::array<std::vector<bool>, 2> lit;
    for (int row = 0; row < 2; ++row)
        for (int i = 0; i < 44; ++i)
        {
            const auto actual = image.getPixelAt (segmentCentreX (i), row == 0 ? 9 : 27);
            const bool on = channelDistance (actual, segmentColour (i)) <= 1;
            const bool off =
                channelDistance (actual, over (juce::Colours::black, segmentColour (i).withAlpha (0.15f))) <= 2;
            EXPECT_TRUE (on != off) << "segment " << i << " row " << row << " is " << describe (actual);
            lit[(size_t) row].push_back (on);
        }
    return lit;
}

std::vector<bool> litPattern (int count, int peakSegment = -1)
{
    std::vector<bool> v (44, false);
    for (int i = 0; i < count; ++i)
        v[(size_t) i] = true;
    if (peakSegment >= 0)
        v[(size_t) peakSegment] = true;
    return v;
}
} // namespace

TEST_F (EditorDisplays, MeterLightsSegmentsForLevel)
{
    VUMeterComponent meter;
    meter.setBounds (0, 0, 512, 48);

    auto image = paintForInspection (meter, "meter-silent");
    auto lit = litSegments (image);
    EXPECT_EQ (lit[0], litPattern (0)) << "silence: all dim, no peak";
    EXPECT_EQ (lit[1], litPattern (0));

    meter.updateLevel (0, 1.0f, 0.03f);                           // 0 dB: 41.9 rounds to 42
    meter.updateLevel (1, std::pow (10.0f, 3.0f / 20.0f), 0.03f); // +3 dB: all 44
    image = paintForInspection (meter, "meter-0dB-3dB");
    lit = litSegments (image);
    EXPECT_EQ (lit[0], litPattern (42));
    EXPECT_EQ (lit[1], litPattern (44));

    // Segment colours: 0..29 green, 30..37 amber, 38..43 red.
    EXPECT_TRUE (pixelIs (image, segmentCentreX (29), 27, juce::Colour (0xff00cc44), 0));
    EXPECT_TRUE (pixelIs (image, segmentCentreX (30), 27, juce::Colour (0xffccaa00), 0));
    EXPECT_TRUE (pixelIs (image, segmentCentreX (37), 27, juce::Colour (0xffccaa00), 0));
    EXPECT_TRUE (pixelIs (image, segmentCentreX (38), 27, juce::Colour (0xffcc1a1a), 0));
}

TEST_F (EditorDisplays, MeterShowsTheHeldPeakSegment)
{
    VUMeterComponent meter;
    meter.setBounds (0, 0, 512, 48);
    meter.updateLevel (0, 1.0f, 0.1f);  // peak 0 dB: segment 41
    meter.updateLevel (0, 0.01f, 0.1f); // level -40 dB: 13.97 rounds to 14
    meter.updateLevel (1, std::pow (10.0f, -30.0f / 20.0f), 0.1f);

    const auto image = paintForInspection (meter, "meter-peak-hold");
    const auto lit = litSegments (image);
    EXPECT_EQ (lit[0], litPattern (14, 41));
    EXPECT_EQ (lit[1], litPattern (21)) << "-30 dB: 20.95 rounds to 21, peak inside the lit run";
}

TEST_F (EditorDisplays, MeterChannelLettersAndScale)
{
    VUMeterComponent meter;
    meter.setBounds (0, 0, 512, 48);
    const auto image = paintToImage (meter);

    auto expected = blankImage (512, 48);
    {
        juce::Graphics g (expected);
        g.setFont (bebas (10.0f));
        drawLabel (g, "L", { 0, 0, 16, 18 }, juce::Justification::centred);
        drawLabel (g, "R", { 0, 18, 16, 18 }, juce::Justification::centred);
        g.setFont (bebas (9.5f));
        for (int db : { -60, -48, -36, -24, -12, -6, -3, 0, 3 })
        {
            // "+3" at the right end is kept whole inside the meter.
            const float x = std::min (16.0f + 496.0f * ((float) db + 60.0f) / 63.0f - 12.0f, 488.0f);
            drawLabel (g, (db > 0 ? "+" : "") + juce::String (db), { x, 36.0f, 24.0f, 10.0f },
                       db == 3 ? juce::Justification::centredRight : juce::Justification::centred);
        }
    }
    EXPECT_TRUE (sameRegion (image, expected, { 0, 0, 16, 36 }));
    EXPECT_TRUE (sameRegion (image, expected, { 0, 36, 512, 12 }));
    EXPECT_GT (countPixelsUnlike (image, { 0, 36, 512, 12 }, juce::Colours::black), 50);
}
