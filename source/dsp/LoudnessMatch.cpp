/*
 * Sets the compare gain from the meter's short-term loudness of signals 0 and 1, and leaves it
 * unchanged when held, gated or not finite.
 */
#include "LoudnessMatch.h"

#include <algorithm>
#include <cmath>

void LoudnessMatch::update (const ShortTermLoudness& meter, bool hold) noexcept
{
    if (hold)
        return;
    for (int signal : { 0, 1 })
        if (meter.getLoudness (signal) <= gateLufs || meter.getLatestBlockLoudness (signal) <= gateLufs)
            return;
    const float difference = meter.getLoudness (0) - meter.getLoudness (1);
    if (std::isfinite (difference))
        matchDb = std::clamp (difference, -limitDb, limitDb);
}
