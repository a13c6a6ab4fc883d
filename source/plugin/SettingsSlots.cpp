/*
 * Keeps A/B over the processor's parameter tree: the slot in use is the live parameters, the other
 * is VALUE children of the tree's slot element. select and copy read values first (valuesInUse
 * live, valuesOf from a copy of the state), then apply moves the live parameters and store
 * rewrites the element through the undo manager, each bracketed by beginNewTransaction so one
 * action is one undo step. restore and saveState convert between the host's XML and the tree, with
 * readElement clamping and rounding stored values before they reach the tree.
 */
#include "SettingsSlots.h"

#include "ActiveSlotChange.h"
#include "ParameterText.h"
#include "state/SlotElement.h"

#include <cmath>

namespace
{
/** One stored value: <VALUE param="drive" value="7"/>. */
juce::ValueTree valueElement (const juce::String& id, float value)
{
    juce::ValueTree element (SlotElement::valueTag);
    element.setProperty (SlotElement::paramAttribute, id, nullptr);
    element.setProperty (SlotElement::valueAttribute, value, nullptr);
    return element;
}

// For example, "Select" and slot B give "Select B" when the slot's name is "b".
juce::String stepName (const juce::String& action, SettingsSlot slot)
{
    return action + " " + SlotElement::nameOf (slot).toUpperCase();
}
} // namespace

SettingsSlots::SettingsSlots (juce::AudioProcessorValueTreeState& tree, juce::UndoManager& undo,
                              std::atomic<SettingsSlot>& activeSlot) noexcept
    : apvts (tree)
    , undoManager (undo)
    , active (activeSlot)
{
}

void SettingsSlots::select (SettingsSlot slot)
{
    if (slot == active)
        return;

    // Changes not yet written into the tree belong to the step before this one.
    (void) apvts.copyState();
    // Opened before any write so store, apply and the ActiveSlotChange share one undo step; the
    // closing unnamed transaction keeps later edits out of it.
    undoManager.beginNewTransaction (stepName ("Select", slot));
    // Both reads come before store, which overwrites the element that valuesOf reads the arriving
    // values from.
    const auto leaving = valuesInUse();
    const auto arriving = valuesOf (slot);
    store (leaving);
    apply (arriving);
    // Performed through the undo manager, so undoing the step also brings back the slot in use.
    undoManager.perform (new ActiveSlotChange (active, slot));
    undoManager.beginNewTransaction();
}

void SettingsSlots::copy (SettingsSlot from, SettingsSlot to)
{
    if (from == to)
        return;

    (void) apvts.copyState();
    undoManager.beginNewTransaction (stepName ("Copy " + SlotElement::nameOf (from).toUpperCase() + " to", to));
    const auto values = valuesOf (from);
    // Into the slot in use, the live parameters move; into the other, only the stored element
    // changes.
    if (to == active)
        apply (values);
    else
        store (values);
    undoManager.beginNewTransaction();
}

ParameterValues SettingsSlots::valuesOf (SettingsSlot slot) const
{
    // Starting from the live values means bypass, and any parameter the element lacks, keeps its
    // value in use.
    auto values = valuesInUse();
    if (slot == active)
        return values;

    // From a copy taken under the tree's lock: a host may be replacing the state meanwhile.
    const auto element = apvts.copyState().getChildWithName (SlotElement::tag);
    for (size_t i = 0; i < values.size(); ++i)
    {
        const auto stored =
            element.getChildWithProperty (SlotElement::paramAttribute, ParameterText::idOf (parameterTable[i]));
        // Bypass keeps its live value even if the element names it.
        if (holds (parameterTable[i]) && stored.hasProperty (SlotElement::valueAttribute))
            values[i] = stored.getProperty (SlotElement::valueAttribute);
    }
    return values;
}

ParameterValues SettingsSlots::valuesInUse() const
{
    ParameterValues values{};
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = apvts.getRawParameterValue (ParameterText::idOf (parameterTable[i]))->load();
    return values;
}

void SettingsSlots::apply (const ParameterValues& values)
{
    for (size_t i = 0; i < values.size(); ++i)
        if (holds (parameterTable[i]))
            if (auto* parameter = apvts.getParameter (ParameterText::idOf (parameterTable[i])))
                parameter->setValueNotifyingHost (parameter->convertTo0to1 (values[i]));

    // The tree records parameter changes when they are written into it, which copyState does now
    // (its timer would do it later, in whatever undo step is open then).
    (void) apvts.copyState();
}

void SettingsSlots::store (const ParameterValues& values)
{
    juce::ValueTree element (SlotElement::tag);
    for (size_t i = 0; i < values.size(); ++i)
        if (holds (parameterTable[i]))
            element.appendChild (valueElement (ParameterText::idOf (parameterTable[i]), values[i]), nullptr);

    auto existing = apvts.state.getChildWithName (SlotElement::tag);
    // Either branch goes through the undo manager, so undoing brings back the earlier stored
    // values or removes the element added on first use.
    if (existing.isValid())
        existing.copyPropertiesAndChildrenFrom (element, &undoManager);
    else
        apvts.state.appendChild (element, &undoManager);
}

void SettingsSlots::restore (juce::XmlElement& document)
{
    const auto element = SlotElement::takeFrom (document);
    auto state = juce::ValueTree::fromXml (document);
    // The raw element was taken out of the document before fromXml, so only readElement's checked
    // copy enters the tree.
    if (element != nullptr)
        state.appendChild (readElement (*element), nullptr);

    const bool holdsA =
        element != nullptr
        && SlotElement::slotNamed (element->getStringAttribute (SlotElement::nameAttribute)) == SettingsSlot::a;
    // The element names the stored slot, so a stored "a" means B is in use; no element, or any
    // other name, means A. For example, name "a" gives active b.
    active = holdsA ? SettingsSlot::b : SettingsSlot::a;
    apvts.replaceState (state);
}

std::unique_ptr<juce::XmlElement> SettingsSlots::saveState()
{
    auto xml = apvts.copyState().createXml();
    if (xml == nullptr)
        return nullptr;

    // Without an element the stored slot equals the one in use; B in use needs the element to say so.
    auto* element = xml->getChildByName (SlotElement::tag);
    // With B in use and no element yet, one is created so the saved state records that A is the
    // stored slot.
    if (element == nullptr && active != SettingsSlot::a)
        element = xml->createNewChildElement (SlotElement::tag);
    if (element != nullptr)
        element->setAttribute (SlotElement::nameAttribute, SlotElement::nameOf (otherSlot (active)));
    return xml;
}

juce::ValueTree SettingsSlots::readElement (const juce::XmlElement& element)
{
    juce::ValueTree stored (SlotElement::tag);
    for (const auto& info : parameterTable)
    {
        if (! holds (info))
            continue;

        const auto id = ParameterText::idOf (info);
        for (const auto* value : element.getChildIterator())
        {
            // The first VALUE for the parameter counts, as the first of repeated attributes does.
            if (value->getTagName() != SlotElement::valueTag
                || value->getStringAttribute (SlotElement::paramAttribute) != id)
                continue;

            if (const auto number =
                    ParameterText::parseNumber (value->getStringAttribute (SlotElement::valueAttribute)))
            {
                // For example, 12 for a range of 1 to 10 becomes 10; 0.7 for a switch becomes 1
                // after rounding.
                auto v = juce::jlimit (info.lowest(), info.highest(), *number);
                if (info.kind != ParameterInfo::Kind::continuous)
                    v = std::round (v);
                stored.appendChild (valueElement (id, v), nullptr);
            }
            // Stops at the first matching VALUE even when it does not parse, so a later duplicate
            // is never read and the parameter is left out.
            break;
        }
    }
    return stored;
}
