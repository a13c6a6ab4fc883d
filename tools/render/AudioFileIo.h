#pragma once

#include "Dither.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <optional>
#include <vector>

namespace qrvrender
{
/** The file types qrv-render reads and writes. */
enum class FileKind
{
    wav,
    aiff,
    flac
};

/** The kind a file name asks for (.wav/.wave, .aif/.aiff/.aifc, .flac), if any. */
std::optional<FileKind> fileKindOf (const juce::File& file);

const char* fileKindName (FileKind kind);

/** Every format an input may be in: the framework's WAV and AIFF, and FLAC. */
void registerReadableFormats (juce::AudioFormatManager& formats);

/** The sample word of an output file: 16 or 24-bit integer, or 32-bit float. */
struct SampleFormat
{
    int bits = 24;
    bool isFloat = false;

    /** "16", "24" or "32f"; nullopt for anything else. */
    static std::optional<SampleFormat> parse (const juce::String& text);
    juce::String name() const;        // "16", "24", "32f"
    juce::String description() const; // "24-bit integer"
};

/** Why a kind cannot hold a sample word (32-bit float is WAV only), or empty when it can. */
juce::String checkOutputFormat (FileKind kind, SampleFormat format);

/** A writer of `kind` on `stream` (taken over on success only). */
std::unique_ptr<juce::AudioFormatWriter> createWriter (FileKind kind, std::unique_ptr<juce::OutputStream>& stream,
                                                       double sampleRate, int numChannels, SampleFormat format);

/** Hands float blocks to a writer in its sample word. Integers get round(x * 2^(bits-1)), clamped,
    so a file read and written back unchanged at its own width comes out bit for bit (the
    framework's own float path scales by 2^31 - 1 and loses a step on large positive samples).
    Reducing to 16 bits adds TPDF dither, from a generator seeded by the file's name. */
class SampleWriter
{
public:
    SampleWriter (juce::AudioFormatWriter& writer, SampleFormat format, int numChannels, int maxBlock,
                  std::uint64_t ditherSeed);

    bool write (const juce::AudioBuffer<float>& buffer, int start, int count);

private:
    juce::AudioFormatWriter& writer;
    SampleFormat format;
    TpdfDither dither;
    std::vector<std::vector<int>> scratch;
};
} // namespace qrvrender
