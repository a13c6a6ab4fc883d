#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>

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

/** A bass line: four plucked notes (E1, A1, B1, G1 as saws of twelve harmonics, each note
    decaying, with no click at either end) of 0.375 s, repeating every 1.5 s, so every 3 s stretch holds the same; peaks
   near 0.6. The right channel a few cents above the left. */
inline juce::AudioBuffer<float> bassLine (int channels, int samples, double rate)
{
    constexpr double notes[] = { 41.2, 55.0, 61.74, 49.0 };
    const int noteLength = (int) std::lround (0.375 * rate);
    juce::AudioBuffer<float> b (channels, samples);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < samples; ++i)
        {
            const int inNote = i % noteLength;
            const double f = notes[(i / noteLength) % 4] * (ch == 0 ? 1.0 : 1.003);
            const double t = inNote / rate;
            double saw = 0.0;
            for (int k = 1; k <= 12; ++k)
                saw += std::sin (juce::MathConstants<double>::twoPi * k * f * t) / k;
            const double fades = std::min ({ 1.0, t / 0.005, (noteLength - inNote) / (0.01 * rate) });
            const double envelope = fades * std::exp (-t / 0.25);
            b.setSample (ch, i, (float) (0.35 * envelope * saw));
        }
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
