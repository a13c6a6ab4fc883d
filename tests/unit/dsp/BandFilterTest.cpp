/*
 * Holds BandFilter to juce::dsp::LinkwitzRileyFilter with exact float equality, for both high-pass
 * and low-pass, over rates from 400 Hz to 384 kHz; the cutoffs include one just under Nyquist. A
 * second test checks that SaturationEngine's two-channel path gives each channel exactly what a
 * one-channel engine gives for that channel alone, for every oversampling index and mode. Auto
 * gain is off in that test because it links the channels.
 */
#include "plugin/ParameterSnapshot.h"
#include "dsp/BandFilter.h"
#include "dsp/SaturationEngine.h"

#include "support/SampleChecks.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

using samplechecks::sameSamples;
using testsignals::noise;
using testsignals::oneChannel;

TEST (BandFilter, IsTheFrameworksLinkwitzRileyFilterBitForBit)
{
    struct Case
    {
        double rate;
        float cutoff;
    };
    for (const auto& c : { Case{ 44100.0, 40.0f }, Case{ 48000.0, 80.0f }, Case{ 96000.0, 250.0f },
                           Case{ 384000.0, 500.0f }, Case{ 400.0, 199.0f } })
        for (const bool lowPass : { false, true })
        {
            juce::dsp::LinkwitzRileyFilter<float> reference;
            // The reference is prepared as two channels at the case's rate, with blocks of up to
            // 256 samples.
            reference.prepare ({ c.rate, 256, 2 });
            reference.setType (lowPass ? juce::dsp::LinkwitzRileyFilterType::lowpass
                                       : juce::dsp::LinkwitzRileyFilterType::highpass);
            reference.setCutoffFrequency (c.cutoff);

            BandFilter filter;
            filter.setCutoffFrequency (c.rate, c.cutoff);

            // Each cutoff is used as the noise seed, so each case runs on its own input.
            const auto input = noise (2, 4096, (int) c.cutoff);
            // Samples are fed channel by channel within each time step to both filters, so each
            // keeps its per-channel state in step with the other.
            for (int i = 0; i < 4096; ++i)
                for (int ch = 0; ch < 2; ++ch)
                {
                    const float x = input.getSample (ch, i);
                    const float expected = reference.processSample (ch, x);
                    const float actual =
                        lowPass ? filter.processSample<true> (ch, x) : filter.processSample<false> (ch, x);
                    // The two results must be exactly equal, with no tolerance.
                    ASSERT_EQ (actual, expected) << c.rate << " Hz, " << c.cutoff << (lowPass ? " low" : " high")
                                                 << "-pass, channel " << ch << ", sample " << i;
                }
        }
}

TEST (BandFilter, TheTwoChannelPathEqualsTwoOneChannelRuns)
{
    // Stereo runs both channels' band filters side by side in one register; with auto gain off
    // (the only link between the channels) each channel must come out as a mono run of it.
    for (int index = 0; index < 4; ++index)
        for (int mode : { 0, 1, 2 })
        {
            auto p = defaultSnapshot();
            p.oversamplingIndex = index;
            p.mode = mode;
            // A high drive and a wet mix, so the saturation and band filters clearly shape the
            // output rather than passing the input through.
            p.drive = 7.0f;
            p.mix = 0.8f;
            p.autoGain = false;
            const auto input = noise (2, 2048, index * 3 + mode);

            // The buffer is taken by value, so each run works on its own copy and input stays
            // unchanged for the next run.
            auto run = [&] (juce::AudioBuffer<float> buffer)
            {
                // A fresh engine for every run, so the stereo run and the two mono runs start from
                // the same state.
                SaturationEngine engine;
                engine.setParameters (p);
                engine.prepare (48000.0, 256, buffer.getNumChannels());
                for (int start = 0; start < buffer.getNumSamples(); start += 256)
                {
                    // A view onto 256 samples of the buffer at start; 2048 is a multiple of 256,
                    // so no block is short.
                    juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start,
                                                   256);
                    engine.process (view);
                }
                return buffer;
            };
            const auto stereo = run (input);
            for (int ch = 0; ch < 2; ++ch)
                ASSERT_TRUE (sameSamples (stereo, ch, run (oneChannel (input, ch)), 0))
                    << oversamplingFactors[(size_t) index] << "X, mode " << mode << ", channel " << ch;
        }
}
