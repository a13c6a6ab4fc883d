#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>

/** A band edge's value as a number that can be typed: its caption and the value text in a box.
    A click on the box or Return while it has focus opens a text field over it: Return or leaving
    the field hands what was typed to `onValueTyped` (once, if it is a value), Escape or text that
    is no value leaves the edge as it was. Knows nothing of parameters. */
class EdgeValueField : public juce::Component
{
public:
    explicit EdgeValueField (const juce::String& caption);

    /** The value as shown ("80.0 Hz"). */
    std::function<juce::String()> getValueText;
    /** Reads typed text as a value in the edge's units; nothing when the text is not one. */
    std::function<std::optional<float> (const juce::String&)> readTypedValue;
    /** A typed value, as `readTypedValue` gave it. */
    std::function<void (float)> onValueTyped;

    void showTextField();
    /** Hands `text` to `onValueTyped` if it reads as a value; false if it does not. */
    bool setTypedText (const juce::String& text);
    /** Hands on the typed value (if it is one) and closes the field; false if the text was refused. */
    bool commitTextField();
    void cancelTextField();
    bool isTextFieldShowing() const noexcept { return textField.isVisible(); }
    juce::TextEditor& getTextField() noexcept { return textField; }

    /** The box that shows the value and opens the field when clicked. */
    juce::Rectangle<int> getValueArea() const;

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void focusGained (FocusChangeType) override;
    void focusLost (FocusChangeType) override;
    /** To assistive technologies: a value that reads as shown and takes typed text. */
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    const juce::String caption;

private:
    juce::TextEditor textField;
    bool closingTextField = false;
    bool focusFromKeyboard = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EdgeValueField)
};
