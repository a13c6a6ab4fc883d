#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <vector>

/** Loudness per ITU-R BS.1770 computed plainly, in double precision, with the K-weighting
    coefficients the standard tabulates for 48 kHz: what the engine's meter is checked against. */
namespace plainloudness
{
/** One biquad section, transposed direct form II. */
struct Section
{
    double b0, b1, b2, a1, a2;
    double z1 = 0.0, z2 = 0.0;

    double process (double x)
    {
        const double y = b0 * x + z1;
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        return y;
    }
};

// ITU-R BS.1770-4, tables 1 and 2 (48 kHz).
inline constexpr double shelf48k[5] = { 1.53512485958697, -2.69169618940638, 1.19839281085285, -1.69065929318241,
                                        0.73248077421585 };
inline constexpr double highPass48k[5] = { 1.0, -2.0, 1.0, -1.99004745483398, 0.99007225036621 };

inline Section section (const double (&c)[5]) { return { c[0], c[1], c[2], c[3], c[4] }; }

/** Loudness in LUFS of samples [start, start + length) of a 48 kHz signal (its channels
    weighted 1 each), the filters run from the signal's first sample. */
inline double loudness (const juce::AudioBuffer<float>& b, int start, int length)
{
    double sum = 0.0;
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
    {
        auto shelf = section (shelf48k), highPass = section (highPass48k);
        for (int i = 0; i < start + length; ++i)
        {
            const double y = highPass.process (shelf.process (b.getSample (ch, i)));
            if (i >= start)
                sum += y * y;
        }
    }
    return -0.691 + 10.0 * std::log10 (sum / length);
}
} // namespace plainloudness
