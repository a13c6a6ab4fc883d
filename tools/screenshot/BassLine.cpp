#include "BassLine.h"

#include <array>
#include <cmath>

namespace
{
// One bar of eighth notes, as MIDI note numbers: A2 A2 C3 A2 D3 C3 B2 E3 (110 to 165 Hz, inside
// the saturated band of every factory preset, and within one octave so that no note reads as
// another's harmonic).
constexpr std::array<int, 8> riff{ 45, 45, 48, 45, 50, 48, 47, 52 };
constexpr double noteSeconds = 0.25; // eighth notes at 120 bpm
constexpr double attackSeconds = 0.004;
constexpr double decaySeconds = 0.45; // time constant of the pluck's decay
constexpr double level = 0.6;
} // namespace

BassLine::BassLine (double rate)
    : sampleRate (rate)
{
}

void BassLine::render (juce::AudioBuffer<float>& buffer, int numSamples)
{
    const auto noteLength = (juce::int64) std::llround (noteSeconds * sampleRate);

    for (int i = 0; i < numSamples; ++i, ++position)
    {
        const auto noteIndex = (size_t) ((position / noteLength) % (juce::int64) riff.size());
        const double t = (double) (position % noteLength) / sampleRate;
        const double frequency = 440.0 * std::pow (2.0, (riff[noteIndex] - 69) / 12.0);

        // The phase runs on across notes, so note changes do not click.
        phase = std::fmod (phase + juce::MathConstants<double>::twoPi * frequency / sampleRate,
                           juce::MathConstants<double>::twoPi);
        const double envelope = std::min (1.0, t / attackSeconds) * std::exp (-t / decaySeconds);
        const auto sample = (float) (level * envelope * std::sin (phase));

        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            buffer.setSample (channel, i, sample);
    }
}
