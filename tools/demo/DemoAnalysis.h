#pragma once

#include "DemoSignal.h"

#include <vector>

namespace qrvdemo
{
/** Level and harmonic figures of one file of the demo. */
struct Figures
{
    double peakDb = 0.0;
    double rmsDb = 0.0;
    double harmonicPercent = 0.0; // energy of harmonics 2..10 against the fundamental, over all notes
    double h2Db = 0.0;            // second and third harmonic relative to the fundamental (dBc)
    double h3Db = 0.0;
};

/** Harmonic amplitudes of one note, from a least-squares fit of the note's harmonic series
    (exact frequencies, so no FFT leakage) over the steady part of the note. */
struct NoteHarmonics
{
    std::vector<double> amplitudes; // index k = harmonic number; [0] is the DC term
};

/** The mid signal (mean of the channels). */
std::vector<float> midSignal (const juce::AudioBuffer<float>& audio);

NoteHarmonics measureNote (const std::vector<float>& signal, const Note& note, double sampleRate);
Figures measureFile (const juce::AudioBuffer<float>& audio, const Score& score, double sampleRate);

/** Magnitude spectrum in dBFS (a full-scale sine reads 0 dB) of the steady part of a note. */
struct Spectrum
{
    std::vector<float> db;
    double binHz = 0.0;
};
Spectrum noteSpectrum (const std::vector<float>& signal, const Note& note, double sampleRate);
} // namespace qrvdemo
