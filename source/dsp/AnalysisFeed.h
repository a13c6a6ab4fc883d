#pragma once

#include "SpectrumAnalyser.h"
#include "WaveformHistory.h"

#include <atomic>

#include <juce_audio_basics/juce_audio_basics.h>

/** Bridge from the audio thread to the editor: block peak levels, the spectrum FIFO and the
    waveform history. The audio side never waits and never allocates after prepare(). */
class AnalysisFeed
{
public:
    AnalysisFeed() = default;

    /** Not concurrent with processing. */
    void prepare (double sampleRate, int maxBlockSize);

    /** Audio thread: stores the block's peak magnitude per channel (channel 0 twice for mono). */
    void measureLevels (const juce::AudioBuffer<float>& buffer, bool isInput) noexcept;

    /** Audio thread: feeds the mono mix ((L + R) / 2, or the single channel) to the analysers. */
    void pushBlock (const juce::AudioBuffer<float>& buffer, int numSamples) noexcept;

    SpectrumAnalyser spectrum;
    WaveformHistory waveform;
    juce::AudioBuffer<float> monoScratch;

    std::atomic<float> outputLevelLeft{ 0.0f }, outputLevelRight{ 0.0f };
    std::atomic<float> inputLevelLeft{ 0.0f }, inputLevelRight{ 0.0f };
};
