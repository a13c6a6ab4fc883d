#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

namespace qrvrender
{
/** FLAC files through Debian's libFLAC: Debian's build of the framework leaves out the FLAC codec
    it would otherwise compile in. Reads 8 to 32-bit integer FLAC; writes 16 and 24-bit, the
    samples handed over as the framework's left-justified 32-bit integers, like every integer
    writer. The encoder's output depends on nothing but the audio and the settings, so a render
    repeats byte for byte. */
class FlacFormat final : public juce::AudioFormat
{
public:
    FlacFormat();

    juce::Array<int> getPossibleSampleRates() override;
    juce::Array<int> getPossibleBitDepths() override;
    bool canDoStereo() override { return true; }
    bool canDoMono() override { return true; }
    bool isCompressed() override { return true; }

    juce::AudioFormatReader* createReaderFor (juce::InputStream* sourceStream,
                                              bool deleteStreamIfOpeningFails) override;

    using juce::AudioFormat::createWriterFor;
    juce::AudioFormatWriter* createWriterFor (juce::OutputStream* streamToWriteTo, double sampleRateToUse,
                                              unsigned int numberOfChannels, int bitsPerSample,
                                              const juce::StringPairArray& metadataValues,
                                              int qualityOptionIndex) override;
};
} // namespace qrvrender
