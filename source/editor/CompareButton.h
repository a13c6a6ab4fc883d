#pragma once

#include "editor/OnOffControl.h"

/** The COMPARE switch. A click latches it (each press calls onClick); a press held longer than
    holdMs is momentary: its release presses again, so the switch returns to where it was. Lit,
    it is a red box with white letters, as a selected segment. */
class CompareButton : public OnOffControl
{
public:
    static constexpr int holdMs = 300;

    CompareButton();

    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseEnter (const juce::MouseEvent&) override { repaint(); }
    void mouseExit (const juce::MouseEvent&) override { repaint(); }
    void paint (juce::Graphics&) override;

private:
    bool litBeforePress = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CompareButton)
};
