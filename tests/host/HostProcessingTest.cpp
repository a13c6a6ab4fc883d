// Processing through the VST3 interface at every sample rate and block size a host may use.
#include "HostTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace qrvhosttest;

namespace
{
constexpr double sampleRates[]{ 44100.0, 48000.0, 88200.0, 96000.0, 192000.0 };
constexpr int blockSizes[]{ 1, 32, 64, 512, 1024, 8192 };
constexpr double secondsPerCase = 0.1;

/** Processes `totalSamples` of the test signal in blocks of `blockSize` on an audio thread;
    returns the first problem found, or empty. */
std::string processSignal (juce::AudioProcessor& plugin, double rate, int blockSize, juce::int64 totalSamples,
                           float& peakOut)
{
    std::string problem;
    peakOut = 0.0f;
    runOnAudioThread (
        [&]
        {
            TestSignal signal (rate);
            juce::AudioBuffer<float> buffer (2, blockSize);
            juce::MidiBuffer midi;
            for (juce::int64 done = 0; done < totalSamples && problem.empty(); done += blockSize)
            {
                signal.fill (buffer, 0, blockSize);
                plugin.processBlock (buffer, midi);
                problem = findBadSample (buffer, blockSize);
                peakOut = std::max (peakOut, peak (buffer, blockSize));
            }
        });
    return problem;
}
} // namespace

TEST (HostProcessing, EveryRateAndBlockSizeGivesFiniteAudibleOutputAtEveryOversamplingChoice)
{
    auto plugin = loadPrepared (48000.0, 512);
    ASSERT_NE (plugin, nullptr);

    for (int os = 0; os < 4; ++os)
    {
        setChoice (*plugin, "oversampling", os, 4);
        for (double rate : sampleRates)
            for (int block : blockSizes)
            {
                reprepare (*plugin, rate, block);
                const auto total =
                    std::max<juce::int64> (2 * block, (juce::int64) (secondsPerCase * workScale() * rate));
                float peakOut = 0.0f;
                const auto problem = processSignal (*plugin, rate, block, total, peakOut);
                EXPECT_EQ (problem, "") << oversamplingNames[os] << ", " << rate << " Hz, block " << block;
                // The dry signal alone keeps the output well above this.
                EXPECT_GT (peakOut, 0.05f) << oversamplingNames[os] << ", " << rate << " Hz, block " << block;
                EXPECT_LT (peakOut, 8.0f) << oversamplingNames[os] << ", " << rate << " Hz, block " << block;
                // The choice is in effect: only "1X" runs without latency.
                EXPECT_EQ (plugin->getLatencySamples() == 0, os == 0)
                    << oversamplingNames[os] << ", " << rate << " Hz, block " << block;
            }
    }
}

TEST (HostProcessing, BlockSizeChangingEveryBlockGivesFiniteOutput)
{
    constexpr int maxBlock = 1024;
    auto plugin = loadPrepared (44100.0, maxBlock);
    ASSERT_NE (plugin, nullptr);

    for (int os = 0; os < 4; ++os)
    {
        setChoice (*plugin, "oversampling", os, 4);
        reprepare (*plugin, 44100.0, maxBlock);

        std::string problem;
        runOnAudioThread (
            [&]
            {
                juce::Random sizes (os + 3);
                TestSignal signal (44100.0);
                juce::AudioBuffer<float> buffer (2, maxBlock);
                juce::MidiBuffer midi;
                for (int block = 0, numBlocks = scaled (400, 60); block < numBlocks && problem.empty(); ++block)
                {
                    // Empty and one-sample blocks included: hosts send both.
                    const int n = block % 50 == 0 ? 0 : block % 50 == 1 ? 1 : sizes.nextInt (maxBlock + 1);
                    buffer.setSize (2, n, false, false, true);
                    signal.fill (buffer, 0, n);
                    plugin->processBlock (buffer, midi);
                    problem = findBadSample (buffer, n);
                    if (! problem.empty())
                        problem += " (block " + std::to_string (block) + " of " + std::to_string (n) + " samples)";
                }
            });
        EXPECT_EQ (problem, "") << oversamplingNames[os];
    }
}

// A block longer than the announced maximum is tested on the processor itself
// (tests/unit/OverlongBlockTest.cpp): through VST3, JUCE 8.0.6's client wrapper copies the host's
// input into a scratch buffer sized to the announced maximum before the plug-in sees the block,
// so such a host corrupts the wrapper's heap memory whatever the plug-in does.

// Silence in gives silence out at every oversampling choice and in every mode, and a signal's
// tail dies away once the input falls silent (no DC left behind, no ringing that stays).
TEST (HostProcessing, SilenceInGivesSilenceOutAtEveryOversamplingChoiceAndMode)
{
    constexpr double rate = 48000.0;
    constexpr int block = 512;

    const bool measureTail = workScale() >= 1.0;

    for (int os = 0; os < 4; ++os)
        for (int mode = 0; mode < 3; ++mode)
        {
            auto plugin = loadPrepared (rate, block);
            ASSERT_NE (plugin, nullptr);
            setChoice (*plugin, "oversampling", os, 4);
            setChoice (*plugin, "mode", mode, 3);
            setNormalised (*plugin, "drive", 1.0f);
            setNormalised (*plugin, "tone", 1.0f);
            setNormalised (*plugin, "presence", 1.0f);
            setNormalised (*plugin, "output", 1.0f);

            float silentPeak = -1.0f, tailPeak = -1.0f;
            std::string problem;
            runOnAudioThread (
                [&]
                {
                    juce::AudioBuffer<float> buffer (2, block);
                    juce::MidiBuffer midi;
                    TestSignal signal (rate);

                    // 0.5 s of silence from the start.
                    silentPeak = 0.0f;
                    for (int b = 0; b < 47; ++b)
                    {
                        buffer.clear();
                        plugin->processBlock (buffer, midi);
                        silentPeak = std::max (silentPeak, peak (buffer, block));
                    }
                    // 0.5 s of signal, then 2 s of silence; the last 0.1 s is measured. (The decay
                    // takes its time whatever the build; sanitizer builds skip it.)
                    if (! measureTail)
                        return;
                    for (int b = 0; b < 47; ++b)
                    {
                        signal.fill (buffer, 0, block);
                        plugin->processBlock (buffer, midi);
                    }
                    tailPeak = 0.0f;
                    for (int b = 0; b < 188; ++b)
                    {
                        buffer.clear();
                        plugin->processBlock (buffer, midi);
                        if (problem.empty())
                            problem = findBadSample (buffer, block);
                        if (b >= 178)
                            tailPeak = std::max (tailPeak, peak (buffer, block));
                    }
                });

            const auto where = std::string (oversamplingNames[os]) + ", mode " + std::to_string (mode);
            EXPECT_EQ (silentPeak, 0.0f) << where;
            if (measureTail)
                EXPECT_LT (tailPeak, 1e-5f) << where; // below -100 dBFS
            EXPECT_EQ (problem, "") << where;
        }
}
