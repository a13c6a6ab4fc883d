#include "WaveformHistory.h"

#include <algorithm>
#include <iterator>

void WaveformHistory::prepare (double sampleRate) noexcept
{
    samplesPerPoint = std::max (1, (int) (sampleRate * 4.0 / 600.0));
    std::fill (std::begin (minValues), std::end (minValues), 0.0f);
    std::fill (std::begin (maxValues), std::end (maxValues), 0.0f);
    writeIndex = 0;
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

        if (++sampleCounter >= samplesPerPoint)
        {
            // Extremes restart at 0, so every point's range includes 0.
            minValues[writeIndex] = runningMin;
            maxValues[writeIndex] = runningMax;
            writeIndex = (writeIndex + 1) % numPoints;
            runningMin = runningMax = 0.0f;
            sampleCounter = 0;
        }
    }
}
