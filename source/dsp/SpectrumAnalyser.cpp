/*
 * Analyses the mono output's spectrum across two threads. push() on the audio thread collects
 * fftSize samples and, while fftBlockReady is clear, copies them into fftData with the rate and
 * generation they were taken at, then sets the flag. update() on the message thread clears the
 * display when prepare() has raised generation, analyses a waiting block only if it belongs to the
 * current generation, clears the flag and smooths results and bands. analyse() windows and
 * transforms the block, finds the fundamental and harmonics 2 to 5, and reduces the spectrum to
 * 128 normalized log-spaced bands.
 */
#include "SpectrumAnalyser.h"

#include <algorithm>
#include <iterator>
#include <cmath>

SpectrumAnalyser::SpectrumAnalyser() = default;

void SpectrumAnalyser::prepare (double newSampleRate) noexcept
{
    // preparedRate and preparedGeneration are read only by push, which never runs concurrently
    // with prepare; the atomics are for update.
    preparedRate = newSampleRate;
    fifoIndex = 0;
    std::fill (std::begin (fifo), std::end (fifo), 0.0f);
    sampleRate.store (newSampleRate);
    // About 0.34 per 33 ms display tick.
    smoothing.store (1.0f - std::exp (-0.41666669f));
    // The display is cleared by the message thread, on its next update.
    preparedGeneration = generation.load (std::memory_order_relaxed) + 1;
    generation.store (preparedGeneration, std::memory_order_release);
}

void SpectrumAnalyser::push (const float* samples, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        fifo[fifoIndex++] = samples[i];
        if (fifoIndex == fftSize)
        {
            // A full block that arrives while the previous one is still unanalysed is dropped.
            if (! fftBlockReady.load (std::memory_order_acquire))
            {
                std::copy (std::begin (fifo), std::end (fifo), fftData);
                // The frequency-only transform works in place over 2·fftSize floats, so the upper
                // half is zeroed.
                std::fill (fftData + fftSize, fftData + 2 * fftSize, 0.0f);
                // The tag lets update drop a block taken before a later prepare().
                blockGeneration = preparedGeneration;
                blockRate = preparedRate;
                // The release store publishes fftData, blockGeneration and blockRate to update's
                // acquire load of the flag.
                fftBlockReady.store (true, std::memory_order_release);
            }
            // The FIFO restarts whether or not the block was handed over; blocks do not overlap.
            fifoIndex = 0;
        }
    }
}

void SpectrumAnalyser::update() noexcept
{
    const int current = generation.load (std::memory_order_acquire);
    if (current != shownGeneration)
    {
        shownGeneration = current;
        std::fill (std::begin (results), std::end (results), 0.0f);
        std::fill (std::begin (smoothedResults), std::end (smoothedResults), 0.0f);
        std::fill (std::begin (bands), std::end (bands), 0.0f);
        std::fill (std::begin (smoothedBands), std::end (smoothedBands), 0.0f);
    }

    if (fftBlockReady.load (std::memory_order_acquire))
    {
        if (blockGeneration == current)
            analyse();
        // A stale block is not analysed, but the flag is still cleared so push can hand over the
        // next one.
        fftBlockReady.store (false, std::memory_order_release);
    }

    const float k = smoothing.load (std::memory_order_relaxed);
    // The frequency jumps straight to the latest value; every other result moves by k of the
    // remaining gap each call.
    smoothedResults[fundamentalHz] = results[fundamentalHz];
    for (int r = 0; r < numResults; ++r)
        if (r != fundamentalHz)
            smoothedResults[r] += (results[r] - smoothedResults[r]) * k;

    // Bands rise fast and fall slowly.
    for (int i = 0; i < numBands; ++i)
    {
        // Rising bands close 0.6 of the gap per call, falling ones only k.
        const float rate = bands[i] > smoothedBands[i] ? 0.6f : k;
        smoothedBands[i] += (bands[i] - smoothedBands[i]) * rate;
    }
}

void SpectrumAnalyser::analyse() noexcept
{
    window.multiplyWithWindowingTable (fftData, (size_t) fftSize);
    fft.performFrequencyOnlyForwardTransform (fftData, false);

    constexpr int lastBin = fftSize / 2 - 1; // 1023
    const double rate = blockRate;
    const double binWidth = rate / fftSize;
    // At 48 kHz binWidth is 23.4375 Hz, so lo = round(1.28) = 1 and hi = round(42.67) = 43.
    const int lo = std::max (1, (int) std::lround (30.0 / binWidth));
    const int hi = std::min (lastBin, (int) std::lround (1000.0 / binWidth));

    // Fundamental: the strongest bin between about 30 Hz and 1 kHz (lowest bin wins a tie).
    float peak = 0.0f;
    int bin = lo;
    for (int k = lo; k <= hi; ++k)
    {
        if (fftData[k] > peak)
        {
            peak = fftData[k];
            bin = k;
        }
    }
    // The floor keeps the later divisions by peak finite on silence.
    peak = std::max (peak, 1e-6f);

    float harmonicLevels[4]{};
    for (int h = 2; h <= 5; ++h)
    {
        // Each harmonic takes the strongest of bins centre - 1 to centre + 1; a centre at or above
        // fftSize / 2 leaves its level at 0.
        const int centre = h * bin;
        float level = 0.0f;
        if (centre < fftSize / 2)
            for (int k = std::max (1, centre - 1); k <= std::min (lastBin, centre + 1); ++k)
                level = std::max (level, fftData[k]);
        harmonicLevels[h - 2] = level;
    }

    // For example, bin 10 at 48 kHz gives 234.375 Hz.
    results[fundamentalHz] = (float) (bin * binWidth);

    const float x = peak / (float) fftSize;
    const float fundamentalDb = x > 0.0f ? std::max (20.0f * std::log10 (x), -100.0f) : -100.0f;
    // Maps -80 dB to 0 and 0 dB to 1.
    results[fundamentalLevel] = std::clamp ((fundamentalDb + 80.0f) / 80.0f, 0.0f, 1.0f);

    for (int h = 0; h < 4; ++h)
        results[harmonic2 + h] = std::clamp (harmonicLevels[h] / peak, 0.0f, 1.0f);

    const float s = harmonicLevels[1] * harmonicLevels[1] + harmonicLevels[0] * harmonicLevels[0]
                    + harmonicLevels[2] * harmonicLevels[2] + harmonicLevels[3] * harmonicLevels[3];
    // Harmonic share of total amplitude: 0 for a pure fundamental, towards 1 when harmonics
    // dominate; 1e-12 guards the division.
    results[harmonicContent] = std::clamp (std::sqrt (s / (peak * peak + s + 1e-12f)), 0.0f, 1.0f);

    // 128 logarithmic bands from 20 Hz to min(Nyquist, 20 kHz).
    const double logLow = std::log (20.0);
    const double logHigh = std::log (std::min (rate * 0.5, 20000.0));
    for (int i = 0; i < numBands; ++i)
    {
        // Band edges are geometric, so every band spans the same frequency ratio.
        const double fLow = std::exp (logLow + ((double) i / numBands) * (logHigh - logLow));
        const double fHigh = std::exp (logLow + ((double) (i + 1) / numBands) * (logHigh - logLow));
        const int first = std::clamp ((int) std::floor (fLow / binWidth), 1, lastBin);
        // last is never below first, so each band reads at least one bin; narrow low bands can
        // share bins.
        const int last = std::min (std::max ((int) std::ceil (fHigh / binWidth), first), lastBin);

        float v = 0.0f;
        for (int k = first; k <= last; ++k)
            v = std::max (v, fftData[k]);
        // 1024 is fftSize / 2.
        v *= 1.0f / 1024.0f;

        const float db = v > 0.0f ? std::max (20.0f * std::log10 (v), -120.0f) : -120.0f;
        // Maps -120 dB to 0 and 0 dB to 1.
        bands[i] = std::clamp ((db + 120.0f) / 120.0f, 0.0f, 1.0f);
    }
}
