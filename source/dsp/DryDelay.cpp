/*
 * Keeps the latest samples of up to two channels in power-of-two rings that share one write
 * position; push() appends a block, and read() copies it, or runs() points at it, shifted back by
 * a delay, splitting at the ring's end.
 */
#include "DryDelay.h"

#include <algorithm>

void DryDelay::prepare (int maxDelaySamples, int maxBlockSize)
{
    // Room for the longest delay plus a full block; e.g. delay 100 and block 512 give 613, rounded
    // up to 1024, so mask is 1023.
    const int size = juce::nextPowerOfTwo (std::max (0, maxDelaySamples) + std::max (1, maxBlockSize) + 1);
    for (auto& channel : ring)
        channel.assign ((size_t) size, 0.0f);
    mask = size - 1;
    writePosition = 0;
}

void DryDelay::clear() noexcept
{
    for (auto& channel : ring)
        std::fill (channel.begin(), channel.end(), 0.0f);
    writePosition = 0;
}

void DryDelay::push (const juce::dsp::AudioBlock<float>& block, int numChannels) noexcept
{
    const int numSamples = (int) block.getNumSamples();
    const int n = std::min ({ numChannels, (int) block.getNumChannels(), (int) ring.size() });
    const int first = std::min (numSamples, mask + 1 - writePosition); // before the wrap
    for (int ch = 0; ch < n; ++ch)
    {
        const float* in = block.getChannelPointer ((size_t) ch);
        float* out = ring[(size_t) ch].data();
        std::copy (in, in + first, out + writePosition);
        // What lies past the ring's end continues at index 0; this copy is empty when nothing
        // wraps.
        std::copy (in + first, in + numSamples, out);
    }
    writePosition = (writePosition + numSamples) & mask;
}

void DryDelay::read (juce::dsp::AudioBlock<float>& dest, int numChannels, int numSamples,
                     int delaySamples) const noexcept
{
    const int n = std::min ({ numChannels, (int) dest.getNumChannels(), (int) ring.size() });
    // Masking also wraps a negative start: write position 10, 64 samples and no delay with mask
    // 1023 give 970, so 54 samples come before the wrap and 10 after.
    const int start = (writePosition - numSamples - delaySamples) & mask;
    const int first = std::min (numSamples, mask + 1 - start); // before the wrap
    for (int ch = 0; ch < n; ++ch)
    {
        const float* in = ring[(size_t) ch].data();
        float* out = dest.getChannelPointer ((size_t) ch);
        std::copy (in + start, in + start + first, out);
        std::copy (in, in + (numSamples - first), out + first);
    }
}

DryDelay::Runs DryDelay::runs (int numSamples, int delaySamples) const noexcept
{
    Runs r;
    const int start = (writePosition - numSamples - delaySamples) & mask;
    r.firstLength = std::min (numSamples, mask + 1 - start);
    r.secondLength = numSamples - r.firstLength;
    // Pointers are filled for every ring channel, whatever number of channels the caller
    // processes.
    for (size_t ch = 0; ch < ring.size(); ++ch)
    {
        r.first[ch] = ring[ch].data() + start;
        r.second[ch] = ring[ch].data();
    }
    return r;
}
