#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>

/** A captioned rotary control: caption on top, the knob (a framework slider drawn by the
    look-and-feel), and the slider's value text underneath. Knows nothing of parameters.
    From the keyboard, the arrows step the value (with shift in fine steps) and Home and End go to
    its ends. Keys pressed with less than keyPauseMs between them are one gesture, like one drag,
    so one undo step.
    A double-click on the knob, a click on its value or Return while it has focus opens a text
    field over the value: Return or leaving the field sets what was typed (one gesture), Escape
    or text that is no value leaves the knob as it was. */
class QRVKnob : public juce::Component
{
public:
    /** `lookAndFeel` is applied to the slider only and must outlive it (or be reset first). */
    QRVKnob (const juce::String& labelText, juce::LookAndFeel* lookAndFeel);

    /** The slider's steps for an arrow key and for shift with an arrow key, in its own units. */
    void setKeyboardSteps (double step, double fineStep);

    /** Reads typed text as a value in the slider's units; nothing when the text is not one. */
    std::function<std::optional<double> (const juce::String&)> readTypedValue;

    /** Opens the text field over the value, holding the value's text, all selected. */
    void showTextField();
    /** Sets the typed value (if it is one) and closes the field; false if the text was refused. */
    bool commitTextField();
    /** Closes the field without changing the value. */
    void cancelTextField();
    bool isTextFieldShowing() const noexcept { return textField.isVisible(); }
    juce::TextEditor& getTextField() noexcept { return textField; }

    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void resized() override;
    void focusOfChildComponentChanged (FocusChangeType) override { repaint(); }

    static constexpr int keyPauseMs = 800;

    class KnobSlider : public juce::Slider, private juce::Timer
    {
    public:
        ~KnobSlider() override;

        bool keyPressed (const juce::KeyPress&) override;
        void mouseDown (const juce::MouseEvent&) override;

        /** Ends the gesture of the last keys, as a pause does; nothing if none is open. */
        void finishKeySteps();
        bool isInKeySteps() const noexcept { return keySteps.has_value(); }
        void focusGained (FocusChangeType) override;
        void focusLost (FocusChangeType) override;

        /** True while it has keyboard focus that a click did not give it: the knob is then
            outlined (a click keeps the arrows working without marking the knob). */
        bool showsFocus() const noexcept { return focusFromKeyboard; }

        void mouseDoubleClick (const juce::MouseEvent&) override;
        std::function<void()> onOpenTextField;

        double step = 0.0, fineStep = 0.0; // 0: a hundredth and a thousandth of the range

    private:
        void timerCallback() override { finishKeySteps(); }

        bool focusFromKeyboard = false;
        std::optional<ScopedDragNotification> keySteps;
    };

    KnobSlider slider;
    juce::String labelText;

private:
    juce::Rectangle<int> getValueArea() const;

    juce::TextEditor textField;
    bool closingTextField = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QRVKnob)
};
