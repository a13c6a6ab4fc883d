#pragma once

#include <juce_core/juce_core.h>

/** The project's latency choice, kept as an element of a host state's parameter document:

        <PARAMETERS>
          <PARAM id="drive" value="4.5"/> ...
          <LATENCY mode="fixed"/>
        </PARAMETERS>

    Only "fixed" is written: following the oversampling choice is the default, and a state
    without the element (every state saved before there was a choice) restores as following.
    The element carries no `id`, so a reader that knows nothing of it binds no parameter to it.
    It belongs to the project alone: never a parameter, never part of a preset. */
namespace LatencyElement
{
inline constexpr const char* tag = "LATENCY";
inline constexpr const char* modeAttribute = "mode";
inline constexpr const char* fixedMode = "fixed";

/** Takes every latency element out of a parameter document; true when the first says "fixed"
    (exactly), false for anything else or no element. */
inline bool takeFrom (juce::XmlElement& parameters)
{
    bool found = false, fixed = false;
    // Exact comparison: XmlElement::hasTagName ignores case.
    for (auto* child = parameters.getFirstChildElement(); child != nullptr;)
    {
        auto* next = child->getNextElement();
        if (child->getTagName() == tag)
        {
            if (! found)
                fixed = child->getStringAttribute (modeAttribute) == fixedMode;
            found = true;
            parameters.removeChildElement (child, true);
        }
        child = next;
    }
    return fixed;
}

/** Adds the element for a fixed latency (nothing when the latency follows oversampling). */
inline void appendTo (juce::XmlElement& parameters, bool fixed)
{
    if (fixed)
        parameters.createNewChildElement (tag)->setAttribute (modeAttribute, fixedMode);
}
} // namespace LatencyElement
