#pragma once

#include <functional>

#include <juce_graphics/juce_graphics.h>

/** The two typefaces compiled into the module. Either may be null if its resource is missing
    or cannot be parsed; makeFont() then falls back to the platform's sans-serif face. */
struct EmbeddedTypefaces
{
    juce::Typeface::Ptr cinzel;
    juce::Typeface::Ptr bebasNeue;
};

/** A table of binary resources in the shape of a BinaryData namespace. */
struct BinaryResourceTable
{
    int numResources = 0;
    const char* const* resourceNames = nullptr;
    std::function<const char*(const char* resourceName)> getOriginalFilename;
    std::function<const char*(const char* resourceName, int& numBytes)> getNamedResource;
};

/** The resources embedded in this module. */
const BinaryResourceTable& getEmbeddedResourceTable();

/** Loads (once per module) and returns the embedded typefaces. Message thread. */
const EmbeddedTypefaces& getEmbeddedTypefaces();

/** Finds the resource made from the file `fileName` (exact, case-sensitive match) and creates a
    typeface from its bytes; null if no resource matches, it is empty or it is not a font. */
juce::Typeface::Ptr loadTypefaceFromResource (const juce::String& fileName);
juce::Typeface::Ptr loadTypefaceFromResource (const juce::String& fileName, const BinaryResourceTable& table);

/** A font of `height` (ascent plus descent) in `typeface`, or in the default sans-serif face with
    `style` when the typeface is null. */
juce::Font makeFont (const juce::Typeface::Ptr& typeface, float height, const juce::String& style);
