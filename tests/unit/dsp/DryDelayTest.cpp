// The bypass delay line: what it reads back is the input shifted by exactly the delay asked for,
// across block boundaries, around its ring, and when the delay changes between blocks.
#include "dsp/DryDelay.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
constexpr int maxDelay = 300, maxBlock = 64;
constexpr float untouched = -1.0f; // in the output before a read

/** Sample n of channel ch: distinct, exactly representable, never zero. */
float inputSample (int ch, int n) { return (float) (n + 1) + (ch == 0 ? 0.0f : 0.5f); }

/** What a delay of d gives at sample n: the input d samples earlier, silence before the start. */
float delayedSample (int ch, int n, int d) { return n - d >= 0 ? inputSample (ch, n - d) : 0.0f; }

/** Pushes one block of the input (samples start .. start + length) and reads it back delayed,
    into an output filled with `untouched`. */
juce::AudioBuffer<float> pushAndRead (DryDelay& delay, int start, int length, int delaySamples, int channels = 2)
{
    juce::AudioBuffer<float> in (2, length), out (2, length);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < length; ++i)
            in.setSample (ch, i, inputSample (ch, start + i));
    for (int ch = 0; ch < 2; ++ch)
        juce::FloatVectorOperations::fill (out.getWritePointer (ch), untouched, length);
    juce::dsp::AudioBlock<float> inBlock (in), outBlock (out);
    delay.push (inBlock, channels);
    delay.read (outBlock, channels, length, delaySamples);
    return out;
}

/** Pushes samples n .. n + length of both channels and checks that the read-back is the input
    delayed by d. */
testing::AssertionResult readsDelayed (DryDelay& delay, int n, int length, int d)
{
    const auto out = pushAndRead (delay, n, length, d);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < length; ++i)
            if (! juce::exactlyEqual (out.getSample (ch, i), delayedSample (ch, n + i, d)))
                return testing::AssertionFailure()
                       << "delay " << d << ", channel " << ch << ", sample " << n + i << ": " << out.getSample (ch, i)
                       << " instead of " << delayedSample (ch, n + i, d);
    return testing::AssertionSuccess();
}
} // namespace

TEST (DryDelay, ReadsTheInputShiftedByExactlyTheDelay)
{
    // Block lengths that do not divide the ring (512 here), so reads and writes wrap anywhere.
    const std::vector<int> blockLengths{ 64, 1, 17, 63, 33, 64, 5 };
    for (const int d : { 0, 1, 63, 64, 65, 299, maxDelay })
    {
        DryDelay delay;
        delay.prepare (maxDelay, maxBlock);
        int n = 0;
        for (int block = 0; n < 5000; ++block)
        {
            const int length = blockLengths[(size_t) block % blockLengths.size()];
            ASSERT_TRUE (readsDelayed (delay, n, length, d));
            n += length;
        }
    }
}

// Reading in place (what compare's meter does) finds the same samples as a copying read, in one
// run or in two when they wrap round the ring's end.
TEST (DryDelay, RunsInPlaceHoldWhatAReadCopies)
{
    const std::vector<int> blockLengths{ 64, 1, 17, 63, 33, 64, 5 };
    for (const int d : { 0, 61, maxDelay })
    {
        DryDelay delay;
        delay.prepare (maxDelay, maxBlock);
        int n = 0, wrapped = 0;
        for (int block = 0; n < 3000; ++block)
        {
            const int length = blockLengths[(size_t) block % blockLengths.size()];
            const auto copied = pushAndRead (delay, n, length, d);
            const auto runs = delay.runs (length, d);
            ASSERT_EQ (runs.firstLength + runs.secondLength, length);
            wrapped += runs.secondLength > 0 ? 1 : 0;
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < length; ++i)
                {
                    const float inPlace = i < runs.firstLength ? runs.first[(size_t) ch][i]
                                                               : runs.second[(size_t) ch][i - runs.firstLength];
                    ASSERT_TRUE (juce::exactlyEqual (inPlace, copied.getSample (ch, i)))
                        << "delay " << d << ", channel " << ch << ", sample " << n + i;
                }
            n += length;
        }
        EXPECT_GT (wrapped, 0) << "delay " << d << ": no block wrapped round the ring";
    }
}

TEST (DryDelay, AChangedDelayReadsTheOlderInputAtOnce)
{
    // The ring keeps the past, so a new delay takes effect at the next read, with no gap and no
    // repeated samples beyond what the shift itself implies.
    DryDelay delay;
    delay.prepare (maxDelay, maxBlock);
    const int delays[] = { 10, 10, 250, 250, 0, 0, 1, maxDelay, 7 };
    int n = 0;
    for (int round = 0; round < 40; ++round)
    {
        const int d = delays[(size_t) round % std::size (delays)];
        const int length = round % 3 == 0 ? maxBlock : 29;
        ASSERT_TRUE (readsDelayed (delay, n, length, d));
        n += length;
    }
}

TEST (DryDelay, ClearForgetsThePastAndOneChannelLeavesTheOtherAlone)
{
    DryDelay delay;
    delay.prepare (maxDelay, maxBlock);
    for (int n = 0; n < 1000; n += maxBlock)
        (void) pushAndRead (delay, n, maxBlock, 0);

    delay.clear();
    // After clear() the input starts again from nothing: sample numbers count from the clear.
    const auto out = pushAndRead (delay, 0, maxBlock, 40, 1);
    for (int i = 0; i < maxBlock; ++i)
    {
        ASSERT_EQ (out.getSample (0, i), delayedSample (0, i, 40)) << "sample " << i;
        ASSERT_EQ (out.getSample (1, i), untouched) << "the unread channel, sample " << i;
    }
}
