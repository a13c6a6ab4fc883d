#pragma once

/** Min/max history of the mono output, 600 points over about four seconds.
    Written by the audio thread, read by the waveform display without a lock
    (a reader may see one point being replaced, which only affects one frame). */
struct WaveformHistory
{
    static constexpr int numPoints = 600;

    // Shared with the display: written and read through std::atomic_ref with relaxed order.
    alignas (4) float minValues[numPoints]{};
    alignas (4) float maxValues[numPoints]{};
    alignas (4) int writeIndex = 0; // slot of the next finished point; the oldest point lives here
    int samplesPerPoint = 256;
    float runningMin = 0.0f;
    float runningMax = 0.0f;
    int sampleCounter = 0;

    void prepare (double sampleRate) noexcept;
    void push (const float* samples, int numSamples) noexcept;
};
