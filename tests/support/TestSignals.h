#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** Signals the DSP tests feed the engine. */
namespace testsignals
{
/** Uniform noise in [-0.8, 0.8), the same for the same seed. */
inline juce::AudioBuffer<float> noise (int channels, int samples, int seed)
{
    juce::Random rng (seed);
    juce::AudioBuffer<float> b (channels, samples);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < samples; ++i)
            b.setSample (ch, i, rng.nextFloat() * 1.6f - 0.8f);
    return b;
}

/** Channel `ch` of `source`, as a one-channel buffer. */
inline juce::AudioBuffer<float> oneChannel (const juce::AudioBuffer<float>& source, int ch)
{
    juce::AudioBuffer<float> b (1, source.getNumSamples());
    b.copyFrom (0, 0, source, ch, 0, source.getNumSamples());
    return b;
}
} // namespace testsignals
