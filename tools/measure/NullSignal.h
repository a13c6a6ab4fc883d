#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <numbers>

namespace qrvmeasure
{
/** The stereo signals of the null tests: four tones (70, 190, 1300 and 5000 Hz at -14 dBFS each,
    detuned by 0.3 % on the right), or white noise with a peak of 0.5. Header-only, so the hosted
    measurements and the engine program (two separate JUCE builds) use the very same samples. */
inline juce::AudioBuffer<float> nullSignal (bool noise, double rate, int length)
{
    juce::AudioBuffer<float> b (2, length);
    juce::Random random (noise ? 11 : 12);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < length; ++i)
        {
            double v = 0.0;
            if (noise)
                v = 0.5 * (2.0 * random.nextDouble() - 1.0);
            else
                for (double hz : { 70.0, 190.0, 1300.0, 5000.0 })
                    v += 0.2 * std::sin (2.0 * std::numbers::pi * std::fmod (hz * (1.0 + 0.003 * ch) * i / rate, 1.0));
            b.setSample (ch, i, (float) v);
        }
    return b;
}
} // namespace qrvmeasure
