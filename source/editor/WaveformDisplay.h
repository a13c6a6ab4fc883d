#pragma once

#include "dsp/WaveformHistory.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** Draws the last four seconds of the output as a filled min/max envelope, oldest point on the
    left. Reads the audio thread's history without a lock. */
class WaveformDisplay : public juce::Component
{
public:
    WaveformDisplay() = default;

    void paint (juce::Graphics&) override;

    const WaveformHistory* history = nullptr;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaveformDisplay)
};
