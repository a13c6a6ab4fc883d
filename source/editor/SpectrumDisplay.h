#pragma once

#include "dsp/SpectrumAnalyser.h"
#include "editor/BandEdgeControl.h"
#include "editor/BandHandles.h"

#include <array>

#include <juce_gui_basics/juce_gui_basics.h>

/** Shows the analyser's smoothed output spectrum (128 log-spaced bars, 20 Hz to 20 kHz, on the
    band handles' axis, which widens 40 to 500 Hz: see BandHandles::frequencyToPosition) or the
    fundamental and harmonics 2 to 5, on a 0 to -120 dB grid. The owner writes the members and
    repaints. Once the owner has given `band` its ranges, the spectrum view also shows the
    processed band, whose edges the mouse drags (see BandHandles). */
class SpectrumDisplay : public juce::Component
{
public:
    SpectrumDisplay();

    void paint (juce::Graphics&) override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;

    /** The plot rectangle of both views, in local coordinates. */
    juce::Rectangle<float> getPlotArea() const;

    void resized() override;

    /** Takes the analyser's bars and `harmonics` as they would be drawn now (to a thousandth of
        the plot's height); true when that differs from what was drawn last, so that the owner
        repaints only then (a silent spectrum is not redrawn). */
    bool takeSnapshot();

    /** Sets a band edge from its parameter: moves its handle and repaints. */
    void setBandFrequency (BandHandles::Edge, float hz);

    /** Shows the two edges' keyboard controls exactly while the band is shown, over their
        handles. Call after changing the view or the band's ranges. */
    void updateBandControls();

    /** True when the spectrum view (with the band) is the one drawn. */
    bool showsSpectrum() const noexcept { return viewMode == 0 && analyser != nullptr; }

    void drawSpectrum (juce::Graphics&, juce::Rectangle<float> plot);
    void drawHarmonics (juce::Graphics&, juce::Rectangle<float> plot);

    const SpectrumAnalyser* analyser = nullptr;
    std::array<float, SpectrumAnalyser::numResults> harmonics{}; // copy of the analyser's smoothedResults
    int viewMode = 0;                                            // 0 spectrum, anything else harmonics
    BandHandles band;
    BandEdgeControl lowCutControl{ band, BandHandles::low, "Low Cut", 1.0f, 0.1f };
    BandEdgeControl highCutControl{ band, BandHandles::high, "High Cut", 5.0f, 0.5f };

private:
    void updateCursor();

    std::array<int, SpectrumAnalyser::numBands + SpectrumAnalyser::numResults> shownLevels{};
    bool snapshotTaken = false;
    void drawBars (juce::Graphics&, juce::Rectangle<float> plot);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpectrumDisplay)
};
