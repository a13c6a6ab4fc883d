#pragma once

#include <functional>

#include <juce_gui_basics/juce_gui_basics.h>

/** A round power-symbol button. Every press calls onClick; the lit state changes only through
    setOn(), once the owner has applied the press. */
class PowerButton : public juce::Component
{
public:
    PowerButton() = default;

    /** Lights (true) or darkens the button without calling onClick; repaints only on a change. */
    void setOn (bool on);

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    std::function<void()> onClick;
    bool isOn = true;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PowerButton)
};
