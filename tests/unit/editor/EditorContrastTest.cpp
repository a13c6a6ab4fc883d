// Text contrast, computed from the palette's colours with the WCAG 2 formula: every text colour
// against every background it is drawn on reaches 4.5:1 (3:1 for large captions).

#include "editor/Palette.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
double channelLuminance (juce::uint8 value)
{
    const double c = value / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow ((c + 0.055) / 1.055, 2.4);
}

double relativeLuminance (juce::Colour colour)
{
    return 0.2126 * channelLuminance (colour.getRed()) + 0.7152 * channelLuminance (colour.getGreen())
           + 0.0722 * channelLuminance (colour.getBlue());
}

double contrast (juce::Colour a, juce::Colour b)
{
    const double la = relativeLuminance (a), lb = relativeLuminance (b);
    return (std::max (la, lb) + 0.05) / (std::min (la, lb) + 0.05);
}
} // namespace

TEST (EditorContrast, FormulaGivesTheKnownEnds)
{
    EXPECT_NEAR (contrast (juce::Colours::white, juce::Colours::black), 21.0, 1e-9);
    EXPECT_NEAR (contrast (juce::Colour (0xff777777), juce::Colours::white), 4.48, 0.01);
}

TEST (EditorContrast, EveryTextColourOnEveryBackgroundItIsDrawnOn)
{
    const juce::Colour arrowFill{ 0xff1a1a1a }; // the preset bar's arrow buttons
    struct Pair
    {
        const char* where;
        juce::Colour text, background;
        double minimum;
    };
    const Pair pairs[] = {
        { "section captions, axis and meter labels", Palette::textGrey, Palette::displayBlack, 4.5 },
        { "idle oversampling, slot and listen choices", Palette::textGrey, Palette::fieldBlack, 4.5 },
        { "level readouts, box texts", Palette::readoutGrey, Palette::displayBlack, 4.5 },
        { "preset bar buttons", Palette::readoutGrey, Palette::fieldBlack, 4.5 },
        { "preset arrows", Palette::readoutGrey, arrowFill, 4.5 },
        { "knob captions, listening note", Palette::captionRed, Palette::displayBlack, 4.5 },
        { "knob values", Palette::textWhite, Palette::fieldBlack, 4.5 },
        { "selected choice", Palette::textWhite, Palette::accentRed, 4.5 },
        { "title (large)", Palette::textWhite, Palette::displayBlack, 3.0 },
    };
    for (const auto& p : pairs)
        EXPECT_GE (contrast (p.text, p.background), p.minimum)
            << p.where << ": " << p.text.toDisplayString (false) << " on " << p.background.toDisplayString (false);
}
