// qrv-measure-engine: the band-split null, measured on the saturation engine itself because the
// plug-in offers no linear curve. The band is split off, passed through an unshaped curve (any
// mode outside 0..2) at drive 1, DC-blocked and put back at mix 100 % with auto gain off; the
// result is compared with the same engine at mix 0, which is the signal without the band split.
//
//   qrv-measure-engine
//
// Prints one line per oversampling choice: "bandsplit <choice> <tones dB> <noise dB>", the
// residual energy against the clean output's, for the sheet's two null signals at 48 kHz.

#include "plugin/ParameterSnapshot.h"
#include "NullSignal.h"
#include "dsp/SaturationEngine.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <cstdio>
#include <numbers>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;
constexpr auto& choiceNames = ParameterChoices::oversampling;

juce::AudioBuffer<float> run (const juce::AudioBuffer<float>& input, const SaturationParameters& params)
{
    SaturationEngine engine;
    engine.setParameters (params);
    engine.prepare (rate, blockSize, 2);
    auto audio = input;
    for (int start = 0; start < audio.getNumSamples(); start += blockSize)
    {
        const int n = std::min (blockSize, audio.getNumSamples() - start);
        juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), 2, start, n);
        engine.setParameters (params);
        engine.process (block);
    }
    return audio;
}

double nullDb (const juce::AudioBuffer<float>& reference, const juce::AudioBuffer<float>& test, int start)
{
    double residual = 0.0, energy = 0.0;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = start; i < reference.getNumSamples(); ++i)
        {
            const double x = reference.getSample (ch, i), y = test.getSample (ch, i);
            residual += (y - x) * (y - x);
            energy += x * x;
        }
    return 10.0 * std::log10 (std::max (residual, 1e-40) / energy);
}
} // namespace

int main()
{
    const int lead = (int) (0.5 * rate), length = lead + (int) (2.0 * rate);
    const auto tones = qrvmeasure::nullSignal (false, rate, length);
    const auto noise = qrvmeasure::nullSignal (true, rate, length);
    for (int choice = 0; choice < 4; ++choice)
    {
        auto clean = defaultSnapshot(); // default band edges, tone, presence and output
        clean.oversamplingIndex = choice;
        clean.drive = 1.0f;
        clean.autoGain = false;
        clean.mix = 0.0f;
        auto split = clean;
        split.mix = 1.0f;
        split.mode = 3; // unshaped

        std::printf ("bandsplit %s %.2f %.2f\n", choiceNames[choice],
                     nullDb (run (tones, clean), run (tones, split), lead),
                     nullDb (run (noise, clean), run (noise, split), lead));
    }
    return 0;
}
