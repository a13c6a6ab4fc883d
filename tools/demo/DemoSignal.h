#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace qrvdemo
{
/** One note of the demo bass line. */
struct Note
{
    int midiNote = 0;
    double frequency = 0.0;
    juce::int64 start = 0; // samples
    juce::int64 length = 0;
};

/** The demo bass line: a two-bar riff in E at 120 bpm, played twice, ending on a held E2.
    Plain sine notes with a short pluck, so every harmonic in a rendered file was added by the
    plug-in. */
struct Score
{
    std::vector<Note> notes;
    juce::int64 totalSamples = 0;
    size_t heldNote = 0; // index of the long last note, used for the pictures

    static Score make (double sampleRate);
};

/** Renders the score at the given rate into numChannels identical channels. */
juce::AudioBuffer<float> renderScore (const Score& score, double sampleRate, int numChannels);
} // namespace qrvdemo
