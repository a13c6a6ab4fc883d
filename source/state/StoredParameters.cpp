#include "StoredParameters.h"

#include "StrictUtf8.h"

#include <cmath>
#include <cstring>

namespace
{
/** The framework's XML parse, behind the checks for what it mishandles. */
std::unique_ptr<juce::XmlElement> parseGuarded (const juce::String& text, juce::String& error)
{
    // The text's bytes as stored: String::getNumBytesAsUTF8 re-encodes what the framework decodes,
    // and it decodes a broken sequence as the end of the text, so the check would stop there.
    const char* bytes = text.toRawUTF8();
    if (! isStrictUtf8 (bytes, std::strlen (bytes)))
    {
        error = "not UTF-8 text";
        return nullptr;
    }

    const auto body = text.trimStart();
    int searchFrom = 0;
    if (body.startsWith ("<?xml"))
    {
        const int declarationEnd = body.indexOf ("?>");
        if (declarationEnd < 0)
        {
            error = "the XML declaration is not closed";
            return nullptr;
        }
        searchFrom = declarationEnd + 2;
    }
    if (body.indexOf (searchFrom, "<?") >= 0)
    {
        error = "it holds a processing instruction";
        return nullptr;
    }

    juce::XmlDocument document (body);
    auto xml = document.getDocumentElement();
    if (xml == nullptr)
        error = document.getLastParseError().isNotEmpty() ? document.getLastParseError() : "not an XML file";
    return xml;
}

/** Keeps only the first of repeated attributes. The tree applies the first, but writes the last
    into the next saved state, which would then restore a value other than the one in effect. */
void removeRepeatedAttributes (juce::XmlElement& element)
{
    juce::StringArray names, values;
    for (int i = 0; i < element.getNumAttributes(); ++i)
        if (! names.contains (element.getAttributeName (i)))
        {
            names.add (element.getAttributeName (i));
            values.add (element.getAttributeValue (i));
        }

    if (names.size() == element.getNumAttributes())
        return;

    element.removeAllAttributes();
    for (int i = 0; i < names.size(); ++i)
        element.setAttribute (names[i], values[i]);
}

void sanitise (StoredParameters& result, const juce::ValueTree& current)
{
    auto& parametersXml = *result.tree;
    for (auto* child = parametersXml.getFirstChildElement(); child != nullptr;)
    {
        auto* next = child->getNextElement();
        removeRepeatedAttributes (*child);
        const bool isParam = child->getTagName() == "PARAM";
        // The tree binds a parameter to any child carrying its id, whatever the tag; values live
        // only in PARAM elements, so other elements with an id are dropped.
        if (! isParam && child->hasAttribute ("id"))
        {
            result.strayElements.add (child->getTagName());
            parametersXml.removeChildElement (child, true);
        }
        else if (isParam && child->hasAttribute ("value")
                 && std::isnan (child->getStringAttribute ("value").getFloatValue()))
        {
            result.unusableValues.add (child->getStringAttribute ("id"));
            parametersXml.removeChildElement (child, true);
        }
        child = next;
    }

    for (const auto& param : current)
    {
        const auto id = param.getProperty ("id").toString();
        if (id.isNotEmpty() && parametersXml.getChildByAttribute ("id", id) == nullptr)
            if (auto* added = parametersXml.createNewChildElement ("PARAM"))
            {
                added->setAttribute ("id", id);
                added->setAttribute ("value", param.getProperty ("value").toString());
                result.added.add (id);
            }
    }
}
} // namespace

StoredParameters readStoredParameters (const juce::String& text, juce::AudioProcessorValueTreeState& apvts)
{
    StoredParameters result;
    auto xml = parseGuarded (text, result.error);
    if (xml == nullptr)
    {
        result.refusal = StoredParameters::Refusal::unreadable;
        return result;
    }

    // The tree is read from a copy, taken under its lock: a host may replace the state on another
    // thread meanwhile. copyState flushes pending parameter changes, so its values are those in
    // effect now.
    const auto current = apvts.copyState();

    // Exact comparison: XmlElement::hasTagName ignores case.
    const auto rootTag = current.getType().toString();
    if (xml->getTagName() != rootTag)
    {
        result.refusal = StoredParameters::Refusal::otherRoot;
        result.error = "has a <" + xml->getTagName() + "> root element instead of <" + rootTag + ">";
        return result;
    }

    result.tree = std::move (xml);
    sanitise (result, current);
    return result;
}
