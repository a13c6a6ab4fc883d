#pragma once

#include "BinaryData.h"

#include <juce_graphics/juce_graphics.h>

/** What the tools' pictures (the demo picture, the measurement plots) share around the plug-in's
    palette: their greys and the plug-in's two typefaces, loaded from the embedded font files. */
namespace picturestyle
{
inline const juce::Colour background (0xff121212);
inline const juce::Colour inputGrey (0xff9a9a9a); // the unprocessed signal
inline const juce::Colour textGrey (0xffb8b8b8);

/** A font of `height` in the typeface of the font file `data`; the default face if the file
    cannot be read. */
inline juce::Font embeddedFont (const char* data, int size, float height)
{
    if (auto typeface = juce::Typeface::createSystemTypefaceFor (data, (size_t) size))
        return juce::Font (juce::FontOptions (typeface).withHeight (height));
    return juce::Font (juce::FontOptions (height));
}

/** Cinzel, for titles. */
inline juce::Font titleFont (float height)
{
    return embeddedFont (BinaryData::CinzelRegular_ttf, BinaryData::CinzelRegular_ttfSize, height);
}

/** Bebas Neue, for labels and figures. */
inline juce::Font labelFont (float height)
{
    return embeddedFont (BinaryData::BebasNeueRegular_ttf, BinaryData::BebasNeueRegular_ttfSize, height);
}
} // namespace picturestyle
