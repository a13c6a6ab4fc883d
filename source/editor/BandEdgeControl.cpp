/*
 * Gives one band edge a keyboard and accessibility route. Arrow keys and assistive value changes
 * both end in setFrequency, which moves the edge through BandHandles::setByKeyboard as a whole
 * drag gesture, announces the new value only when it changed, and repaints the parent, where the
 * handles are drawn. Focus changes mark the edge as focused in BandHandles, so it is drawn like a
 * hovered one.
 */
#include "BandEdgeControl.h"

namespace
{
// Presents the edge to assistive technologies as a ranged number in Hz, read from the band and
// written through the control.
class EdgeValue : public juce::AccessibilityRangedNumericValueInterface
{
public:
    explicit EdgeValue (BandEdgeControl& c)
        : control (c)
    {
    }

    bool isReadOnly() const override { return false; }
    double getCurrentValue() const override { return control.getBand().getFrequency (control.edge); }
    void setValue (double newValue) override { control.setFrequency ((float) newValue); }
    AccessibleValueRange getRange() const override
    {
        const auto range = control.getBand().getRange (control.edge);
        // The reported step is the coarse arrow step, not the Shift step.
        return { { range.minimumHz, range.maximumHz }, control.stepHz };
    }

private:
    BandEdgeControl& control;
};
} // namespace

BandEdgeControl::BandEdgeControl (BandHandles& handles, BandHandles::Edge e, const juce::String& title, float step,
                                  float fineStep)
    : edge (e)
    , stepHz (step)
    , fineStepHz (fineStep)
    , band (handles)
{
    setTitle (title);
    setWantsKeyboardFocus (true);
    // Clicks pass through to the component beneath, so the mouse keeps dragging the display's
    // handles.
    setInterceptsMouseClicks (false, false);
}

void BandEdgeControl::setFrequency (float hz)
{
    // setByKeyboard returns false when the edge has no range, hz is not finite or the limited
    // value equals the current one, and then nothing is announced; the repaint happens either way.
    if (band.setByKeyboard (edge, hz))
        if (auto* handler = getAccessibilityHandler())
            handler->notifyAccessibilityEvent (juce::AccessibilityEvent::valueChanged);
    if (auto* parent = getParentComponent())
        parent->repaint();
}

bool BandEdgeControl::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    // Keys with Command, Alt or Ctrl are left to other handlers; Shift alone selects the fine
    // step.
    if (mods.isCommandDown() || mods.isAltDown() || mods.isCtrlDown())
        return false;

    const auto range = band.getRange (edge);
    const float hz = band.getFrequency (edge);
    const float delta = mods.isShiftDown() ? fineStepHz : stepHz;
    const int code = key.getKeyCode();

    // A step past the range is limited by setByKeyboard: at the maximum a further up key changes
    // nothing, yet the key is still consumed.
    if (code == juce::KeyPress::upKey || code == juce::KeyPress::rightKey)
        setFrequency (hz + delta);
    else if (code == juce::KeyPress::downKey || code == juce::KeyPress::leftKey)
        setFrequency (hz - delta);
    else if (code == juce::KeyPress::homeKey)
        setFrequency (range.minimumHz);
    else if (code == juce::KeyPress::endKey)
        setFrequency (range.maximumHz);
    else
        return false;
    return true;
}

void BandEdgeControl::focusGained (FocusChangeType)
{
    band.setFocusedEdge (edge);
    if (auto* parent = getParentComponent())
        parent->repaint();
}

void BandEdgeControl::focusLost (FocusChangeType)
{
    // The mark is cleared only while it is still this edge's, so a mark the other edge's control
    // set meanwhile is kept.
    if (band.getFocusedEdge() == edge)
        band.setFocusedEdge (BandHandles::none);
    if (auto* parent = getParentComponent())
        parent->repaint();
}

std::unique_ptr<juce::AccessibilityHandler> BandEdgeControl::createAccessibilityHandler()
{
    return std::make_unique<juce::AccessibilityHandler> (
        *this, juce::AccessibilityRole::slider, juce::AccessibilityActions(),
        juce::AccessibilityHandler::Interfaces{ std::make_unique<EdgeValue> (*this) });
}
