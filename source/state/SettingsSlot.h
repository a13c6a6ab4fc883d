#pragma once

/** The two complete sets of sound settings a project keeps, A and B. */
enum class SettingsSlot
{
    a,
    b
};

/** The slot that is not `slot`. */
constexpr SettingsSlot otherSlot (SettingsSlot slot) noexcept
{
    return slot == SettingsSlot::a ? SettingsSlot::b : SettingsSlot::a;
}
