/*
 * A captioned knob. The component paints the caption and value text itself, the KnobSlider child
 * handles drags and keys, and a hidden TextEditor covers the value row for typed entry. A
 * double-click, a click on the value row and Return all lead to showTextField. Return or focus
 * loss commit through readTypedValue, and Escape cancels. Arrow-key runs hold a
 * ScopedDragNotification in keySteps that the timer ends after keyPauseMs, and a mouse press or
 * focus loss ends it sooner.
 */
#include "QRVKnob.h"

#include "EmbeddedFonts.h"
#include "FocusOutline.h"
#include "Palette.h"

namespace
{
// Heights of the caption and value rows, shared by getValueArea, resized and paint, each clamping
// them to the component's height.
constexpr int captionHeight = 16;
constexpr int valueHeight = 20;
} // namespace

QRVKnob::QRVKnob (const juce::String& caption, juce::LookAndFeel* knobLookAndFeel)
    : labelText (caption)
{
    slider.setSliderStyle (juce::Slider::RotaryVerticalDrag);
    // The value is painted by QRVKnob::paint, so the slider has no text box of its own.
    slider.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    // 270 degrees from the lower left, over the top, to the lower right.
    slider.setRotaryParameters (1.25f * juce::MathConstants<float>::pi, 2.75f * juce::MathConstants<float>::pi, true);
    slider.setLookAndFeel (knobLookAndFeel);
    // Needed because the value text belongs to this component's paint, not the slider's.
    slider.onValueChange = [this] { repaint(); };
    slider.setTitle (caption);
    slider.setWantsKeyboardFocus (true);
    slider.onOpenTextField = [this] { showTextField(); };
    addAndMakeVisible (slider);

    textField.setTitle (caption + " value");
    textField.setJustification (juce::Justification::centred);
    // With everything selected on focus, the first keystroke replaces the old value.
    textField.setSelectAllWhenFocused (true);
    textField.setColour (juce::TextEditor::backgroundColourId, juce::Colour (0xff111111));
    textField.setColour (juce::TextEditor::textColourId, juce::Colours::white);
    textField.setColour (juce::TextEditor::highlightColourId, Palette::accentRed.withAlpha (0.6f));
    textField.setColour (juce::TextEditor::outlineColourId, Palette::accentRed);
    textField.setColour (juce::TextEditor::focusedOutlineColourId, Palette::accentRed);
    textField.setFont (makeFont (getEmbeddedTypefaces().bebasNeue, 13.0f, "Regular"));
    textField.setIndents (2, 2);
    textField.onReturnKey = [this] { commitTextField(); };
    textField.onEscapeKey = [this] { cancelTextField(); };
    // Leaving the field keeps what was typed rather than discarding it.
    textField.onFocusLost = [this] { commitTextField(); };
    // Added hidden; only showTextField makes it visible.
    addChildComponent (textField);
}

// Worked example: w 50, h 100 gives labelH 16, valueH 20 and the box (9, 81, 32, 18). With h 10,
// labelH is 10, valueH is 0, and the height clamps to 0.
juce::Rectangle<int> QRVKnob::getValueArea() const
{
    const int h = getHeight();
    const int labelH = juce::jmin (h, captionHeight);
    const int valueH = juce::jmin (h - labelH, valueHeight);
    const int w = getWidth();
    return { juce::roundToInt (0.18f * (float) w), h - valueH + 1, juce::roundToInt (0.64f * (float) w),
             juce::jmax (0, valueH - 2) };
}

void QRVKnob::showTextField()
{
    // A disabled knob opens nothing, and a second click leaves the text already being typed alone.
    if (! slider.isEnabled() || textField.isVisible())
        return;
    textField.setText (slider.getTextFromValue (slider.getValue()), juce::dontSendNotification);
    textField.setBounds (getValueArea());
    textField.setVisible (true);
    textField.grabKeyboardFocus();
    textField.selectAll();
    repaint();
}

bool QRVKnob::commitTextField()
{
    // Hiding a focused field fires its onFocusLost, which calls back here. While cancelTextField
    // is closing, that call returns false without reading the text again.
    if (! textField.isVisible() || closingTextField)
        return false;

    // Without readTypedValue, every text is refused. An accepted value is clamped, so 999 on a
    // 0–100 knob sets 100.
    const auto typed = readTypedValue != nullptr ? readTypedValue (textField.getText()) : std::nullopt;
    if (typed)
    {
        // One gesture, like a drag: one undo step and one host gesture.
        const juce::Slider::ScopedDragNotification gesture (slider);
        // Synchronous, so listeners see the change while the gesture is still open.
        slider.setValue (juce::jlimit (slider.getMinimum(), slider.getMaximum(), *typed), juce::sendNotificationSync);
    }
    // The field closes whether the text was taken or refused.
    cancelTextField();
    return typed.has_value();
}

void QRVKnob::cancelTextField()
{
    if (! textField.isVisible() || closingTextField)
        return;
    const juce::ScopedValueSetter<bool> closing (closingTextField, true);
    // Checked before hiding, since hiding takes the focus away. The slider takes focus back only
    // if the field had it and the slider is on screen.
    const bool hadFocus = textField.hasKeyboardFocus (true);
    textField.setVisible (false);
    if (hadFocus && slider.isShowing())
        slider.grabKeyboardFocus();
    repaint();
}

void QRVKnob::mouseDown (const juce::MouseEvent& e)
{
    // The slider covers the middle, so clicks reaching here fall on the caption or value rows, and
    // only the latter opens the field.
    if (getValueArea().contains (e.getPosition()))
        showTextField();
}

void QRVKnob::KnobSlider::mouseDoubleClick (const juce::MouseEvent&)
{
    if (onOpenTextField != nullptr)
        onOpenTextField();
}

void QRVKnob::setKeyboardSteps (double step, double fineStep)
{
    // A zero keeps keyPressed's defaults of a hundredth and a thousandth of the range.
    slider.step = step;
    slider.fineStep = fineStep;
}

void QRVKnob::KnobSlider::focusGained (FocusChangeType cause)
{
    // Remembered so showsFocus, and the outline in paint, ignore focus that a click gave.
    focusFromKeyboard = cause != focusChangedByMouseClick;
    Slider::focusGained (cause);
}

QRVKnob::KnobSlider::~KnobSlider() { finishKeySteps(); }

void QRVKnob::KnobSlider::finishKeySteps()
{
    // Resetting the optional destroys its ScopedDragNotification, which ends the gesture; stopping
    // the timer keeps a late tick from doing nothing useful.
    stopTimer();
    keySteps.reset();
}

void QRVKnob::KnobSlider::mouseDown (const juce::MouseEvent& e)
{
    // A drag makes its own gesture, so an open key run is closed first instead of overlapping it.
    finishKeySteps();
    Slider::mouseDown (e);
}

void QRVKnob::KnobSlider::focusLost (FocusChangeType cause)
{
    finishKeySteps();
    focusFromKeyboard = false;
    Slider::focusLost (cause);
}

bool QRVKnob::KnobSlider::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    // Keys with command, alt or ctrl pass on to the parents, and a disabled slider takes no keys.
    if (mods.isCommandDown() || mods.isAltDown() || mods.isCtrlDown() || ! isEnabled())
        return false;

    // Example: range 0–200 with steps at 0 moves 2 per arrow and 0.2 with shift.
    const double span = getMaximum() - getMinimum();
    const double delta =
        mods.isShiftDown() ? (fineStep > 0.0 ? fineStep : span / 1000.0) : (step > 0.0 ? step : span / 100.0);
    const int code = key.getKeyCode();
    // Return ends the key run first, so the typed value becomes a gesture of its own; shift+Return
    // matches no branch below and is passed on.
    if (code == juce::KeyPress::returnKey && ! mods.isShiftDown())
    {
        finishKeySteps();
        if (onOpenTextField != nullptr)
            onOpenTextField();
        return true;
    }

    double target;
    if (code == juce::KeyPress::upKey || code == juce::KeyPress::rightKey)
        target = getValue() + delta;
    else if (code == juce::KeyPress::downKey || code == juce::KeyPress::leftKey)
        target = getValue() - delta;
    else if (code == juce::KeyPress::homeKey)
        target = getMinimum();
    else if (code == juce::KeyPress::endKey)
        target = getMaximum();
    else
        return false;

    // The first key of a run begins a gesture (one undo step, one host gesture); a pause ends it.
    if (! keySteps.has_value())
        keySteps.emplace (*this);
    // Each key restarts the timer, so keys under keyPauseMs apart stay one gesture.
    startTimer (QRVKnob::keyPauseMs);
    // Clamped, so Up at the maximum keeps the value there while still extending the gesture.
    setValue (juce::jlimit (getMinimum(), getMaximum(), target), juce::sendNotificationSync);
    return true;
}

void QRVKnob::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    const int labelH = juce::jmin (h, captionHeight);
    const int valueH = juce::jmin (h - labelH, valueHeight);

    // Between the two rows with a 2-pixel margin; widths and heights clamp at 0 for tiny knobs.
    slider.setBounds (2, labelH + 2, juce::jmax (0, w - 4), juce::jmax (0, h - labelH - valueH - 4));
    // Keeps an open field over the value row when the knob is resized.
    textField.setBounds (getValueArea());
}

void QRVKnob::paint (juce::Graphics& g)
{
    const auto& typefaces = getEmbeddedTypefaces();
    const float w = (float) getWidth();
    const float h = (float) getHeight();
    const float labelH = juce::jmin (h, (float) captionHeight);
    const float valueH = juce::jmin (h - labelH, (float) valueHeight);

    g.setColour (juce::Colour (0xffff4444));
    g.setFont (makeFont (typefaces.cinzel, 10.0f, "Regular"));
    g.drawText (labelText.toUpperCase(), juce::Rectangle<float> (0.0f, 0.0f, w, labelH), juce::Justification::centred,
                true);

    g.setColour (juce::Colour (0xff111111));
    // The same rectangle as getValueArea, in floating point.
    g.fillRoundedRectangle (juce::Rectangle<float> (0.18f * w, h - valueH + 1.0f, juce::jmax (0.0f, 0.64f * w),
                                                    juce::jmax (0.0f, valueH - 2.0f)),
                            2.0f);

    // Only keyboard-given focus on the slider outlines the value box.
    if (slider.showsFocus())
        drawFocusOutline (g,
                          juce::Rectangle<float> (0.18f * w, h - valueH + 1.0f, juce::jmax (0.0f, 0.64f * w),
                                                  juce::jmax (0.0f, valueH - 2.0f)),
                          2.0f);

    g.setColour (juce::Colour (0xffffffff));
    g.setFont (makeFont (typefaces.bebasNeue, 13.0f, "Regular"));
    // The text is centred across the full width of the value row, not just the box.
    g.drawText (slider.getTextFromValue (slider.getValue()), juce::Rectangle<float> (0.0f, h - valueH, w, valueH),
                juce::Justification::centred, true);
}
