#include "InputFile.h"

namespace qrvrender
{
namespace
{
/** A file stream that remembers the last position it was moved to. The readers of the basic
    formats move to the start of the audio data, plus the offset of the first frame wanted,
    before every read. */
class PositionRecordingStream final : public juce::InputStream
{
public:
    explicit PositionRecordingStream (std::unique_ptr<juce::FileInputStream> source)
        : stream (std::move (source))
    {
    }

    juce::int64 getTotalLength() override { return stream->getTotalLength(); }
    bool isExhausted() override { return stream->isExhausted(); }
    int read (void* dest, int numBytes) override { return stream->read (dest, numBytes); }
    juce::int64 getPosition() override { return stream->getPosition(); }

    bool setPosition (juce::int64 position) override
    {
        lastPosition = position;
        return stream->setPosition (position);
    }

    juce::int64 lastPosition = -1;

private:
    std::unique_ptr<juce::FileInputStream> stream;
};
} // namespace

InputFile openInputFile (juce::AudioFormatManager& formats, const juce::File& file)
{
    InputFile result;
    for (auto* format : formats)
    {
        if (! format->canHandleFile (file))
            continue;
        auto source = file.createInputStream();
        if (source == nullptr)
            continue;
        auto stream = std::make_unique<PositionRecordingStream> (std::move (source));
        auto* positions = stream.get();
        result.reader.reset (format->createReaderFor (stream.release(), true));
        if (result.reader == nullptr)
            continue;

        auto& reader = *result.reader;
        result.claimedSamples = juce::jmax<juce::int64> (0, reader.lengthInSamples);
        result.presentSamples = result.claimedSamples;

        const auto bytesPerFrame = (juce::int64) reader.numChannels * (juce::int64) reader.bitsPerSample / 8;
        // Compressed files (FLAC) state no size per frame: their decoder finds where they end.
        if (result.claimedSamples > 0 && bytesPerFrame > 0 && reader.numChannels <= 2 && ! format->isCompressed())
        {
            // Reading the first frame moves the stream to the start of the audio data.
            juce::AudioBuffer<float> firstFrame ((int) reader.numChannels, 1);
            positions->lastPosition = -1;
            (void) reader.read (&firstFrame, 0, 1, 0, true, reader.numChannels > 1);
            const auto dataStart = positions->lastPosition;
            if (dataStart >= 0)
                result.presentSamples =
                    juce::jlimit<juce::int64> (0, result.claimedSamples, (file.getSize() - dataStart) / bytesPerFrame);
        }
        return result;
    }
    return result;
}
} // namespace qrvrender
