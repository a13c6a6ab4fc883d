#pragma once

#include "state/SettingsSlot.h"

#include <juce_data_structures/juce_data_structures.h>

#include <memory>
#include <optional>

/** The settings slot not in use, kept as an element of the parameter tree so that it is saved with
    the project:

        <PARAMETERS>
          <PARAM id="drive" value="4.5"/> ...     the slot in use
          <SLOT name="b">                          the other slot
            <VALUE param="drive" value="7.0"/> ...
          </SLOT>
        </PARAMETERS>

    `name` is the slot whose values the element holds; the PARAMs are the other one, the slot in
    use. A VALUE holds one sound parameter in its own units, as a PARAM does (a choice as its
    index, a switch as 0 or 1). Neither element carries an `id`: the tree binds a parameter to any
    child with one, and the state reader drops such children, so a reader that knows nothing of
    slots keeps the element and binds nothing to it.
    In the processor's tree the element has no `name`: which slot is in use is the processor's own
    fact, written into the element when a state is saved. */
namespace SlotElement
{
inline constexpr const char* tag = "SLOT";
inline constexpr const char* nameAttribute = "name";
inline constexpr const char* valueTag = "VALUE";
inline constexpr const char* paramAttribute = "param";
inline constexpr const char* valueAttribute = "value";

/** "a" or "b". */
inline juce::String nameOf (SettingsSlot slot) { return slot == SettingsSlot::a ? "a" : "b"; }

/** The slot named exactly "a" or "b"; nothing for any other text. */
inline std::optional<SettingsSlot> slotNamed (const juce::String& name)
{
    for (const auto slot : { SettingsSlot::a, SettingsSlot::b })
        if (name == nameOf (slot))
            return slot;
    return std::nullopt;
}

/** Takes every slot element out of a parameter document and returns the first (null if none). */
inline std::unique_ptr<juce::XmlElement> takeFrom (juce::XmlElement& parameters)
{
    std::unique_ptr<juce::XmlElement> first;
    // Exact comparison: XmlElement::hasTagName ignores case.
    for (auto* child = parameters.getFirstChildElement(); child != nullptr;)
    {
        auto* next = child->getNextElement();
        if (child->getTagName() == tag)
        {
            parameters.removeChildElement (child, false);
            if (first == nullptr)
                first.reset (child);
            else
                delete child;
        }
        child = next;
    }
    return first;
}

/** Removes every slot element from a parameter tree (not undoable). */
inline void removeFrom (juce::ValueTree& parameters)
{
    for (auto slot = parameters.getChildWithName (tag); slot.isValid(); slot = parameters.getChildWithName (tag))
        parameters.removeChild (slot, nullptr);
}
} // namespace SlotElement
