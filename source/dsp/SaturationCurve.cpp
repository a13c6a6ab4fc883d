#include "SaturationCurve.h"

#include <cmath>

namespace
{
constexpr float warmNegativeFactor = 0.7f;
constexpr float gritBias = 0.1f;
// End of CRUSH's linear region: 0.7f - 0.1f in single precision, one ulp below 0.6f.
constexpr float crushThreshold = 0.7f - 0.1f;
constexpr float crushKneeEnd = 0.8f;
constexpr float crushKneeWidth = 0.2f;
constexpr float crushKneeCurvature = 0.1f;
constexpr float crushCeiling = 0.7f;
const float gritOffset = std::tanh (gritBias); // keeps GRIT passing through the origin
} // namespace

float saturateSample (float x, float drive, int mode) noexcept
{
    const float a = x * drive;

    switch (mode)
    {
        case modeWarm:
            return a >= 0.0f ? a / (a + 1.0f) : a / (warmNegativeFactor * std::abs (a) + 1.0f);

        case modeGrit:
            return std::tanh (a + gritBias) - gritOffset;

        case modeCrush:
        {
            const float mag = std::abs (a);
            if (mag < crushThreshold)
                return a;
            if (mag > crushKneeEnd)
                return a > 0.0f ? crushCeiling : -crushCeiling;
            const float t = (mag - crushThreshold) / crushKneeWidth;
            const float sgn = a < 0.0f ? -1.0f : 1.0f;
            return sgn * (crushKneeCurvature * t * t + crushThreshold);
        }

        default:
            return a;
    }
}
