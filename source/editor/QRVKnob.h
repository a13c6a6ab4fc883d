#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A captioned rotary control: caption on top, the knob (a framework slider drawn by the
    look-and-feel), and the slider's value text underneath. Knows nothing of parameters. */
class QRVKnob : public juce::Component
{
public:
    /** `lookAndFeel` is applied to the slider only and must outlive it (or be reset first). */
    QRVKnob (const juce::String& labelText, juce::LookAndFeel* lookAndFeel);

    void paint (juce::Graphics&) override;
    void resized() override;

    juce::Slider slider;
    juce::String labelText;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QRVKnob)
};
