#pragma once

#include "dsp/WaveformHistory.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

/** Draws the last four seconds of the output as a filled min/max envelope, oldest point on the
    left. Reads the audio thread's history without a lock. */
class WaveformDisplay : public juce::Component
{
public:
    WaveformDisplay() = default;

    void paint (juce::Graphics&) override;

    /** Reads the history as it would be drawn now; true when that differs from what was drawn
        last (so the owner repaints only then: a flat line that only moves on is not redrawn). */
    bool takeSnapshot();

    const WaveformHistory* history = nullptr;

private:
    std::vector<float> shownMin, shownMax; // the drawn points, oldest first

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaveformDisplay)
};
