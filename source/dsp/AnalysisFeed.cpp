/*
 * Feeds the spectrum and waveform analysers a mono mix of the audio and keeps peak levels for
 * input and output, left and right, in atomics so another thread can read them. prepare sizes the
 * scratch mix from the block size and must run before pushBlock.
 */
#include "AnalysisFeed.h"
#include "ChannelLimit.h"

#include <algorithm>

void AnalysisFeed::prepare (double sampleRate, int maxBlockSize)
{
    spectrum.prepare (sampleRate);
    waveform.prepare (sampleRate);

    // A zero or negative block size still gives one scratch sample, so pushBlock's capacity is
    // never zero after prepare.
    const int size = std::max (1, maxBlockSize);
    if (monoScratch.getNumChannels() != 1 || monoScratch.getNumSamples() != size)
        monoScratch.setSize (1, size);
    monoScratch.clear();

    outputLevelLeft.store (0.0f);
    outputLevelRight.store (0.0f);
    inputLevelLeft.store (0.0f);
    inputLevelRight.store (0.0f);
}

void AnalysisFeed::measureLevels (const juce::AudioBuffer<float>& buffer, bool isInput) noexcept
{
    const int numChannels = buffer.getNumChannels();
    std::atomic<float>* pair[2] = { isInput ? &inputLevelLeft : &outputLevelLeft,
                                    isInput ? &inputLevelRight : &outputLevelRight };
    for (int i = 0; i < 2; ++i)
    {
        // A mono buffer feeds both left and right from channel 0; with no channels ch is -1 and
        // both levels are zero.
        const int ch = std::min (i, numChannels - 1);
        const float level =
            (ch >= 0 && ! buffer.hasBeenCleared()) ? buffer.getMagnitude (ch, 0, buffer.getNumSamples()) : 0.0f;
        pair[i]->store (level, std::memory_order_relaxed);
    }
}

void AnalysisFeed::pushBlock (const juce::AudioBuffer<float>& buffer, int numSamples) noexcept
{
    const int n = std::min (buffer.getNumChannels(), maxChainChannels);
    const int capacity = monoScratch.getNumSamples();
    if (n <= 0 || numSamples <= 0 || capacity <= 0)
        return;

    numSamples = std::min (numSamples, buffer.getNumSamples());

    // A host block longer than announced is taken in scratch-sized pieces.
    for (int start = 0; start < numSamples; start += capacity)
    {
        const int length = std::min (capacity, numSamples - start);
        monoScratch.clear();
        auto* m = monoScratch.getWritePointer (0);
        for (int ch = 0; ch < n; ++ch)
            juce::FloatVectorOperations::add (m, buffer.getReadPointer (ch, start), length);
        if (n > 1)
            juce::FloatVectorOperations::multiply (m, 1.0f / (float) n, length);

        spectrum.push (m, length);
        waveform.push (m, length);
    }
}
