#pragma once

#include "ChannelLimit.h"

#include <cmath>

#include <juce_core/juce_core.h>

/** Fourth-order Linkwitz-Riley high-pass or low-pass for up to two channels: the arithmetic of
    juce::dsp::LinkwitzRileyFilter (two cascaded TPT sections, same operations in the same order),
    but inline, so the per-sample loops can keep the state in registers. */
struct BandFilter
{
    float cutoff = 2000.0f;
    float g = 0.0f, R2 = 0.0f, h = 0.0f;
    float s1[maxChainChannels]{}, s2[maxChainChannels]{}, s3[maxChainChannels]{}, s4[maxChainChannels]{};

    void setCutoffFrequency (double sampleRate, float newCutoff) noexcept
    {
        cutoff = newCutoff;
        g = (float) std::tan (juce::MathConstants<double>::pi * newCutoff / sampleRate);
        R2 = (float) std::sqrt (2.0);
        h = (float) (1.0 / (1.0 + R2 * g + g * g));
    }

    void reset() noexcept
    {
        for (int ch = 0; ch < maxChainChannels; ++ch)
            s1[ch] = s2[ch] = s3[ch] = s4[ch] = 0.0f;
    }

    template <bool lowPass>
    float processSample (int ch, float x) noexcept
    {
        const float yH = (x - (R2 + g) * s1[ch] - s2[ch]) * h;
        const float yB = g * yH + s1[ch];
        s1[ch] = g * yH + yB;
        const float yL = g * yB + s2[ch];
        s2[ch] = g * yB + yL;

        const float yH2 = ((lowPass ? yL : yH) - (R2 + g) * s3[ch] - s4[ch]) * h;
        const float yB2 = g * yH2 + s3[ch];
        s3[ch] = g * yH2 + yB2;
        const float yL2 = g * yB2 + s4[ch];
        s4[ch] = g * yB2 + yL2;
        return lowPass ? yL2 : yH2;
    }
};
