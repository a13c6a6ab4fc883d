#include "ShortTermLoudness.h"
#include "KWeighting.h"
#include "StereoBiquad.h"

#include <algorithm>
#include <cmath>

#include <juce_core/juce_core.h>

namespace
{
constexpr float silenceLufs = -200.0f;
} // namespace

void ShortTermLoudness::prepare (double sampleRate)
{
    StereoBiquad c;
    makeKWeightingShelf (c, sampleRate);
    shelf.b0 = FloatLanes{} + c.b0;
    shelf.b1 = FloatLanes{} + c.b1;
    shelf.b2 = FloatLanes{} + c.b2;
    shelf.a1 = FloatLanes{} + c.a1;
    shelf.a2 = FloatLanes{} + c.a2;
    makeKWeightingHighPass (c, sampleRate);
    jassert (juce::exactlyEqual (c.b0, 1.0f) && juce::exactlyEqual (c.b1, -2.0f) && juce::exactlyEqual (c.b2, 1.0f));
    highPass.a1 = FloatLanes{} + c.a1;
    highPass.a2 = FloatLanes{} + c.a2;
    blockLength = std::max (1, (int) std::lround (blockSeconds * sampleRate));
    reset();
}

void ShortTermLoudness::reset() noexcept
{
    shelf.x1 = shelf.x2 = shelf.y1 = shelf.y2 = FloatLanes{};
    highPass.x1 = highPass.d1 = highPass.y1 = highPass.y2 = FloatLanes{};
    blockSum = FloatLanes{};
    blockFill = 0;
    for (auto& sums : ring)
        sums = {};
    ringPosition = blocksFilled = 0;
    windowMeanSquare = latestMeanSquare = {};
}

bool ShortTermLoudness::process (const float* const* processed, const float* const* input, int numChannels,
                                 int numSamples) noexcept
{
    bool completed = false;
    for (int start = 0; start < numSamples;)
    {
        const int length = std::min (numSamples - start, blockLength - blockFill);
        if (numChannels >= 2)
            run<2> (processed, input, start, length);
        else
            run<1> (processed, input, start, length);
        start += length;
        blockFill += length;
        if (blockFill == blockLength)
        {
            completeBlock();
            completed = true;
        }
    }
    return completed;
}

// Lanes: processed left, processed right, input left, input right (a lane without a channel
// carries zeros).
template <int numChans>
void ShortTermLoudness::run (const float* const* processed, const float* const* input, int start,
                             int numSamples) noexcept
{
    auto s = shelf;
    auto h = highPass;
    FloatLanes sum = blockSum;
    const float* p0 = processed[0] + start;
    const float* p1 = processed[numChans - 1] + start;
    const float* i0 = input[0] + start;
    const float* i1 = input[numChans - 1] + start;
    for (int j = 0; j < numSamples; ++j)
    {
        const FloatLanes x{ p0[j], numChans == 2 ? p1[j] : 0.0f, i0[j], numChans == 2 ? i1[j] : 0.0f };
        const FloatLanes y = (s.b0 * x + s.b1 * s.x1 + s.b2 * s.x2 - s.a2 * s.y2) - s.a1 * s.y1;
        s.x2 = s.x1;
        s.x1 = x;
        s.y2 = s.y1;
        s.y1 = y;
        const FloatLanes d = y - h.x1;
        const FloatLanes z = ((d - h.d1) - h.a2 * h.y2) - h.a1 * h.y1;
        h.x1 = y;
        h.d1 = d;
        h.y2 = h.y1;
        h.y1 = z;
        sum += z * z;
    }
    shelf = s;
    highPass = h;
    blockSum = sum;
}

void ShortTermLoudness::completeBlock() noexcept
{
    ring[(size_t) ringPosition] = { blockSum[0] + blockSum[1], blockSum[2] + blockSum[3] };
    ringPosition = (ringPosition + 1) % blocksPerWindow;
    blocksFilled = std::min (blocksFilled + 1, blocksPerWindow);
    blockSum = FloatLanes{};
    blockFill = 0;

    // The window summed afresh from the ring: no running total to drift.
    const auto latest = ring[(size_t) ((ringPosition + blocksPerWindow - 1) % blocksPerWindow)];
    for (size_t signal = 0; signal < 2; ++signal)
    {
        float total = 0.0f;
        for (const auto& sums : ring)
            total += sums[signal];
        windowMeanSquare[signal] = total / ((float) blocksFilled * (float) blockLength);
        latestMeanSquare[signal] = latest[signal] / (float) blockLength;
    }
}

float ShortTermLoudness::toLufs (float meanSquare) noexcept
{
    return meanSquare > 0.0f ? -0.691f + 10.0f * std::log10 (meanSquare) : silenceLufs;
}

float ShortTermLoudness::getLoudness (int signal) const noexcept
{
    return toLufs (windowMeanSquare[(size_t) std::clamp (signal, 0, 1)]);
}

float ShortTermLoudness::getLatestBlockLoudness (int signal) const noexcept
{
    return toLufs (latestMeanSquare[(size_t) std::clamp (signal, 0, 1)]);
}

bool ShortTermLoudness::hasNonFiniteState() const noexcept
{
    const FloatLanes sum = shelf.y1 + shelf.y2 + highPass.y1 + highPass.y2 + blockSum;
    return ! std::isfinite (sum[0] + sum[1] + sum[2] + sum[3] + windowMeanSquare[0] + windowMeanSquare[1]);
}
