#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A captioned rotary control: caption on top, the knob (a framework slider drawn by the
    look-and-feel), and the slider's value text underneath. Knows nothing of parameters.
    From the keyboard, the arrows step the value (with shift in fine steps) and Home and End go to
    its ends; each key is one gesture, like a drag. */
class QRVKnob : public juce::Component
{
public:
    /** `lookAndFeel` is applied to the slider only and must outlive it (or be reset first). */
    QRVKnob (const juce::String& labelText, juce::LookAndFeel* lookAndFeel);

    /** The slider's steps for an arrow key and for shift with an arrow key, in its own units. */
    void setKeyboardSteps (double step, double fineStep);

    void paint (juce::Graphics&) override;
    void resized() override;
    void focusOfChildComponentChanged (FocusChangeType) override { repaint(); }

    class KnobSlider : public juce::Slider
    {
    public:
        bool keyPressed (const juce::KeyPress&) override;
        void focusGained (FocusChangeType) override;
        void focusLost (FocusChangeType) override;

        /** True while it has keyboard focus that a click did not give it: the knob is then
            outlined (a click keeps the arrows working without marking the knob). */
        bool showsFocus() const noexcept { return focusFromKeyboard; }

        double step = 0.0, fineStep = 0.0; // 0: a hundredth and a thousandth of the range

    private:
        bool focusFromKeyboard = false;
    };

    KnobSlider slider;
    juce::String labelText;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QRVKnob)
};
