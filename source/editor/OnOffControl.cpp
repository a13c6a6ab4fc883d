/*
 * Base for the editor's lit/unlit controls. A mouse press, Return, or an assistive press or toggle
 * all funnel into press(), which only calls onClick. The lit state is changed solely by the owner
 * through setOn(), which repaints and tells assistive technologies.
 */
#include "OnOffControl.h"

namespace
{
class ToggleHandler : public juce::AccessibilityHandler
{
public:
    // Both the press action and the toggle action run the same function, so either route reaches
    // onClick exactly once.
    ToggleHandler (OnOffControl& owner, std::function<void()> toggle)
        : AccessibilityHandler (owner, juce::AccessibilityRole::toggleButton,
                                juce::AccessibilityActions()
                                    .addAction (juce::AccessibilityActionType::press, toggle)
                                    .addAction (juce::AccessibilityActionType::toggle, toggle))
        , control (owner)
    {
    }

    juce::AccessibleState getCurrentState() const override
    {
        auto state = AccessibilityHandler::getCurrentState().withCheckable();
        return control.isOn ? state.withChecked() : state;
    }

private:
    OnOffControl& control;
};
} // namespace

OnOffControl::OnOffControl (const juce::String& title)
{
    setTitle (title);
    setWantsKeyboardFocus (true);
    setMouseClickGrabsKeyboardFocus (false); // a click is not a reason to mark it
}

void OnOffControl::setOn (bool on)
{
    // Setting the same state again neither repaints nor raises a value-changed event.
    if (on == isOn)
        return;

    isOn = on;
    repaint();
    if (auto* handler = getAccessibilityHandler())
        handler->notifyAccessibilityEvent (juce::AccessibilityEvent::valueChanged);
}

void OnOffControl::press()
{
    if (onClick)
        onClick();
}

void OnOffControl::mouseDown (const juce::MouseEvent&) { press(); }

bool OnOffControl::keyPressed (const juce::KeyPress& key)
{
    // Any other key returns false so it travels on to the parent, for example to the editor's
    // letter shortcuts.
    if (key != juce::KeyPress::returnKey)
        return false;

    press();
    return true;
}

std::unique_ptr<juce::AccessibilityHandler> OnOffControl::createAccessibilityHandler()
{
    return std::make_unique<ToggleHandler> (*this, [this] { press(); });
}
