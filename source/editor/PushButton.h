#pragma once

#include <functional>

#include <juce_gui_basics/juce_gui_basics.h>

/** A captioned button for one action, drawn as a segment of the panel's row controls. A click
    (released over the button), Return, or an assistive technology's press calls onClick. It takes
    keyboard focus and is a button to assistive technologies. */
class PushButton : public juce::Component
{
public:
    PushButton();

    /** Sets the caption drawn and the title assistive technologies read; repaints on a change. */
    void setCaption (const juce::String& caption, const juce::String& title);
    const juce::String& getCaption() const noexcept { return caption; }

    void mouseEnter (const juce::MouseEvent&) override { repaint(); }
    void mouseExit (const juce::MouseEvent&) override { repaint(); }
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void focusGained (FocusChangeType) override { repaint(); }
    void focusLost (FocusChangeType) override { repaint(); }
    void paint (juce::Graphics&) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    std::function<void()> onClick;

private:
    void press();

    juce::String caption;
    bool held = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PushButton)
};
