#include "KWeighting.h"

#include <cmath>

#include <juce_core/juce_core.h>

// Both stages are analogue prototypes (centre frequency, Q and gain chosen so that at 48 kHz the
// bilinear transform gives the coefficients the standard tabulates), transformed for the rate at
// hand; computed in double precision, stored in single.

void makeKWeightingShelf (StereoBiquad& f, double sampleRate) noexcept
{
    constexpr double f0 = 1681.974450955533, gainDb = 3.999843853973347, q = 0.7071752369554196;
    constexpr double bandExponent = 0.4996667741545416;
    const double k = std::tan (juce::MathConstants<double>::pi * f0 / sampleRate);
    const double vh = std::pow (10.0, gainDb / 20.0);
    const double vb = std::pow (vh, bandExponent);
    const double a0 = 1.0 + k / q + k * k;
    f.b0 = (float) ((vh + vb * k / q + k * k) / a0);
    f.b1 = (float) (2.0 * (k * k - vh) / a0);
    f.b2 = (float) ((vh - vb * k / q + k * k) / a0);
    f.a1 = (float) (2.0 * (k * k - 1.0) / a0);
    f.a2 = (float) ((1.0 - k / q + k * k) / a0);
}

void makeKWeightingHighPass (StereoBiquad& f, double sampleRate) noexcept
{
    constexpr double f0 = 38.13547087602444, q = 0.5003270373238773;
    const double k = std::tan (juce::MathConstants<double>::pi * f0 / sampleRate);
    const double a0 = 1.0 + k / q + k * k;
    // The standard keeps the numerator at 1, -2, 1 (not scaled by a0): a gain of a few hundredths
    // of a dB that every loudness figure includes.
    f.b0 = 1.0f;
    f.b1 = -2.0f;
    f.b2 = 1.0f;
    f.a1 = (float) (2.0 * (k * k - 1.0) / a0);
    f.a2 = (float) ((1.0 - k / q + k * k) / a0);
}
