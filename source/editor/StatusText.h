#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** One line of text the panel shows about a state (the compare level match, what is being
    listened to). It repaints only when its text or colour changes, so a refresh tick that finds
    nothing new costs no drawing. Not a control: it takes neither clicks nor focus. */
class StatusText : public juce::Component
{
public:
    /** `font` is a Bebas Neue (`useBebas`) or Cinzel face of `height`, laid out with `justification`. */
    StatusText (bool useBebas, float height, juce::Justification justification);

    /** Shows `text` in `colour`; repaints only if either changed. */
    void show (const juce::String& text, juce::Colour colour);

    const juce::String& getText() const noexcept { return text; }
    juce::Colour getColour() const noexcept { return colour; }

    void paint (juce::Graphics&) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

private:
    const bool bebas;
    const float fontHeight;
    const juce::Justification justification;
    juce::String text;
    juce::Colour colour;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StatusText)
};
