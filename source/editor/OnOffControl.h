#pragma once

#include <functional>

#include <juce_gui_basics/juce_gui_basics.h>

/** What the drawn on/off controls (the power button, the auto gain switch, the compare switch)
    share. Every press (mouse, Return, or an assistive technology's press or toggle) calls
    onClick; the lit state
    changes only through setOn(), once the owner has applied the press. The control takes
    keyboard focus and is a toggle button to assistive technologies, checked when lit.
    Subclasses draw it. */
class OnOffControl : public juce::Component
{
public:
    /** `title` is what assistive technologies call the control. */
    explicit OnOffControl (const juce::String& title);

    /** Lights (true) or darkens the control without calling onClick; repaints only on a change. */
    void setOn (bool on);

    void mouseDown (const juce::MouseEvent&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void focusGained (FocusChangeType) override { repaint(); }
    void focusLost (FocusChangeType) override { repaint(); }
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    std::function<void()> onClick;
    bool isOn = true;

protected:
    /** What every press does: calls onClick. */
    void press();

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OnOffControl)
};
