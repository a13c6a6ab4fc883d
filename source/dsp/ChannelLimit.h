#pragma once

/** The most channels the signal chain processes and holds filter, delay and level state for: a
    stereo pair. Further channels are left as they are. */
inline constexpr int maxChainChannels = 2;
