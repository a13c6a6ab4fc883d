#pragma once

#include "plugin/ParameterModel.h"
#include "state/SettingsSlot.h"

#include <atomic>

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

/** A/B over the processor's parameter tree. The slot in use is the sound parameters themselves;
    the other slot is kept in the tree's slot element (state/SlotElement.h), as values in each
    parameter's own units, so it is saved with the project and changes through the tree's undo
    manager. A sound parameter the element does not hold takes the value in use: there is no
    element until the slots are first used, nor in a state saved before there were slots, so a
    project starts with B equal to A. Bypass belongs to neither slot.
    A view, for one call, over what the processor owns: the tree, its undo manager and which slot
    is in use. Message thread, except restore and saveState, which run where the host calls. */
class SettingsSlots
{
public:
    SettingsSlots (juce::AudioProcessorValueTreeState& tree, juce::UndoManager& undo,
                   std::atomic<SettingsSlot>& activeSlot) noexcept;

    /** Whether a parameter belongs to the slots: every sound parameter, bypass not. */
    static constexpr bool holds (const ParameterInfo& info) noexcept { return info.id != ParamIDs::bypass; }

    /** Stores the values in use as the slot being left and moves every sound parameter to
        `slot`'s values, as one undo step that also brings the slot in use back. Nothing happens
        when `slot` is already in use. */
    void select (SettingsSlot slot);
    /** Copies `from`'s values into `to`, as one undo step: into the slot in use, the parameters
        move; into the other slot, only what is stored changes. */
    void copy (SettingsSlot from, SettingsSlot to);

    /** The values of `slot`, in own units and host order; bypass has its value in use. */
    ParameterValues valuesOf (SettingsSlot slot) const;

    /** Applies an accepted state document (readStoredParameters' tree): its parameters, and its
        slot element as the stored slot, which also says which slot is in use. A damaged element
        never touches a parameter: a value that is missing, not a number or for no sound
        parameter is left out (the slot then takes the value in use), one out of its parameter's
        range is brought to the nearest end (a choice or a switch to the nearest whole number),
        and a name other than exactly "a" or "b" reads as "b" (A in use). */
    void restore (juce::XmlElement& document);
    /** The document for a host state: the tree with the stored slot's element named. */
    std::unique_ptr<juce::XmlElement> saveState();

private:
    ParameterValues valuesInUse() const;
    /** Moves every sound parameter to `values` and records the changes in the current undo step. */
    void apply (const ParameterValues& values);
    /** Makes `values` the stored slot's, as part of the current undo step. */
    void store (const ParameterValues& values);
    static juce::ValueTree readElement (const juce::XmlElement& element);

    juce::AudioProcessorValueTreeState& apvts;
    juce::UndoManager& undoManager;
    std::atomic<SettingsSlot>& active;
};
