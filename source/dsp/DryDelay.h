#pragma once

#include "ChannelLimit.h"

#include <array>
#include <vector>

#include <juce_dsp/juce_dsp.h>

/** A signal kept long enough to hand it out again delayed by up to a prepared maximum: the
    unprocessed input, delayed by the latency of the signal path, is what the plug-in plays while
    bypassed, so a bypassed track keeps the timing the host compensates for; a path's output,
    delayed further, brings the path to a fixed latency. Up to two channels; realtime-safe after
    prepare(). */
class DryDelay
{
public:
    void prepare (int maxDelaySamples, int maxBlockSize);
    void clear() noexcept;

    /** Appends a block of input (at most the prepared block size). */
    void push (const juce::dsp::AudioBlock<float>& block, int numChannels) noexcept;

    /** Writes the last `numSamples` samples pushed, delayed by `delaySamples` (at most the
        prepared maximum), into dest. */
    void read (juce::dsp::AudioBlock<float>& dest, int numChannels, int numSamples, int delaySamples) const noexcept;

    /** Where the samples `read` would copy lie in the ring: one run per channel, or two when they
        wrap round its end (the second starting at the ring's start), for reading in place. */
    struct Runs
    {
        std::array<const float*, maxChainChannels> first{}, second{};
        int firstLength = 0, secondLength = 0;
    };
    Runs runs (int numSamples, int delaySamples) const noexcept;

private:
    std::array<std::vector<float>, maxChainChannels> ring;
    int mask = 0;
    int writePosition = 0;
};
