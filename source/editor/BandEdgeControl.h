#pragma once

#include "editor/BandHandles.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The keyboard's and assistive technologies' way to one band edge: an invisible, focusable
    strip over the edge's handle (the mouse passes through it to the display). The arrows step
    the edge (with shift in fine steps), Home and End go to its range's ends, each key one
    gesture; to assistive technologies it is a slider titled with the edge's name. */
class BandEdgeControl : public juce::Component
{
public:
    BandEdgeControl (BandHandles& band, BandHandles::Edge edge, const juce::String& title, float stepHz,
                     float fineStepHz);

    bool keyPressed (const juce::KeyPress&) override;
    void focusGained (FocusChangeType) override;
    void focusLost (FocusChangeType) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    /** Moves the edge to `hz` (limited to its range) as one complete gesture. */
    void setFrequency (float hz);

    const BandHandles& getBand() const noexcept { return band; }

    const BandHandles::Edge edge;
    const float stepHz, fineStepHz;

private:
    BandHandles& band;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BandEdgeControl)
};
