/*
 * Maps file names to audio kinds, builds writers for them, and turns float blocks into the integer
 * words those writers take. A caller picks the kind with fileKindOf and rejects impossible pairs
 * with checkOutputFormat. createWriter opens the writer and takes the stream only on success.
 * SampleWriter::write then converts each block, with dither only for 16-bit output.
 */
#include "AudioFileIo.h"

#include "FlacFormat.h"

#include <cmath>

namespace qrvrender
{
std::optional<FileKind> fileKindOf (const juce::File& file)
{
    const auto ext = file.getFileExtension().toLowerCase();
    if (ext == ".wav" || ext == ".wave")
        return FileKind::wav;
    if (ext == ".aif" || ext == ".aiff" || ext == ".aifc")
        return FileKind::aiff;
    if (ext == ".flac")
        return FileKind::flac;
    return std::nullopt;
}

const char* fileKindName (FileKind kind)
{
    switch (kind)
    {
        case FileKind::wav:
            return "WAV";
        case FileKind::aiff:
            return "AIFF";
        case FileKind::flac:
            return "FLAC";
    }
    // Reached only for a value outside the enumerators, since every case returns.
    return "WAV";
}

void registerReadableFormats (juce::AudioFormatManager& formats)
{
    formats.registerBasicFormats();
    formats.registerFormat (new FlacFormat(), false);
}

std::optional<SampleFormat> SampleFormat::parse (const juce::String& text)
{
    const auto t = text.trim().toLowerCase();
    if (t == "16")
        return SampleFormat{ 16, false };
    if (t == "24")
        return SampleFormat{ 24, false };
    if (t == "32f")
        return SampleFormat{ 32, true };
    return std::nullopt;
}

juce::String SampleFormat::name() const { return isFloat ? "32f" : juce::String (bits); }

juce::String SampleFormat::description() const
{
    return isFloat ? "32-bit float" : juce::String (bits) + "-bit integer";
}

juce::String checkOutputFormat (FileKind kind, SampleFormat format)
{
    if (format.isFloat && kind != FileKind::wav)
        return juce::String (fileKindName (kind)) + " files hold no 32-bit float: write WAV, or use --bits 16 or 24";
    return {};
}

std::unique_ptr<juce::AudioFormatWriter> createWriter (FileKind kind, std::unique_ptr<juce::OutputStream>& stream,
                                                       double sampleRate, int numChannels, SampleFormat format)
{
    std::unique_ptr<juce::AudioFormat> audioFormat;
    switch (kind)
    {
        case FileKind::wav:
            audioFormat = std::make_unique<juce::WavAudioFormat>();
            break;
        case FileKind::aiff:
            audioFormat = std::make_unique<juce::AiffAudioFormat>();
            break;
        case FileKind::flac:
            audioFormat = std::make_unique<FlacFormat>();
            break;
    }
    std::unique_ptr<juce::AudioFormatWriter> writer (
        audioFormat->createWriterFor (stream.get(), sampleRate, (unsigned int) numChannels, format.bits, {}, 0));
    // On failure the stream stays with the caller, who can still close or delete it.
    if (writer != nullptr)
        (void) stream.release(); // now owned by the writer
    return writer;
}

SampleWriter::SampleWriter (juce::AudioFormatWriter& w, SampleFormat f, int numChannels, int maxBlock,
                            std::uint64_t ditherSeed)
    : writer (w)
    , format (f)
    , dither (ditherSeed)
    , scratch ((size_t) numChannels, std::vector<int> ((size_t) maxBlock))
{
}

bool SampleWriter::write (const juce::AudioBuffer<float>& buffer, int start, int count)
{
    if (format.isFloat)
        return writer.writeFromAudioSampleBuffer (buffer, start, count);

    // For 16 bits the scale is 32768: 1.0 rounds to 32768 and is clamped to 32767, while -1.0
    // gives -32768.
    const double scale = std::ldexp (1.0, format.bits - 1);
    const int justify = 32 - format.bits; // left-justified 32-bit, as the writers expect
    const bool dithered = format.bits < 24;
    const int* channels[8]{};
    // Grows the buffers when a block is larger than the maxBlock given at construction.
    for (auto& s : scratch)
        if ((int) s.size() < count)
            s.resize ((size_t) count);

    // Frame by frame, channels in order: the dither sequence does not depend on the block size.
    for (int i = 0; i < count; ++i)
        for (size_t ch = 0; ch < scratch.size(); ++ch)
        {
            double v = (double) buffer.getSample ((int) ch, start + i) * scale;
            if (dithered)
                v += dither.next();
            v = juce::jlimit (-scale, scale - 1.0, std::round (v));
            // The cast through int32 to uint32 makes the left shift defined for negative values.
            // At 16 bits, a value of 1 becomes 65536.
            scratch[ch][(size_t) i] = (int) ((juce::uint32) (juce::int32) v << justify);
        }
    // Only up to 8 channel pointers fit in the array passed to the writer.
    for (size_t ch = 0; ch < scratch.size() && ch < std::size (channels); ++ch)
        channels[ch] = scratch[ch].data();
    return writer.write (channels, count);
}
} // namespace qrvrender
