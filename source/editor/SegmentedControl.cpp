/*
 * A row of text segments that keeps one selected index. Mouse presses and the arrow, Home and End
 * keys go through choose. choose ignores out-of-range or unchanged indices, then repaints, tells
 * accessibility clients and calls onChange; setSelectedIndex does the same without onChange.
 * segmentAt maps an x position to one of the equal-width segments for both hover tracking and
 * clicks, and paint lays the segments out with the same widths. Screen readers see a combo box
 * whose value is the selected segment's text.
 */
#include "SegmentedControl.h"

#include "FocusOutline.h"
#include "SegmentLook.h"

namespace
{
/** Reads and sets the selection as its segment's text. */
class SegmentValue : public juce::AccessibilityTextValueInterface
{
public:
    explicit SegmentValue (SegmentedControl& c)
        : control (c)
    {
    }

    bool isReadOnly() const override { return false; }
    // Indexes segments directly, so it relies on selectedIndex being a valid index into a
    // non-empty segments list.
    juce::String getCurrentValueAsString() const override { return control.segments[control.selectedIndex]; }
    void setValueAsString (const juce::String& text) override
    {
        // Matching ignores surrounding whitespace and letter case; text that names no segment
        // leaves the selection as it is.
        const int index = control.segments.indexOf (text.trim(), true);
        if (index >= 0)
            control.choose (index);
    }

private:
    SegmentedControl& control;
};
} // namespace

SegmentedControl::SegmentedControl()
{
    setWantsKeyboardFocus (true);
    setMouseClickGrabsKeyboardFocus (false); // a click is not a reason to mark it
}

std::unique_ptr<juce::AccessibilityHandler> SegmentedControl::createAccessibilityHandler()
{
    return std::make_unique<juce::AccessibilityHandler> (
        *this, juce::AccessibilityRole::comboBox, juce::AccessibilityActions(),
        juce::AccessibilityHandler::Interfaces{ std::make_unique<SegmentValue> (*this) });
}

void SegmentedControl::choose (int index)
{
    // Out-of-range indices, including the -1 that segmentAt returns outside any segment, and the
    // already selected index return before anything is notified, so onChange fires only on a real
    // change.
    if (! juce::isPositiveAndBelow (index, segments.size()) || index == selectedIndex)
        return;

    selectedIndex = index;
    repaint();
    if (auto* handler = getAccessibilityHandler())
        handler->notifyAccessibilityEvent (juce::AccessibilityEvent::valueChanged);

    if (onChange)
        onChange (index);
}

bool SegmentedControl::keyPressed (const juce::KeyPress& key)
{
    if (key.getModifiers().isAnyModifierKeyDown())
        return false;

    const int code = key.getKeyCode();
    // With three segments last is 2: Right or Up at index 2 calls choose (2), which returns at
    // once, so the ends do not wrap.
    const int last = segments.size() - 1;
    if (code == juce::KeyPress::rightKey || code == juce::KeyPress::upKey)
        choose (juce::jmin (selectedIndex + 1, last));
    else if (code == juce::KeyPress::leftKey || code == juce::KeyPress::downKey)
        choose (juce::jmax (selectedIndex - 1, 0));
    else if (code == juce::KeyPress::homeKey)
        choose (0);
    else if (code == juce::KeyPress::endKey)
        choose (last);
    else
        return false;
    // Returning true claims the key so it is not passed on; unhandled keys and any key with a
    // modifier return false.
    return true;
}

void SegmentedControl::setSelectedIndex (int index)
{
    // Only an unchanged index returns early; onChange is never called from here.
    if (index == selectedIndex)
        return;

    selectedIndex = index;
    repaint();
    if (auto* handler = getAccessibilityHandler())
        handler->notifyAccessibilityEvent (juce::AccessibilityEvent::valueChanged);
}

int SegmentedControl::segmentAt (float x) const noexcept
{
    const int n = segments.size();
    if (n == 0 || getWidth() <= 0)
        return -1;

    // Segments share the width equally. With 3 segments in 300 px, x = 250 gives 250 / 100 = 2.
    // The cast truncates toward zero, so x just left of 0 still maps to segment 0, and x at or
    // past the width gives n and so -1.
    const float segW = (float) getWidth() / (float) n;
    const int idx = (int) (x / segW);
    return juce::isPositiveAndBelow (idx, n) ? idx : -1;
}

void SegmentedControl::mouseMove (const juce::MouseEvent& e)
{
    const int idx = segmentAt (e.position.x);
    // Repaints only when the pointer crosses into another segment, not on every move.
    if (idx == hoveredIndex)
        return;

    hoveredIndex = idx;
    repaint();
}

void SegmentedControl::mouseExit (const juce::MouseEvent&)
{
    if (hoveredIndex == -1)
        return;

    hoveredIndex = -1;
    repaint();
}

void SegmentedControl::mouseDown (const juce::MouseEvent& e) { choose (segmentAt (e.position.x)); }

void SegmentedControl::paint (juce::Graphics& g)
{
    const int n = segments.size();
    if (n == 0)
        return;

    // Uses the same equal widths as segmentAt, so the drawn boxes match the hit areas.
    const float segW = (float) getWidth() / (float) n;
    for (int i = 0; i < n; ++i)
        SegmentLook::draw (g, SegmentLook::boxIn ({ (float) i * segW, 0.0f, segW, (float) getHeight() }), segments[i],
                           i == selectedIndex, i == hoveredIndex);

    // The outline appears only while this control itself holds focus; focusGained and focusLost
    // repaint to add or remove it.
    if (hasKeyboardFocus (false))
        drawFocusOutline (g, getLocalBounds().toFloat(), 3.0f);
}
