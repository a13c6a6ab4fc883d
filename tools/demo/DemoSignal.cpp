/*
 * Builds the demo bass line as a sample-exact score and renders it as plain sines. Score::make
 * walks the riff table, turning each MIDI note into an equal-tempered frequency and each length in
 * eighths into samples, and lays the notes end to end. It marks the last note as held and adds a
 * silent tail. renderScore writes every note into channel 0 with a pluck envelope, then copies
 * that channel to the others.
 */
#include "DemoSignal.h"

#include <cmath>

namespace qrvdemo
{
namespace
{
constexpr double eighthSeconds = 0.25; // 120 bpm
constexpr double tailSeconds = 0.3;
constexpr float amplitude = 0.5f; // -6 dBFS
constexpr double attackSeconds = 0.004;
constexpr double releaseSeconds = 0.02;

struct Step
{
    int midiNote;
    int eighths;
};

// E2 E2 G2 A2 G2 E2 | D2 D2 F#2 A2 B2 A2 | again | D2 D2 F#2 and E2 held.
const std::vector<Step> riff{
    { 40, 2 }, { 40, 1 }, { 43, 1 }, { 45, 2 }, { 43, 1 }, { 40, 1 }, { 38, 2 }, { 38, 1 },
    { 42, 1 }, { 45, 2 }, { 47, 1 }, { 45, 1 }, { 40, 2 }, { 40, 1 }, { 43, 1 }, { 45, 2 },
    { 43, 1 }, { 40, 1 }, { 38, 2 }, { 38, 1 }, { 42, 1 }, { 40, 6 },
};
} // namespace

Score Score::make (double sampleRate)
{
    Score score;
    juce::int64 position = 0;
    for (const auto& step : riff)
    {
        Note note;
        note.midiNote = step.midiNote;
        // Equal temperament with note 69 at 440 Hz; note 40 gives 440 · 2^(-29/12) ≈ 82.41 Hz.
        note.frequency = 440.0 * std::pow (2.0, (step.midiNote - 69) / 12.0);
        note.start = position;
        // Each length is rounded on its own and starts are sums of rounded lengths, so notes join
        // with no gap or overlap. At 48 kHz, two eighths are 24000 samples.
        note.length = (juce::int64) std::llround (step.eighths * eighthSeconds * sampleRate);
        position += note.length;
        score.notes.push_back (note);
    }
    score.heldNote = score.notes.size() - 1;
    score.totalSamples = position + (juce::int64) std::llround (tailSeconds * sampleRate);
    return score;
}

juce::AudioBuffer<float> renderScore (const Score& score, double sampleRate, int numChannels)
{
    juce::AudioBuffer<float> buffer (numChannels, (int) score.totalSamples);
    buffer.clear();
    auto* out = buffer.getWritePointer (0);

    const double attack = attackSeconds * sampleRate;
    const double release = releaseSeconds * sampleRate;
    for (const auto& note : score.notes)
    {
        const double w = juce::MathConstants<double>::twoPi * note.frequency / sampleRate;
        for (juce::int64 i = 0; i < note.length; ++i)
        {
            const double t = (double) i / sampleRate;
            // Pluck: quick attack, a short bloom settling to a steady level, clean release.
            double envelope = 0.7 + 0.3 * std::exp (-t / 0.03);
            // Raised-cosine fades over the first attackSeconds and the last releaseSeconds.
            // untilEnd runs from length down to 1, so the final sample is small but not zero.
            if ((double) i < attack)
                envelope *= 0.5 - 0.5 * std::cos (juce::MathConstants<double>::pi * (double) i / attack);
            const double untilEnd = (double) (note.length - i);
            if (untilEnd < release)
                envelope *= 0.5 - 0.5 * std::cos (juce::MathConstants<double>::pi * untilEnd / release);
            // The phase restarts at zero for each note, because i counts from the note's own
            // start.
            out[note.start + i] = (float) (amplitude * envelope * std::sin (w * (double) i));
        }
    }

    for (int ch = 1; ch < numChannels; ++ch)
        buffer.copyFrom (ch, 0, buffer, 0, 0, buffer.getNumSamples());
    return buffer;
}
} // namespace qrvdemo
