#pragma once

#include "ChannelLimit.h"

/** One second-order section (a0 divided out) with state for two channels,
    run as transposed direct form II. Default state is the identity. */
struct StereoBiquad
{
    float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
    float z1[maxChainChannels]{};
    float z2[maxChainChannels]{};

    inline float processSample (int ch, float in) noexcept
    {
        const float out = b0 * in + z1[ch];
        z1[ch] = b1 * in - a1 * out + z2[ch];
        z2[ch] = b2 * in - a2 * out;
        return out;
    }

    void clearState() noexcept
    {
        for (int ch = 0; ch < maxChainChannels; ++ch)
            z1[ch] = z2[ch] = 0.0f;
    }
};

/** Audio EQ Cookbook shelves with slope S = 1, single precision. They write the
    coefficients and leave the filter state alone. */
void makeLowShelf (StereoBiquad& f, double sampleRate, float frequency, float gainDb) noexcept;
void makeHighShelf (StereoBiquad& f, double sampleRate, float frequency, float gainDb) noexcept;
