/*
 * Checks saturateSample(x, drive, mode) against the curves written out by hand. Two references are
 * kept. A single-precision version with plain branches must be matched bit for bit at drive 1, on
 * a dense grid and at the floats around each curve edge. Double-precision closed forms must be
 * matched within a small tolerance across several drives. The remaining tests each pin one
 * property: zero maps to zero, unknown modes return the driven input, warm and grit have the
 * stated slopes and limits, and crush's knee starts and ends where stated.
 */
#include "dsp/SaturationCurve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>
#include <limits>

namespace
{
// The three curves written out in double precision, straight from their definitions.
double warm (double a) { return a >= 0 ? a / (a + 1) : a / (0.7 * std::abs (a) + 1); }
// tanh shifted so that grit(0) is 0. The curve is asymmetric: it tends to 1 − tanh(0.1) for large
// positive inputs and to −1 − tanh(0.1) for large negative ones.
double grit (double a) { return std::tanh (a + 0.1) - std::tanh (0.1); }
// Linear below T, then a quadratic knee from T to 0.8, then flat at ±0.7. At |a| = 0.8, t is just
// over 1, so the knee ends at about 0.1 + T ≈ 0.7.
double crush (double a)
{
    const double T = 0.599999964237213134765625; // nextafter(0.6f, 0) as a double
    if (std::abs (a) < T)
        return a;
    if (std::abs (a) > 0.8)
        return a > 0 ? 0.7 : -0.7;
    const double t = (std::abs (a) - T) / 0.2;
    return (a < 0 ? -1.0 : 1.0) * (0.1 * t * t + T);
}

// The curves in single precision, written plainly with branches, operation for operation.
float plainCurve (float a, int mode)
{
    // 0.7f − 0.1f rounds to the float one ulp below 0.6f, the same threshold the double version
    // writes out.
    const float T = 0.7f - 0.1f;
    switch (mode)
    {
        case 0:
            return a >= 0.0f ? a / (a + 1.0f) : a / (0.7f * std::abs (a) + 1.0f);
        case 1:
            return std::tanh (a + 0.1f) - std::tanh (0.1f);
        case 2:
        {
            if (std::abs (a) < T)
                return a;
            if (std::abs (a) > 0.8f)
                return a > 0.0f ? 0.7f : -0.7f;
            const float t = (std::abs (a) - T) / 0.2f;
            return (a < 0.0f ? -1.0f : 1.0f) * (0.1f * t * t + T);
        }
        default:
            // Unknown modes return their argument unchanged, so at drive 1 the output equals the
            // input.
            return a;
    }
}
} // namespace

TEST (SaturationCurve, EqualsThePlainSinglePrecisionFormulasBitForBit)
{
    // Every float in [-4, 4] on a fine grid, and the neighbours of every edge of the curves.
    std::vector<float> inputs;
    // 8 / 0.000731 gives about 10944 points. Accumulating the step in float leaves them slightly
    // off exact multiples.
    for (float a = -4.0f; a <= 4.0f; a += 0.000731f)
        inputs.push_back (a);
    for (float edge : { 0.0f, 0.7f - 0.1f, 0.6f, 0.8f, 1.0f })
        for (float sign : { 1.0f, -1.0f })
        {
            // Steps back four floats toward −10, then takes eight consecutive floats upward, so
            // each edge and its neighbours on both sides are covered.
            float a = sign * edge;
            for (int k = 0; k < 4; ++k)
                a = std::nextafter (a, -10.0f);
            for (int k = 0; k < 8; ++k, a = std::nextafter (a, 10.0f))
                inputs.push_back (a);
        }
    // Mode 5 checks the unknown-mode path bit for bit.
    for (int mode : { 0, 1, 2, 5 })
        for (float a : inputs)
        {
            const float actual = saturateSample (a, 1.0f, mode), expected = plainCurve (a, mode);
            // memcmp compares bit patterns, so 0.0 against −0.0 counts as a mismatch here although
            // == would accept it.
            ASSERT_EQ (std::memcmp (&actual, &expected, sizeof (float)), 0)
                << "mode " << mode << ", input " << a << ": " << actual << " vs " << expected;
        }
}

TEST (SaturationCurve, MatchesClosedFormsAcrossInputsAndDrives)
{
    for (int mode = 0; mode < 3; ++mode)
        for (float drive : { 1.0f, 2.0f, 3.7f, 10.0f })
            for (float x = -1.5f; x <= 1.5f; x += 0.01f)
            {
                // The product x·drive is rounded to float first, as the engine forms it, and only
                // then is the closed form taken in double.
                const double a = (double) (x * drive);
                const double expected = mode == 0 ? warm (a) : mode == 1 ? grit (a) : crush (a);
                EXPECT_NEAR (saturateSample (x, drive, mode), expected, 2e-6 + 2e-6 * std::abs (expected))
                    << "mode " << mode << " drive " << drive << " x " << x;
            }
}

TEST (SaturationCurve, ZeroMapsToZeroInEveryMode)
{
    // 3 and −1 are unknown modes: the driven zero passes through as zero.
    for (int mode : { 0, 1, 2, 3, -1 })
        EXPECT_EQ (saturateSample (0.0f, 5.0f, mode), 0.0f) << mode;
}

TEST (SaturationCurve, UnknownModePassesTheDrivenInput)
{
    EXPECT_EQ (saturateSample (0.3f, 2.0f, 3), 0.3f * 2.0f);
    EXPECT_EQ (saturateSample (-0.3f, 2.0f, -1), -0.3f * 2.0f);
}

TEST (SaturationCurve, WarmIsAsymmetricWithUnitSlopeAtZero)
{
    // Small inputs keep unit slope; large positive ones approach 1, large negative ones approach
    // −1/0.7.
    EXPECT_NEAR (saturateSample (1e-4f, 1.0f, 0) / 1e-4f, 1.0f, 1e-3f);
    EXPECT_NEAR (saturateSample (1e6f, 1.0f, 0), 1.0f, 1e-5f);
    EXPECT_NEAR (saturateSample (-1e6f, 1.0f, 0), -1.0f / 0.7f, 1e-5f);
}

TEST (SaturationCurve, GritLimitsAndSlope)
{
    // The derivative of tanh(a + 0.1) at a = 0.
    const double slope = 1.0 - std::tanh (0.1) * std::tanh (0.1);
    EXPECT_NEAR (saturateSample (1e-4f, 1.0f, 1) / 1e-4f, slope, 1e-3);
    EXPECT_NEAR (saturateSample (100.0f, 1.0f, 1), 1.0 - std::tanh (0.1), 1e-6);
    EXPECT_NEAR (saturateSample (-100.0f, 1.0f, 1), -1.0 - std::tanh (0.1), 1e-6);
}

TEST (SaturationCurve, CrushThresholdIsOneUlpBelowPointSix)
{
    const float T = std::nextafter (0.6f, 0.0f);
    // Exactly linear up to (not including) T; at T the knee starts with t = 0 and gives T again.
    const float justBelow = std::nextafter (T, 0.0f);
    EXPECT_EQ (saturateSample (justBelow, 1.0f, 2), justBelow);
    EXPECT_EQ (saturateSample (T, 1.0f, 2), T);
    // At 0.6f, t is one ulp divided by 0.2, so the knee already moves the output off 0.6f.
    EXPECT_EQ (saturateSample (0.6f, 1.0f, 2), 0.1f * ((0.6f - T) / 0.2f) * ((0.6f - T) / 0.2f) + T);
    EXPECT_NE (saturateSample (0.6f, 1.0f, 2), 0.6f);
}

TEST (SaturationCurve, CrushKneeReachesCeilingAndPlateaus)
{
    EXPECT_NEAR (saturateSample (0.8f, 1.0f, 2), 0.7f, 1e-6f);
    EXPECT_NEAR (saturateSample (-0.8f, 1.0f, 2), -0.7f, 1e-6f);
    // Drive 10 limits every input above 0.08 to the ceiling.
    for (float x : { 0.081f, 0.2f, 0.9f, 5.0f })
    {
        EXPECT_EQ (saturateSample (x, 10.0f, 2), 0.7f);
        EXPECT_EQ (saturateSample (-x, 10.0f, 2), -0.7f);
    }
}
