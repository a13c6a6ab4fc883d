#pragma once

#include "editor/OnOffControl.h"

/** A captioned on/off switch: a lamp and a caption in a slim frame. */
class SwitchButton : public OnOffControl
{
public:
    explicit SwitchButton (const juce::String& caption);

    void mouseEnter (const juce::MouseEvent&) override { repaint(); }
    void mouseExit (const juce::MouseEvent&) override { repaint(); }
    void paint (juce::Graphics&) override;

    const juce::String caption;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SwitchButton)
};
