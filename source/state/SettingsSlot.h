#pragma once

/** The two complete sets of sound settings a project keeps, A and B. */
enum class SettingsSlot
{
    a,
    b
};
