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
} // namespace testsignals
