#pragma once

#include <atomic>

#include <juce_dsp/juce_dsp.h>

/** Spectrum and harmonic analysis of the mono output. The audio thread fills a FIFO and
    hands full 2048-sample blocks over through one atomic flag; the message thread runs the
    FFT in update() and smooths the results for display. */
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

    /** Not concurrent with push or update. */
    void prepare (double newSampleRate) noexcept;

    /** Audio thread: appends samples; never waits. */
    void push (const float* samples, int numSamples) noexcept;

    /** Message thread: analyses a ready block (if any) and advances the display smoothing. */
    void update() noexcept;

    bool isBlockReady() const noexcept { return fftBlockReady.load (std::memory_order_acquire); }
    double getSampleRate() const noexcept { return sampleRate; }
    float getSmoothing() const noexcept { return smoothing; }

    float results[numResults]{};
    float smoothedResults[numResults]{};
    float bands[numBands]{};
    float smoothedBands[numBands]{};

private:
    void analyse() noexcept;

    juce::dsp::FFT fft{ fftOrder };
    juce::dsp::WindowingFunction<float> window{ (size_t) fftSize, juce::dsp::WindowingFunction<float>::hann, true };
    float fifo[fftSize]{};
    float fftData[2 * fftSize]{};
    int fifoIndex = 0;
    std::atomic<bool> fftBlockReady{ false };
    double sampleRate = 44100.0;
    float smoothing = 0.3f;
};
