/*
 * A one-action button drawn as a panel segment. A mouse press sets `held` and repaints, so paint
 * draws it lit. A mouse release clears it and fires onClick only when the pointer is still inside.
 * Return and the accessibility press action go through the same press(), so all three routes act
 * alike. The focus outline is drawn only while the button itself has keyboard focus.
 */
#include "PushButton.h"

#include "FocusOutline.h"
#include "SegmentLook.h"

PushButton::PushButton()
{
    setWantsKeyboardFocus (true);
    // Since clicks never give focus, the outline in paint appears only for focus reached some
    // other way, such as tabbing.
    setMouseClickGrabsKeyboardFocus (false); // a click is not a reason to mark it
}

void PushButton::setCaption (const juce::String& newCaption, const juce::String& title)
{
    // The title is set before the early return, so a new title with an unchanged caption still
    // reaches assistive technologies.
    setTitle (title);
    if (newCaption == caption)
        return;

    caption = newCaption;
    repaint();
}

void PushButton::press()
{
    // With no onClick set, a press does nothing.
    if (onClick)
        onClick();
}

void PushButton::mouseDown (const juce::MouseEvent&)
{
    held = true;
    repaint();
}

void PushButton::mouseUp (const juce::MouseEvent& e)
{
    held = false;
    repaint();
    // Dragging off the button before release cancels the click, though `held` is cleared either
    // way.
    if (getLocalBounds().contains (e.getPosition()))
        press();
}

bool PushButton::keyPressed (const juce::KeyPress& key)
{
    // Returning false lets other keys travel on to the parents.
    if (key != juce::KeyPress::returnKey)
        return false;

    press();
    return true;
}

void PushButton::paint (juce::Graphics& g)
{
    // Held down, it shows lit, as a selected segment would.
    SegmentLook::draw (g, SegmentLook::boxIn (getLocalBounds().toFloat()), caption, held, isMouseOver (false));

    // False asks about this component alone, so a focused child would not outline it.
    if (hasKeyboardFocus (false))
        drawFocusOutline (g, getLocalBounds().toFloat(), 3.0f);
}

std::unique_ptr<juce::AccessibilityHandler> PushButton::createAccessibilityHandler()
{
    return std::make_unique<juce::AccessibilityHandler> (
        *this, juce::AccessibilityRole::button,
        juce::AccessibilityActions().addAction (juce::AccessibilityActionType::press, [this] { press(); }));
}
