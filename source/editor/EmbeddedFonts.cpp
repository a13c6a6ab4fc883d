/*
 * Turns fonts compiled into the binary resources into typefaces. A static table wraps the
 * generated resource accessors, and a lookup scans it for the entry whose original file name
 * matches. The two faces the editor uses are loaded once into a function-local static that every
 * later call shares. makeFont builds fonts from those faces and falls back to the platform's
 * sans-serif face when one failed to load, so painting code never checks for null.
 */
#include "EmbeddedFonts.h"

#include "BinaryData.h"

const BinaryResourceTable& getEmbeddedResourceTable()
{
    static const BinaryResourceTable table{ BinaryData::namedResourceListSize, BinaryData::namedResourceList,
                                            BinaryData::getNamedResourceOriginalFilename,
                                            BinaryData::getNamedResource };
    return table;
}

juce::Typeface::Ptr loadTypefaceFromResource (const juce::String& fileName, const BinaryResourceTable& table)
{
    // A table with no name list or an empty accessor yields null instead of calling through an
    // empty function.
    if (table.resourceNames == nullptr || ! table.getOriginalFilename || ! table.getNamedResource)
        return {};

    for (int i = 0; i < table.numResources; ++i)
    {
        const char* resourceName = table.resourceNames[i];
        const char* original = resourceName != nullptr ? table.getOriginalFilename (resourceName) : nullptr;

        if (original == nullptr || fileName != juce::String::fromUTF8 (original))
            continue;

        int numBytes = 0;
        const char* data = table.getNamedResource (resourceName, numBytes);

        // The first name match decides: an empty resource ends the search with null rather than
        // trying later entries.
        if (data == nullptr || numBytes <= 0)
            return {};

        return juce::Typeface::createSystemTypefaceFor (data, (size_t) numBytes);
    }

    return {};
}

juce::Typeface::Ptr loadTypefaceFromResource (const juce::String& fileName)
{
    return loadTypefaceFromResource (fileName, getEmbeddedResourceTable());
}

const EmbeddedTypefaces& getEmbeddedTypefaces()
{
    static const EmbeddedTypefaces typefaces = []
    {
        EmbeddedTypefaces t;
        t.cinzel = loadTypefaceFromResource ("Cinzel-Regular.ttf");
        t.bebasNeue = loadTypefaceFromResource ("BebasNeue-Regular.ttf");
        return t;
    }();

    return typefaces;
}

juce::Font makeFont (const juce::Typeface::Ptr& typeface, float height, const juce::String& style)
{
    if (typeface != nullptr)
        return juce::Font (juce::FontOptions (typeface).withHeight (height));

    return juce::Font (
        juce::FontOptions().withName (juce::Font::getDefaultSansSerifFontName()).withStyle (style).withHeight (height));
}
