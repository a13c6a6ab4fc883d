#pragma once

#include <gtest/gtest.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>

/** Comparisons of rendered audio in the DSP and host-level tests. */
namespace samplechecks
{
/** Whether channel `chA` of `a` and channel `chB` of `b` hold the same samples bit for bit, over
    the length of `a`; a failure names the first sample that differs. */
inline testing::AssertionResult sameSamples (const juce::AudioBuffer<float>& a, int chA,
                                             const juce::AudioBuffer<float>& b, int chB)
{
    if (b.getNumSamples() < a.getNumSamples())
        return testing::AssertionFailure() << b.getNumSamples() << " samples instead of " << a.getNumSamples();
    for (int i = 0; i < a.getNumSamples(); ++i)
        if (! juce::exactlyEqual (a.getSample (chA, i), b.getSample (chB, i)))
            return testing::AssertionFailure()
                   << "sample " << i << ": " << a.getSample (chA, i) << " against " << b.getSample (chB, i);
    return testing::AssertionSuccess();
}

/** The largest sample-to-sample step over samples [start, start + length) of every channel: a
    click shows as a step larger than the steady signal's own. */
inline float largestStep (const juce::AudioBuffer<float>& b, int start, int length)
{
    float step = 0.0f;
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        for (int i = std::max (1, start); i < start + length; ++i)
            step = std::max (step, std::abs (b.getSample (ch, i) - b.getSample (ch, i - 1)));
    return step;
}
} // namespace samplechecks
