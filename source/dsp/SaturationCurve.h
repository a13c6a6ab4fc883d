#pragma once

/** Shaping modes of the saturation curve. */
enum SaturationMode : int
{
    modeWarm = 0,
    modeGrit = 1,
    modeCrush = 2
};

#include <cmath>

/** Transfer curve: drives x by `drive` and shapes it with the curve of `mode`.
    Pure function, shared by the audio engine and the transfer-curve display.
    Any mode outside 0..2 returns the driven input unshaped. Inline, so the engine's per-sample
    loop needs no call. */
namespace saturationCurve
{
inline constexpr float warmNegativeFactor = 0.7f;
inline constexpr float gritBias = 0.1f;
// End of CRUSH's linear region: 0.7f - 0.1f in single precision, one ulp below 0.6f.
inline constexpr float crushThreshold = 0.7f - 0.1f;
inline constexpr float crushKneeEnd = 0.8f;
inline constexpr float crushKneeWidth = 0.2f;
inline constexpr float crushKneeCurvature = 0.1f;
inline constexpr float crushCeiling = 0.7f;
inline const float gritOffset = std::tanh (gritBias); // keeps GRIT passing through the origin
} // namespace saturationCurve

inline float saturateSample (float x, float drive, int mode) noexcept
{
    using namespace saturationCurve;
    const float a = x * drive;

    // Every candidate is computed and then selected, without branches, so loops over many samples
    // vectorise; each result comes from the same operations as the plain formula.
    switch (mode)
    {
        case modeWarm:
        {
            const float positiveSide = a + 1.0f;
            const float negativeSide = warmNegativeFactor * std::abs (a) + 1.0f;
            return a / (a >= 0.0f ? positiveSide : negativeSide);
        }

        case modeGrit:
            return std::tanh (a + gritBias) - gritOffset;

        case modeCrush:
        {
            const float mag = std::abs (a);
            const float t = (mag - crushThreshold) / crushKneeWidth;
            const float sgn = a < 0.0f ? -1.0f : 1.0f;
            const float knee = sgn * (crushKneeCurvature * t * t + crushThreshold);
            const float limited = a > 0.0f ? crushCeiling : -crushCeiling;
            return mag < crushThreshold ? a : (mag > crushKneeEnd ? limited : knee);
        }

        default:
            return a;
    }
}
