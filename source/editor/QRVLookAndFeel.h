#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The editor's look-and-feel for framework widgets: rotary knobs, combo boxes and their popup
    menus. Stateless; everything not overridden here is LookAndFeel_V4's. */
class QRVLookAndFeel : public juce::LookAndFeel_V4
{
public:
    QRVLookAndFeel();

    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;
    juce::Slider::SliderLayout getSliderLayout (juce::Slider&) override;

    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY, int buttonW,
                       int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    /** The framework's button, outlined while it has keyboard focus. */
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    juce::Font getPopupMenuFont() override;

    /** The knob drawing behind drawRotarySlider, with the hover state passed in. */
    static void drawKnob (juce::Graphics&, float x, float y, float width, float height, float sliderPos,
                          float rotaryStartAngle, float rotaryEndAngle, bool hover);

    /** The box drawing behind drawComboBox, with the hover state passed in. */
    static void drawComboBoxFrame (juce::Graphics&, int width, int height, bool hover);

private:
    JUCE_DECLARE_NON_COPYABLE (QRVLookAndFeel)
};
