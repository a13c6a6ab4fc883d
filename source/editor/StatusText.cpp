/*
 * A single line of text in a Bebas Neue or Cinzel face. It repaints and raises an accessibility
 * title change only when show brings new text or a new colour. Its accessibility handler reads the
 * component's title, if set, followed by the text.
 */
#include "StatusText.h"

#include "EmbeddedFonts.h"

namespace
{
/** Reads as its text. */
class StatusHandler : public juce::AccessibilityHandler
{
public:
    explicit StatusHandler (StatusText& owner)
        : AccessibilityHandler (owner, juce::AccessibilityRole::staticText)
        , status (owner)
    {
    }

    juce::String getTitle() const override
    {
        // A title of Match with text On reads "Match: On"; without a title it reads just "On".
        return status.getTitle().isEmpty() ? status.getText() : status.getTitle() + ": " + status.getText();
    }

private:
    StatusText& status;
};
} // namespace

StatusText::StatusText (bool useBebas, float height, juce::Justification justificationToUse)
    : bebas (useBebas)
    , fontHeight (height)
    , justification (justificationToUse)
{
    // Clicks on it and on any children pass through to whatever lies underneath.
    setInterceptsMouseClicks (false, false);
}

void StatusText::show (const juce::String& newText, juce::Colour newColour)
{
    if (newText == text && newColour == colour)
        return;

    text = newText;
    colour = newColour;
    repaint();
    if (auto* handler = getAccessibilityHandler())
        handler->notifyAccessibilityEvent (juce::AccessibilityEvent::titleChanged);
}

void StatusText::paint (juce::Graphics& g)
{
    if (text.isEmpty())
        return;

    const auto& faces = getEmbeddedTypefaces();
    g.setColour (colour);
    g.setFont (makeFont (bebas ? faces.bebasNeue : faces.cinzel, fontHeight, "Regular"));
    g.drawText (text, getLocalBounds().toFloat(), justification, true);
}

std::unique_ptr<juce::AccessibilityHandler> StatusText::createAccessibilityHandler()
{
    return std::make_unique<StatusHandler> (*this);
}
