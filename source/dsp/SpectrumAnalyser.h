#pragma once

#include <atomic>

#include <juce_dsp/juce_dsp.h>

/** Spectrum and harmonic analysis of the mono output. The audio thread fills a FIFO and
    hands full 2048-sample blocks over through one atomic flag; the message thread runs the
    FFT in update() and smooths the results for display.

    The display values (results, bands and their smoothed forms) belong to the message thread:
    prepare(), which a host may call on any thread while the editor's timer runs update(), only
    asks for them to be cleared, and update() clears them. A block handed over before a prepare()
    is dropped, not analysed at the new rate. */
class SpectrumAnalyser
{
public:
    static constexpr int fftOrder = 11;
    static constexpr int fftSize = 1 << fftOrder;
    static constexpr int numBands = 128;

    /** Indices into results / smoothedResults. */
    enum ResultIndex
    {
        fundamentalLevel = 0,
        harmonic2,
        harmonic3,
        harmonic4,
        harmonic5,
        harmonicContent,
        fundamentalHz,
        numResults
    };

    SpectrumAnalyser();

    /** Not concurrent with push; may run while update() does. */
    void prepare (double newSampleRate) noexcept;

    /** Audio thread: appends samples; never waits. */
    void push (const float* samples, int numSamples) noexcept;

    /** Message thread: analyses a ready block (if any) and advances the display smoothing. */
    void update() noexcept;

    bool isBlockReady() const noexcept { return fftBlockReady.load (std::memory_order_acquire); }
    double getSampleRate() const noexcept { return sampleRate.load(); }
    float getSmoothing() const noexcept { return smoothing.load(); }

    float results[numResults]{};
    float smoothedResults[numResults]{};
    float bands[numBands]{};
    float smoothedBands[numBands]{};

private:
    void analyse() noexcept;

    juce::dsp::FFT fft{ fftOrder };
    juce::dsp::WindowingFunction<float> window{ (size_t) fftSize, juce::dsp::WindowingFunction<float>::hann, true };
    // Audio side (push and prepare).
    float fifo[fftSize]{};
    int fifoIndex = 0;
    int preparedGeneration = 0;
    double preparedRate = 44100.0;

    // The handed-over block: written by push while fftBlockReady is false, read by update while
    // it is true. It carries the rate and the preparation it was taken at.
    float fftData[2 * fftSize]{};
    int blockGeneration = 0;
    double blockRate = 44100.0;
    std::atomic<bool> fftBlockReady{ false };

    // From prepare to update: each prepare counts one up; update clears the display on a new count.
    std::atomic<int> generation{ 0 };
    int shownGeneration = 0; // message thread

    std::atomic<double> sampleRate{ 44100.0 };
    std::atomic<float> smoothing{ 0.3f };
};
