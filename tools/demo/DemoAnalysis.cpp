/*
 * Measures rendered demo audio: level figures over the whole file, and the harmonic content of
 * each note of the score. measureFile takes the peak and RMS over every channel, folds the
 * channels into a mid signal, and fits each note's harmonic series by least squares. measureNote
 * builds the normal equations and solve works them out; measureFile then sums the harmonic
 * energies over all notes before forming ratios. noteSpectrum gives a windowed FFT magnitude of
 * one note's steady part. Both per-note measurements skip settleSeconds after the note starts and
 * releaseSeconds before it ends.
 */
#include "DemoAnalysis.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>

namespace qrvdemo
{
namespace
{
// The most harmonics fitted; measureNote also keeps every fitted harmonic below 0.45 of the sample
// rate.
constexpr int maxHarmonic = 10;
constexpr double settleSeconds = 0.1; // skip the pluck and the plug-in's envelopes
// Trimmed from the end of each note before measuring.
constexpr double releaseSeconds = 0.03;

/** Solves A x = b (A is n x n, row-major) by Gaussian elimination with partial pivoting. */
bool solve (std::vector<double>& a, std::vector<double>& b, int n)
{
    // Overwrites both inputs: `a` becomes upper triangular and `b` ends up holding the solution x.
    for (int col = 0; col < n; ++col)
    {
        // Partial pivoting: within this column, takes the row with the largest magnitude at or
        // below the diagonal.
        int pivot = col;
        for (int r = col + 1; r < n; ++r)
            if (std::abs (a[(size_t) (r * n + col)]) > std::abs (a[(size_t) (pivot * n + col)]))
                pivot = r;
        // A pivot below 1e-12 is treated as singular; the function returns false, leaving `a` and
        // `b` partly eliminated.
        if (std::abs (a[(size_t) (pivot * n + col)]) < 1e-12)
            return false;
        if (pivot != col)
        {
            for (int c = 0; c < n; ++c)
                std::swap (a[(size_t) (col * n + c)], a[(size_t) (pivot * n + c)]);
            std::swap (b[(size_t) col], b[(size_t) pivot]);
        }
        for (int r = col + 1; r < n; ++r)
        {
            const double f = a[(size_t) (r * n + col)] / a[(size_t) (col * n + col)];
            for (int c = col; c < n; ++c)
                a[(size_t) (r * n + c)] -= f * a[(size_t) (col * n + c)];
            b[(size_t) r] -= f * b[(size_t) col];
        }
    }
    // Back-substitution upwards; the entries of `b` below row r already hold the solution.
    for (int r = n - 1; r >= 0; --r)
    {
        double s = b[(size_t) r];
        for (int c = r + 1; c < n; ++c)
            s -= a[(size_t) (r * n + c)] * b[(size_t) c];
        b[(size_t) r] = s / a[(size_t) (r * n + r)];
    }
    return true;
}

// Zero or tiny gains give -240 dB, which DemoMain's dbCell prints as "-inf".
double toDb (double gain) { return gain > 1e-12 ? 20.0 * std::log10 (gain) : -240.0; }
} // namespace

std::vector<float> midSignal (const juce::AudioBuffer<float>& audio)
{
    // Each sample is divided by the channel count, so two identical channels give back the same
    // signal. With no channels the result stays all zeros.
    std::vector<float> mid ((size_t) audio.getNumSamples(), 0.0f);
    const int channels = audio.getNumChannels();
    for (int ch = 0; ch < channels; ++ch)
    {
        const float* data = audio.getReadPointer (ch);
        for (size_t i = 0; i < mid.size(); ++i)
            mid[i] += data[i] / (float) channels;
    }
    return mid;
}

NoteHarmonics measureNote (const std::vector<float>& signal, const Note& note, double sampleRate)
{
    NoteHarmonics result;
    const auto first = note.start + (juce::int64) (settleSeconds * sampleRate);
    // Clipped to the signal's end, in case the note runs past the file.
    const auto last = juce::jmin ((juce::int64) signal.size(),
                                  note.start + note.length - (juce::int64) (releaseSeconds * sampleRate));
    // Example: at 48 kHz a 110 Hz note gives 0.45 * 48000 / 110 = 196, limited to 10, while a 5000
    // Hz note gives 4. With 10 harmonics the fit has n = 21 unknowns: the DC term plus a cosine
    // and a sine per harmonic.
    const int harmonics = juce::jlimit (1, maxHarmonic, (int) (0.45 * sampleRate / note.frequency));
    const int n = 2 * harmonics + 1;
    // Fewer than 64 usable samples give empty amplitudes, which measureFile skips.
    if (last - first < 64)
        return result;

    // Normal equations of the fit x[i] = c + sum_k (a_k cos(k w i) + b_k sin(k w i)).
    std::vector<double> ata ((size_t) (n * n), 0.0), atb ((size_t) n, 0.0), basis ((size_t) n);
    const double w = juce::MathConstants<double>::twoPi * note.frequency / sampleRate;
    for (auto i = first; i < last; ++i)
    {
        // The phase is counted from the note's start, so every sample of the note shares one time
        // origin.
        const double phase = w * (double) (i - note.start);
        basis[0] = 1.0;
        for (int k = 1; k <= harmonics; ++k)
        {
            basis[(size_t) (2 * k - 1)] = std::cos (k * phase);
            basis[(size_t) (2 * k)] = std::sin (k * phase);
        }
        const double x = signal[(size_t) i];
        for (int r = 0; r < n; ++r)
        {
            atb[(size_t) r] += basis[(size_t) r] * x;
            // Only the upper triangle of the symmetric matrix is summed; the loop below mirrors it
            // into the lower triangle.
            for (int c = r; c < n; ++c)
                ata[(size_t) (r * n + c)] += basis[(size_t) r] * basis[(size_t) c];
        }
    }
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < r; ++c)
            ata[(size_t) (r * n + c)] = ata[(size_t) (c * n + r)];

    if (! solve (ata, atb, n))
        return result;

    // [0] is the signed DC term; each harmonic is hypot(a_k, b_k), the peak amplitude of that
    // harmonic.
    result.amplitudes.push_back (atb[0]);
    for (int k = 1; k <= harmonics; ++k)
        result.amplitudes.push_back (std::hypot (atb[(size_t) (2 * k - 1)], atb[(size_t) (2 * k)]));
    return result;
}

Figures measureFile (const juce::AudioBuffer<float>& audio, const Score& score, double sampleRate)
{
    Figures figures;

    double peak = 0.0, sumSquares = 0.0;
    for (int ch = 0; ch < audio.getNumChannels(); ++ch)
    {
        const float* data = audio.getReadPointer (ch);
        for (int i = 0; i < audio.getNumSamples(); ++i)
        {
            peak = std::max (peak, (double) std::abs (data[i]));
            sumSquares += (double) data[i] * data[i];
        }
    }
    const double count = (double) audio.getNumSamples() * juce::jmax (1, audio.getNumChannels());
    figures.peakDb = toDb (peak);
    // The count > 0 check covers an empty file, which then reads -240 dB.
    figures.rmsDb = toDb (count > 0 ? std::sqrt (sumSquares / count) : 0.0);

    const auto mid = midSignal (audio);
    double fundamental = 0.0, harmonic = 0.0, second = 0.0, third = 0.0;
    for (const auto& note : score.notes)
    {
        const auto h = measureNote (mid, note, sampleRate);
        // Notes whose fit failed or was too short contribute nothing.
        if (h.amplitudes.size() < 2)
            continue;
        // Energies are summed over the notes before the ratio is taken, so louder notes weigh
        // more. For example, a harmonic sum of 0.0001 against a fundamental of 0.01 gives 100 *
        // sqrt(0.01) = 10 %.
        fundamental += h.amplitudes[1] * h.amplitudes[1];
        for (size_t k = 2; k < h.amplitudes.size(); ++k)
            harmonic += h.amplitudes[k] * h.amplitudes[k];
        if (h.amplitudes.size() > 2)
            second += h.amplitudes[2] * h.amplitudes[2];
        if (h.amplitudes.size() > 3)
            third += h.amplitudes[3] * h.amplitudes[3];
    }
    // When no note could be measured, all three harmonic figures stay 0.
    if (fundamental > 0.0)
    {
        figures.harmonicPercent = 100.0 * std::sqrt (harmonic / fundamental);
        figures.h2Db = toDb (std::sqrt (second / fundamental));
        figures.h3Db = toDb (std::sqrt (third / fundamental));
    }
    return figures;
}

Spectrum noteSpectrum (const std::vector<float>& signal, const Note& note, double sampleRate)
{
    constexpr int order = 15;
    // A 32768-point FFT; at 48 kHz each bin is 1.46484375 Hz wide.
    constexpr int size = 1 << order;

    Spectrum spectrum;
    spectrum.binHz = sampleRate / size;

    const auto first = note.start + (juce::int64) (settleSeconds * sampleRate);
    const auto available = juce::jmin ((juce::int64) signal.size(), note.start + note.length) - first
                           - (juce::int64) (releaseSeconds * sampleRate);
    // At most one FFT frame of the note is used; the remainder of the frame is zero-padded.
    const int length = (int) juce::jlimit<juce::int64> (0, size, available);
    if (length < 256)
        return spectrum;

    // Twice the FFT size, as JUCE's frequency-only transform requires for its working space.
    std::vector<float> data ((size_t) (2 * size), 0.0f);
    std::copy (signal.begin() + first, signal.begin() + first + length, data.begin());

    // The window spans only the copied samples, not the zero padding.
    juce::dsp::WindowingFunction<float> window ((size_t) length, juce::dsp::WindowingFunction<float>::blackmanHarris,
                                                false);
    window.multiplyWithWindowingTable (data.data(), (size_t) length);
    // The window's sum, taken by windowing a row of ones, is the coherent gain used to scale the
    // magnitudes.
    double windowSum = 0.0;
    {
        std::vector<float> ones ((size_t) length, 1.0f);
        window.multiplyWithWindowingTable (ones.data(), (size_t) length);
        for (auto v : ones)
            windowSum += v;
    }

    juce::dsp::FFT fft (order);
    fft.performFrequencyOnlyForwardTransform (data.data(), true);

    spectrum.db.resize ((size_t) (size / 2));
    for (size_t k = 0; k < spectrum.db.size(); ++k)
        spectrum.db[k] = (float) toDb (2.0 * data[k] / windowSum);
    return spectrum;
}
} // namespace qrvdemo
