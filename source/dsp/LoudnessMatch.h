#pragma once

#include "ShortTermLoudness.h"

/** The gain that brings the input to the processed output's loudness, for compare: the
    difference in dB of their short-term loudness, within +-18 dB. It moves only while both
    signals are above -70 LUFS over the window and over its latest block (so a pause, while the
    window drains of what came before, leaves it where it was), and not at all while held. */
class LoudnessMatch
{
public:
    static constexpr float limitDb = 18.0f;
    static constexpr float gateLufs = -70.0f;

    void reset() noexcept { matchDb = 0.0f; }
    /** After the meter completed a block. */
    void update (const ShortTermLoudness& meter, bool hold) noexcept;
    float getDb() const noexcept { return matchDb; }

private:
    float matchDb = 0.0f;
};
