#include "CompareButton.h"

#include "FocusOutline.h"
#include "Palette.h"
#include "SegmentLook.h"

CompareButton::CompareButton()
    : OnOffControl ("Compare")
{
    isOn = false;
}

void CompareButton::mouseDown (const juce::MouseEvent&)
{
    litBeforePress = isOn;
    press();
}

void CompareButton::mouseUp (const juce::MouseEvent& e)
{
    // Only a press that changed the switch is undone; a long press the owner refused is not.
    if (e.getLengthOfMousePress() > holdMs && isOn != litBeforePress)
        press();
}

void CompareButton::paint (juce::Graphics& g)
{
    const auto box = SegmentLook::boxIn (getLocalBounds().toFloat());
    if (isOn)
    {
        g.setColour (Palette::glowRed.withAlpha (0.25f));
        g.drawRoundedRectangle (box.expanded (1.0f), 3.0f, 2.0f);
    }
    SegmentLook::draw (g, box, "COMPARE", isOn, isMouseOver (false));

    if (hasKeyboardFocus (false))
        drawFocusOutline (g, getLocalBounds().toFloat(), 3.0f);
}
