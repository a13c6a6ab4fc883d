#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Plots the input-to-output curve of the current mode and drive, with a dot that marks the
    current input level on it. Passive: the owner writes the members and repaints. */
class TransferCurveComponent : public juce::Component
{
public:
    TransferCurveComponent() = default;

    void paint (juce::Graphics&) override;

    float drive = 2.0f;      // drive parameter value
    float inputLevel = 0.0f; // linear input peak, >= 0
    int mode = 0;            // 0 WARM, 1 GRIT, 2 CRUSH

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TransferCurveComponent)
};
