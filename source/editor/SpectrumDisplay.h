#pragma once

#include "dsp/SpectrumAnalyser.h"

#include <array>

#include <juce_gui_basics/juce_gui_basics.h>

/** Shows the analyser's smoothed output spectrum (128 log-spaced bars, 20 Hz to 20 kHz) or the
    fundamental and harmonics 2 to 5, on a 0 to -120 dB grid. Passive: the owner writes the members
    and repaints. */
class SpectrumDisplay : public juce::Component
{
public:
    SpectrumDisplay() = default;

    void paint (juce::Graphics&) override;

    void drawSpectrum (juce::Graphics&, juce::Rectangle<float> plot);
    void drawHarmonics (juce::Graphics&, juce::Rectangle<float> plot);

    const SpectrumAnalyser* analyser = nullptr;
    std::array<float, SpectrumAnalyser::numResults> harmonics{}; // copy of the analyser's smoothedResults
    int viewMode = 0;                                            // 0 spectrum, anything else harmonics

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpectrumDisplay)
};
