/*
 * A captioned value box edited by typing. A click on the value area, Return, or the accessibility
 * press action shows a hidden TextEditor over the value; Return or focus loss commits its text,
 * and Escape discards it. Text is parsed by the owner's readTypedValue and a parsed value goes to
 * onValueTyped; the shown value always comes from getValueText, so the field stores no value
 * itself. The closingTextField flag stops the editor's focus-loss callback from committing while
 * the editor is being hidden.
 */
#include "EdgeValueField.h"

#include "EmbeddedFonts.h"
#include "FocusOutline.h"
#include "Palette.h"

namespace
{
constexpr int captionWidth = 50;

class TypedValue : public juce::AccessibilityTextValueInterface
{
public:
    explicit TypedValue (EdgeValueField& f)
        : field (f)
    {
    }

    bool isReadOnly() const override { return false; }
    juce::String getCurrentValueAsString() const override
    {
        // Without getValueText the value reads as empty.
        return field.getValueText != nullptr ? field.getValueText() : juce::String();
    }
    // Assistive text input takes the same parse-and-apply path as typing into the editor.
    void setValueAsString (const juce::String& text) override { field.setTypedText (text); }

private:
    EdgeValueField& field;
};
} // namespace

EdgeValueField::EdgeValueField (const juce::String& captionText)
    : caption (captionText)
{
    setTitle (caption);
    setWantsKeyboardFocus (true);

    textField.setTitle (caption + " value");
    textField.setJustification (juce::Justification::centred);
    textField.setSelectAllWhenFocused (true);
    textField.setColour (juce::TextEditor::backgroundColourId, Palette::fieldBlack);
    textField.setColour (juce::TextEditor::textColourId, Palette::textWhite);
    textField.setColour (juce::TextEditor::highlightColourId, Palette::accentRed.withAlpha (0.6f));
    textField.setColour (juce::TextEditor::outlineColourId, Palette::accentRed);
    textField.setColour (juce::TextEditor::focusedOutlineColourId, Palette::accentRed);
    textField.setFont (makeFont (getEmbeddedTypefaces().bebasNeue, 13.0f, "Regular"));
    textField.setIndents (2, 0);
    textField.onReturnKey = [this] { commitTextField(); };
    textField.onEscapeKey = [this] { cancelTextField(); };
    textField.onFocusLost = [this] { commitTextField(); };
    addChildComponent (textField);
}

juce::Rectangle<int> EdgeValueField::getValueArea() const
{
    // The value box is everything right of the 50-pixel caption; a field no wider than that has an
    // empty value area.
    return getLocalBounds().withTrimmedLeft (juce::jmin (getWidth(), captionWidth));
}

void EdgeValueField::showTextField()
{
    // An open editor is left alone, so text being typed is not overwritten.
    if (textField.isVisible())
        return;
    textField.setText (getValueText != nullptr ? getValueText() : juce::String(), juce::dontSendNotification);
    textField.setBounds (getValueArea());
    textField.setVisible (true);
    textField.grabKeyboardFocus();
    textField.selectAll();
    repaint();
}

bool EdgeValueField::setTypedText (const juce::String& text)
{
    // Text that readTypedValue rejects, or any text while it is unset, changes nothing and returns
    // false; the repaint still happens.
    const auto typed = readTypedValue != nullptr ? readTypedValue (text) : std::nullopt;
    if (typed && onValueTyped != nullptr)
        onValueTyped (*typed);
    repaint();
    if (typed)
        if (auto* handler = getAccessibilityHandler())
            handler->notifyAccessibilityEvent (juce::AccessibilityEvent::valueChanged);
    return typed.has_value();
}

bool EdgeValueField::commitTextField()
{
    if (! textField.isVisible() || closingTextField)
        return false;

    // The text is read before the editor is hidden, and the editor is hidden before the value is
    // applied, so onValueTyped runs with the editor closed.
    const auto text = textField.getText();
    cancelTextField();
    return setTypedText (text);
}

std::unique_ptr<juce::AccessibilityHandler> EdgeValueField::createAccessibilityHandler()
{
    return std::make_unique<juce::AccessibilityHandler> (
        *this, juce::AccessibilityRole::editableText,
        juce::AccessibilityActions().addAction (juce::AccessibilityActionType::press, [this] { showTextField(); }),
        juce::AccessibilityHandler::Interfaces{ std::make_unique<TypedValue> (*this) });
}

void EdgeValueField::cancelTextField()
{
    if (! textField.isVisible() || closingTextField)
        return;
    // Hiding a focused editor makes it lose focus, which calls commitTextField; with the flag held
    // until return, that call does nothing, so Escape really discards.
    const juce::ScopedValueSetter<bool> closing (closingTextField, true);
    const bool hadFocus = textField.hasKeyboardFocus (true);
    textField.setVisible (false);
    // Focus returns to the field only if the editor had it and the field is on screen, so a commit
    // caused by clicking elsewhere does not pull focus back.
    if (hadFocus && isShowing())
        grabKeyboardFocus();
    repaint();
}

void EdgeValueField::mouseDown (const juce::MouseEvent& e)
{
    if (getValueArea().contains (e.getPosition()))
        showTextField();
}

bool EdgeValueField::keyPressed (const juce::KeyPress& key)
{
    // Only a bare Return opens the editor; other keys go on to other handlers.
    if (key.getKeyCode() == juce::KeyPress::returnKey && ! key.getModifiers().isAnyModifierKeyDown())
    {
        showTextField();
        return true;
    }
    return false;
}

void EdgeValueField::focusGained (FocusChangeType cause)
{
    // The focus outline is shown only for focus that a mouse click did not give.
    focusFromKeyboard = cause != focusChangedByMouseClick;
    repaint();
}

void EdgeValueField::focusLost (FocusChangeType)
{
    focusFromKeyboard = false;
    repaint();
}

void EdgeValueField::resized() { textField.setBounds (getValueArea()); }

void EdgeValueField::paint (juce::Graphics& g)
{
    const auto& typefaces = getEmbeddedTypefaces();
    const auto box = getValueArea().toFloat();

    g.setColour (Palette::textGrey);
    g.setFont (makeFont (typefaces.cinzel, 10.0f, "Regular"));
    // The caption is right-aligned in the caption strip less 4 pixels, leaving a gap before the
    // value box.
    g.drawText (caption.toUpperCase(), getLocalBounds().toFloat().withWidth ((float) captionWidth - 4.0f),
                juce::Justification::centredRight, true);

    g.setColour (Palette::fieldBlack);
    g.fillRoundedRectangle (box, 2.0f);
    if (focusFromKeyboard && hasKeyboardFocus (false))
        drawFocusOutline (g, box, 2.0f);

    g.setColour (Palette::textWhite);
    g.setFont (makeFont (typefaces.bebasNeue, 13.0f, "Regular"));
    g.drawText (getValueText != nullptr ? getValueText() : juce::String(), box, juce::Justification::centred, true);
}
