#pragma once

/** How long a setting glides to a new value and how long a path or bypass change crossfades, in
    seconds: short enough to follow a hand on a knob, long enough not to click. */
inline constexpr double rampSeconds = 0.02;
