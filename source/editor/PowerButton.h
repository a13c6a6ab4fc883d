#pragma once

#include "editor/OnOffControl.h"

/** A round power-symbol button, lit while the effect is active. */
class PowerButton : public OnOffControl
{
public:
    PowerButton();

    void paint (juce::Graphics&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PowerButton)
};
