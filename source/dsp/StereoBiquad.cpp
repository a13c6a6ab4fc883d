/*
 * Computes shelving coefficients in single precision and writes them, divided by a0, into a
 * StereoBiquad; both shelves share the gain, cosine and slope terms from shelfTerms.
 */
#include "StereoBiquad.h"

#include <cmath>

namespace
{
struct ShelfTerms
{
    float A, cw, q;
};

ShelfTerms shelfTerms (double sampleRate, float frequency, float gainDb) noexcept
{
    // A is the square root of the linear gain: +6 dB gives about 1.41.
    const float A = std::pow (10.0f, gainDb / 40.0f);
    // Angular frequency 2π·f / sampleRate.
    const float w = frequency * 6.2831855f / (float) sampleRate;
    const float sw = std::sin (w);
    // q is the 2·sqrt(A)·alpha term that each numerator and denominator adds or subtracts.
    const float q = sw * 0.5f * 1.4142135f * 2.0f * std::sqrt (A);
    return { A, std::cos (w), q };
}
} // namespace

void makeLowShelf (StereoBiquad& f, double sampleRate, float frequency, float gainDb) noexcept
{
    const auto [A, cw, q] = shelfTerms (sampleRate, frequency, gainDb);
    // Every coefficient is divided by a0, as processSample assumes a0 = 1.
    const float a0 = (A + 1.0f) + (A - 1.0f) * cw + q;
    f.b0 = A * ((A + 1.0f) - (A - 1.0f) * cw + q) / a0;
    f.b1 = 2.0f * A * ((A - 1.0f) - (A + 1.0f) * cw) / a0;
    f.b2 = A * ((A + 1.0f) - (A - 1.0f) * cw - q) / a0;
    f.a1 = -2.0f * ((A - 1.0f) + (A + 1.0f) * cw) / a0;
    f.a2 = ((A + 1.0f) + (A - 1.0f) * cw - q) / a0;
}

void makeHighShelf (StereoBiquad& f, double sampleRate, float frequency, float gainDb) noexcept
{
    const auto [A, cw, q] = shelfTerms (sampleRate, frequency, gainDb);
    // The high shelf reverses the sign of the (A - 1)·cw term in a0.
    const float a0 = (A + 1.0f) - (A - 1.0f) * cw + q;
    f.b0 = A * ((A + 1.0f) + (A - 1.0f) * cw + q) / a0;
    f.b1 = -2.0f * A * ((A - 1.0f) + (A + 1.0f) * cw) / a0;
    f.b2 = A * ((A + 1.0f) + (A - 1.0f) * cw - q) / a0;
    f.a1 = 2.0f * ((A - 1.0f) - (A + 1.0f) * cw) / a0;
    f.a2 = ((A + 1.0f) - (A - 1.0f) * cw - q) / a0;
}
