#pragma once

#include <gtest/gtest.h>
#include <juce_audio_basics/juce_audio_basics.h>

/** Comparisons of rendered audio in the DSP tests. */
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
} // namespace samplechecks
