#pragma once

#include "state/SettingsSlot.h"

#include <atomic>

#include <juce_data_structures/juce_data_structures.h>

/** Which A/B slot is in use, changed as an undoable step: the parameters and the stored slot
    record themselves in the parameter tree, this records the processor's own fact beside them. */
class ActiveSlotChange : public juce::UndoableAction
{
public:
    ActiveSlotChange (std::atomic<SettingsSlot>& activeSlot, SettingsSlot newSlot) noexcept
        : active (activeSlot)
        , before (activeSlot.load())
        , after (newSlot)
    {
    }

    bool perform() override
    {
        active = after;
        return true;
    }

    bool undo() override
    {
        active = before;
        return true;
    }

private:
    std::atomic<SettingsSlot>& active;
    const SettingsSlot before;
    const SettingsSlot after;
};
