/*
 * Reduces the audio thread's samples to a ring of min/max points. push keeps running extremes, and
 * after every samplesPerPoint samples it stores them in the slot at writeIndex and advances that
 * index, wrapping after numPoints. prepare must run before push, to set the point length and
 * flatten the ring.
 */
#include "WaveformHistory.h"

#include <algorithm>
#include <atomic>
#include <iterator>

void WaveformHistory::prepare (double sampleRate) noexcept
{
    // One point spans four seconds over 600 points: at 48 kHz that is 48000 * 4 / 600 = 320
    // samples. Rates below 150 Hz would give 0, hence the floor of 1.
    samplesPerPoint = std::max (1, (int) (sampleRate * 4.0 / 600.0));
    for (int i = 0; i < numPoints; ++i)
    {
        std::atomic_ref<float> (minValues[i]).store (0.0f, std::memory_order_relaxed);
        std::atomic_ref<float> (maxValues[i]).store (0.0f, std::memory_order_relaxed);
    }
    // The ring restarts at slot 0 with every point flat at zero.
    std::atomic_ref<int> (writeIndex).store (0, std::memory_order_relaxed);
    runningMin = runningMax = 0.0f;
    sampleCounter = 0;
}

void WaveformHistory::push (const float* samples, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        const float v = samples[i];
        if (v < runningMin)
            runningMin = v;
        if (v > runningMax)
            runningMax = v;

        // The counter starts at 0 and is pre-incremented, so a point is finished on exactly its
        // samplesPerPoint-th sample.
        if (++sampleCounter >= samplesPerPoint)
        {
            // Extremes restart at 0, so every point's range includes 0. The display reads the
            // points while they are written, hence the relaxed atomic stores.
            std::atomic_ref<float> (minValues[writeIndex]).store (runningMin, std::memory_order_relaxed);
            std::atomic_ref<float> (maxValues[writeIndex]).store (runningMax, std::memory_order_relaxed);
            std::atomic_ref<int> (writeIndex).store ((writeIndex + 1) % numPoints, std::memory_order_relaxed);
            runningMin = runningMax = 0.0f;
            sampleCounter = 0;
        }
    }
}
