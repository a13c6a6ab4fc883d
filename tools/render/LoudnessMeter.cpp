/*
 * Wraps a libebur128 state: the constructor creates it for the channel count and rounded sample
 * rate, add() interleaves each block into a reused buffer and feeds it, and result() reads
 * integrated loudness, range and per-channel peaks, converting peaks to decibels.
 */
#include "LoudnessMeter.h"

#include <ebur128.h>

#include <cmath>

namespace qrvrender
{
LoudnessMeter::LoudnessMeter (int numChannels, double sampleRate)
    : channels (numChannels)
{
    // Zero channels, or a rate below 1 or NaN (the negated test also catches NaN), leave state
    // null; add() then does nothing and result() returns the defaults.
    if (numChannels < 1 || ! (sampleRate >= 1.0))
        return;
    state = ebur128_init ((unsigned int) numChannels, (unsigned long) std::lround (sampleRate),
                          EBUR128_MODE_I | EBUR128_MODE_LRA | EBUR128_MODE_SAMPLE_PEAK | EBUR128_MODE_TRUE_PEAK);
}

LoudnessMeter::~LoudnessMeter()
{
    if (state != nullptr)
        ebur128_destroy (&state);
}

void LoudnessMeter::add (const juce::AudioBuffer<float>& buffer, int start, int numSamples)
{
    if (state == nullptr || numSamples <= 0)
        return;
    interleaved.resize ((size_t) numSamples * (size_t) channels);
    for (int ch = 0; ch < channels; ++ch)
    {
        // A buffer with fewer channels than the meter repeats its last channel; NaN and infinite
        // samples are fed as 0.
        const float* in = buffer.getReadPointer (juce::jmin (ch, buffer.getNumChannels() - 1), start);
        for (int i = 0; i < numSamples; ++i)
        {
            const float x = in[i];
            interleaved[(size_t) i * (size_t) channels + (size_t) ch] = std::isfinite (x) ? x : 0.0f;
        }
    }
    (void) ebur128_add_frames_float (state, interleaved.data(), (size_t) numSamples);
}

// Gain 1.0 gives 0 dB and 0.5 about -6.02 dB; 0 or less gives -inf.
static double gainToDb (double gain) { return gain > 0.0 ? 20.0 * std::log10 (gain) : Loudness::minusInfinity; }

Loudness LoudnessMeter::result() const
{
    Loudness r;
    if (state == nullptr)
        return r;

    double value = 0.0;
    // A non-finite result, such as for silence, keeps the default.
    if (ebur128_loudness_global (state, &value) == EBUR128_SUCCESS && std::isfinite (value))
        r.integratedLufs = value;
    if (ebur128_loudness_range (state, &value) == EBUR128_SUCCESS && std::isfinite (value))
        r.rangeLu = value;

    double samplePeak = 0.0, truePeak = 0.0;
    // Each peak is the largest over all channels; a channel whose query fails is left out.
    for (int ch = 0; ch < channels; ++ch)
    {
        if (ebur128_sample_peak (state, (unsigned int) ch, &value) == EBUR128_SUCCESS)
            samplePeak = juce::jmax (samplePeak, value);
        if (ebur128_true_peak (state, (unsigned int) ch, &value) == EBUR128_SUCCESS)
            truePeak = juce::jmax (truePeak, value);
    }
    r.samplePeakDbfs = gainToDb (samplePeak);
    r.truePeakDbtp = gainToDb (juce::jmax (truePeak, samplePeak)); // never below the samples themselves
    return r;
}
} // namespace qrvrender
