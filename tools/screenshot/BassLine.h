#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** A looping one-bar bass riff in A at 120 bpm (eighth notes from A2 to E3), rendered block by
    block. Each note is a plain sine with a short attack and a slow decay, so every harmonic in
    the pictures comes from the plug-in. */
class BassLine
{
public:
    explicit BassLine (double sampleRate);

    /** Writes the next numSamples samples into every channel of `buffer`, from sample 0. */
    void render (juce::AudioBuffer<float>& buffer, int numSamples);

private:
    double sampleRate;
    juce::int64 position = 0;
    double phase = 0.0;
};
