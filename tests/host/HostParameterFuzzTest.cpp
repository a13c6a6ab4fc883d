// Random automation of every parameter, between blocks and inside them (32-sample sub-blocks,
// as hosts split a block at automation points), at each oversampling choice.
#include "HostTestSupport.h"

#include <gtest/gtest.h>

using namespace qrvhosttest;

namespace
{
// Bypass must stay last: randomise recognises it as params.back(), which still holds when
// oversampling is left out.
const char* const parameterIds[]{ "drive", "mix",      "low_freq",     "high_freq", "mode",  "output",
                                  "tone",  "presence", "oversampling", "auto_gain", "bypass" };

// An empty problem means every checked block passed. The block count falls short of the requested
// count when a block fails, because the run stops there.
struct FuzzResult
{
    std::string problem;
    float largestPeak = 0.0f;
    int blocks = 0;
    int changes = 0;
};

/** `fixedOversampling` < 0: oversampling is fuzzed like every other parameter. */
FuzzResult fuzzParameters (int fixedOversampling, int seed, int numBlocks)
{
    constexpr double rate = 48000.0;
    constexpr int block = 256;
    constexpr int subBlock = 32;

    FuzzResult result;
    auto plugin = loadPrepared (rate, block);
    if (plugin == nullptr)
    {
        result.problem = "not loaded";
        return result;
    }

    // With a fixed choice, oversampling is not added to params, so random changes never reach it.
    // It is set once, before audio starts.
    std::vector<juce::AudioProcessorParameter*> params;
    for (auto* id : parameterIds)
        if (fixedOversampling < 0 || juce::String (id) != "oversampling")
            params.push_back (&parameter (*plugin, id));
    if (fixedOversampling >= 0)
        setChoice (*plugin, "oversampling", fixedOversampling, 4);

    runOnAudioThread (
        [&]
        {
            juce::Random rng (seed);
            TestSignal signal (rate, seed);
            juce::AudioBuffer<float> buffer (2, block);
            juce::MidiBuffer midi;

            // setValue takes normalised values, so nextFloat covers each parameter's whole range.
            // Bypass goes on only when nextInt(10) is 0, about one change in ten.
            auto randomise = [&] (juce::AudioProcessorParameter& p)
            {
                // Bypass mostly off, so that most blocks exercise the engine.
                const bool isBypass = &p == params.back();
                p.setValue (isBypass ? (rng.nextInt (10) == 0 ? 1.0f : 0.0f) : rng.nextFloat());
                ++result.changes;
            };

            // The loop stops at the first block with a problem, so result.blocks then counts the
            // failing block but none after it.
            for (int b = 0; b < numBlocks && result.problem.empty(); ++b)
            {
                for (auto* p : params) // between blocks
                    if (rng.nextInt (3) == 0)
                        randomise (*p);

                signal.fill (buffer, 0, block);
                // A 256-sample block gives 8 sub-blocks of 32. Before each, with probability one
                // half, k starts at 0, 1 or 2 and the loop runs k+1 times, so 1 to 3 random
                // parameters change.
                for (int start = 0; start < block; start += subBlock)
                {
                    if (rng.nextBool()) // inside the block
                        for (int k = rng.nextInt (3); k >= 0; --k)
                            randomise (*params[(size_t) rng.nextInt ((int) params.size())]);

                    // The view points into buffer at offset start, so processing writes into
                    // buffer in place and the whole block can be checked afterwards.
                    juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), 2, start, subBlock);
                    plugin->processBlock (view, midi);
                }

                result.problem = findBadSample (buffer, block);
                if (! result.problem.empty())
                    result.problem += " in block " + std::to_string (b);
                result.largestPeak = std::max (result.largestPeak, peak (buffer, block));
                ++result.blocks;
            }
        });
    return result;
}
} // namespace

TEST (HostParameterFuzz, RandomAutomationKeepsTheOutputFiniteAtEveryOversamplingChoice)
{
    for (int os = 0; os < 4; ++os)
    {
        const int numBlocks = scaled (600, 60);
        // Each choice gets its own fixed seed (100 to 103), so a failure repeats with the same
        // automation and signal.
        const auto r = fuzzParameters (os, 100 + os, numBlocks);
        EXPECT_EQ (r.problem, "") << oversamplingNames[os];
        EXPECT_EQ (r.blocks, numBlocks) << oversamplingNames[os];
        // Worst case of the gain stages: +12 dB presence, +6 dB tilt, +6 dB output, auto gain x4.
        EXPECT_LT (r.largestPeak, 100.0f) << oversamplingNames[os];
        std::printf ("[fuzz] %s: %d blocks, %d parameter changes, largest peak %.2f\n", oversamplingNames[os], r.blocks,
                     r.changes, (double) r.largestPeak);
    }
}

TEST (HostParameterFuzz, RandomAutomationOfOversamplingToo)
{
    const int numBlocks = scaled (1000, 100);
    const auto r = fuzzParameters (-1, 7, numBlocks);
    EXPECT_EQ (r.problem, "");
    EXPECT_EQ (r.blocks, numBlocks);
    EXPECT_LT (r.largestPeak, 100.0f);
    std::printf ("[fuzz] all parameters: %d blocks, %d parameter changes, largest peak %.2f\n", r.blocks, r.changes,
                 (double) r.largestPeak);
}
