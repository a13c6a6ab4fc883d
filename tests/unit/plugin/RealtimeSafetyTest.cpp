/*
 * Checks that the processor's processBlock makes no heap allocation and takes no lock, using a
 * scope from the test support that counts violations while it is alive. The first test sweeps
 * three sample rates and three maximum block sizes, and randomises the parameters and the audio
 * before every block. The second test confirms that the scope notices a plain malloc, so a scope
 * that counted nothing could not let the first test pass.
 */
#include "plugin/PluginProcessor.h"
#include "support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <cstdlib>

// processBlock must neither allocate nor lock, also while parameters move, the oversampling choice
// changes (no host listening here) and blocks vary in size.
TEST (RealtimeSafety, ProcessBlockNeitherAllocatesNorLocks)
{
    if (! qrvtest::realtimeChecksAvailable())
        GTEST_SKIP() << "allocation interception is unavailable in sanitizer builds";

    juce::ScopedJuceInitialiser_GUI juceInit;
    QRVHmx07AudioProcessor processor;
    juce::Random rng (11);
    juce::MidiBuffer midi;

    for (double rate : { 44100.0, 48000.0, 96000.0 })
        for (int maxBlock : { 64, 256, 1024 })
        {
            processor.prepareToPlay (rate, maxBlock);
            juce::AudioBuffer<float> buffer (2, maxBlock);

            for (int block = 0; block < 60; ++block)
            {
                // Bypass is randomised only on blocks 0, 7, 14 and so on, while every other
                // parameter moves before each block.
                for (auto* p : processor.getParameters())
                    if (p != processor.getBypassParameter() || block % 7 == 0)
                        p->setValueNotifyingHost (rng.nextFloat());

                // Every third block uses the full maxBlock; the others take a random size in
                // 1..maxBlock. For example, with maxBlock 256, 1 + nextInt (256) gives 1 to 256.
                const int n = block % 3 == 0 ? maxBlock : 1 + rng.nextInt (maxBlock);
                // The last argument asks the buffer to keep its storage, which was sized for
                // maxBlock, instead of reallocating when it shrinks.
                buffer.setSize (2, n, false, false, true);
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < n; ++i)
                        buffer.setSample (ch, i, rng.nextFloat() * 2.0f - 1.0f);

                // The scope opens only around processBlock, so the parameter notifications and the
                // buffer filling above are not counted.
                qrvtest::RealtimeScope scope (true);
                processor.processBlock (buffer, midi);
                const auto v = scope.violations();
                ASSERT_EQ (v.allocations, 0) << rate << " Hz, block " << n;
                ASSERT_EQ (v.locks, 0) << rate << " Hz, block " << n;
            }
        }
}

TEST (RealtimeSafety, TheGuardItselfNoticesAllocation)
{
    if (! qrvtest::realtimeChecksAvailable())
        GTEST_SKIP() << "allocation interception is unavailable in sanitizer builds";

    void* (*volatile allocate) (size_t) = std::malloc; // not optimised away
    qrvtest::RealtimeScope scope;
    void* p = allocate (100);
    std::free (p);
    EXPECT_GE (scope.violations().allocations, 1);
}
