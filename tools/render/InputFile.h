#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

namespace qrvrender
{
/** An audio file opened for reading, with how much of it is really there. */
struct InputFile
{
    std::unique_ptr<juce::AudioFormatReader> reader; // null when no registered format reads the file
    juce::int64 claimedSamples = 0;                  // the length the header states
    juce::int64 presentSamples = 0;                  // whole frames actually in the file, at most the claim
};

/** Opens `file` with the first of `formats` that takes its name and content, as
    AudioFormatManager::createReaderFor does. A header may state more data than the file holds
    (a file cut short, or a damaged header); the reader would then supply silence for the missing
    part, so the frames present are measured from where the reader finds the audio data and the
    file's size. */
InputFile openInputFile (juce::AudioFormatManager& formats, const juce::File& file);
} // namespace qrvrender
