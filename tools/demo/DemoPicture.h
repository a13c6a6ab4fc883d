#pragma once

#include "DemoAnalysis.h"

#include <juce_graphics/juce_graphics.h>

namespace qrvdemo
{
/** One rendered file in the picture. */
struct PictureRow
{
    juce::String name;
    juce::AudioBuffer<float> audio;
    Figures figures;
};

/** Draws, for each row, the waveform and the spectrum of the held note against the input's,
    and writes the picture as PNG. */
bool writePicture (const juce::File& file, const juce::AudioBuffer<float>& input, const std::vector<PictureRow>& rows,
                   const Score& score, double sampleRate, juce::String& error);
} // namespace qrvdemo
