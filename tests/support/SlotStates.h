#pragma once

// Host states holding both A/B slots: the slot in use in the PARAMs, the other in a SLOT element
// (source/state/SlotElement.h), and how to compare the element a plug-in saves with the one it was given.

#include <juce_audio_processors/juce_audio_processors.h>

#include <string>

namespace qrvtest
{
/** A state with B in use and A stored, every value different between the two. */
inline const std::string stateWithBothSlots =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <PARAMETERS>"
    "<PARAM id=\"auto_gain\" value=\"0.0\"/><PARAM id=\"bypass\" value=\"0.0\"/>"
    "<PARAM id=\"drive\" value=\"5.5\"/><PARAM id=\"high_freq\" value=\"400.0\"/>"
    "<PARAM id=\"low_freq\" value=\"60.0\"/><PARAM id=\"mix\" value=\"0.75\"/>"
    "<PARAM id=\"mode\" value=\"2.0\"/><PARAM id=\"output\" value=\"-3.0\"/>"
    "<PARAM id=\"oversampling\" value=\"3.0\"/><PARAM id=\"presence\" value=\"-6.0\"/>"
    "<PARAM id=\"tone\" value=\"6.0\"/>"
    "<SLOT name=\"a\">"
    "<VALUE param=\"drive\" value=\"3.25\"/><VALUE param=\"mix\" value=\"0.25\"/>"
    "<VALUE param=\"low_freq\" value=\"120.0\"/><VALUE param=\"high_freq\" value=\"180.0\"/>"
    "<VALUE param=\"mode\" value=\"1.0\"/><VALUE param=\"output\" value=\"4.5\"/>"
    "<VALUE param=\"tone\" value=\"-2.5\"/><VALUE param=\"presence\" value=\"7.5\"/>"
    "<VALUE param=\"oversampling\" value=\"1.0\"/><VALUE param=\"auto_gain\" value=\"1.0\"/>"
    "</SLOT></PARAMETERS>";

/** The document of a processor's state blob (the framework's binary XML), or null. */
inline std::unique_ptr<juce::XmlElement> stateDocumentOf (const juce::MemoryBlock& blob)
{
    return juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());
}

/** How the SLOT elements of two documents differ (name, values by parameter, as numbers);
    empty when they hold the same. */
inline std::string slotDifference (const juce::XmlElement& expectedDocument, const juce::XmlElement& actualDocument)
{
    const auto* expected = expectedDocument.getChildByName ("SLOT");
    const auto* actual = actualDocument.getChildByName ("SLOT");
    if (expected == nullptr || actual == nullptr)
        return expected == actual ? "" : "one document has no SLOT element";

    std::string difference;
    if (expected->getStringAttribute ("name") != actual->getStringAttribute ("name"))
        difference += "name " + actual->getStringAttribute ("name").toStdString() + "; ";
    if (expected->getNumChildElements() != actual->getNumChildElements())
        difference += std::to_string (actual->getNumChildElements()) + " elements; ";
    for (const auto* value : expected->getChildIterator())
    {
        const auto param = value->getStringAttribute ("param");
        const auto* other = actual->getChildByAttribute ("param", param);
        if (other == nullptr
            || ! juce::exactlyEqual ((float) other->getDoubleAttribute ("value"),
                                     (float) value->getDoubleAttribute ("value")))
            difference += param.toStdString() + " differs; ";
    }
    return difference;
}
} // namespace qrvtest
