// A host that passes more samples than it announced to prepareToPlay: the processor works
// through the block in prepared-size pieces, so the output is the one that blocks of the
// announced size give. (Tested on the processor: through VST3 the framework's client wrapper
// cannot take such a block, see tests/host/HostProcessingTest.cpp.)
#include "plugin/PluginProcessor.h"
#include "support/ParameterChange.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
juce::AudioBuffer<float> render (int oversampling, int hostBlock, int preparedBlock, int numSamples)
{
    constexpr double rate = 48000.0;
    QRVHmx07AudioProcessor processor;
    qrvtest::setParameter (processor, "oversampling", (float) oversampling);
    qrvtest::setParameter (processor, "drive", 6.0f);
    qrvtest::setParameter (processor, "tone", 3.0f);
    processor.prepareToPlay (rate, preparedBlock);

    juce::AudioBuffer<float> all (2, numSamples);
    juce::Random noise (4);
    for (int i = 0; i < numSamples; ++i)
    {
        const float x = (float) (0.6 * std::sin (2.0 * juce::MathConstants<double>::pi * 90.0 * i / rate));
        all.setSample (0, i, x + 0.05f * (noise.nextFloat() - 0.5f));
        all.setSample (1, i, 0.7f * x);
    }

    juce::MidiBuffer midi;
    for (int start = 0; start < numSamples; start += hostBlock)
    {
        juce::AudioBuffer<float> view (all.getArrayOfWritePointers(), 2, start,
                                       std::min (hostBlock, numSamples - start));
        processor.processBlock (view, midi);
    }
    return all;
}
} // namespace

TEST (OverlongBlock, BlockTwiceThePreparedSizeGivesTheOutputOfPreparedSizeBlocks)
{
    juce::ScopedJuceInitialiser_GUI juceInit;
    constexpr int prepared = 256;
    constexpr int numSamples = 60 * prepared;

    for (int os = 0; os < 4; ++os)
    {
        const auto reference = render (os, prepared, prepared, numSamples);
        const auto doubled = render (os, 2 * prepared, prepared, numSamples);

        float worst = 0.0f;
        bool finite = true;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < numSamples; ++i)
            {
                finite = finite && std::isfinite (doubled.getSample (ch, i));
                worst = std::max (worst, std::abs (reference.getSample (ch, i) - doubled.getSample (ch, i)));
            }
        EXPECT_TRUE (finite) << "oversampling index " << os;
        EXPECT_LT (worst, 1e-6f) << "oversampling index " << os;
        EXPECT_GT (reference.getMagnitude (0, numSamples), 0.1f);
    }
}
