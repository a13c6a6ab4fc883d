/*
 * Adapts libFLAC to the framework's AudioFormat. The reader decodes one frame at a time through
 * libFLAC's stream callbacks into a per-channel cache and serves readSamples from it. It decodes
 * onward for contiguous reads and seeks for any other position. The writer interleaves each block
 * and encodes it through callbacks that write, seek and tell on the framework's output stream.
 * Samples cross the framework boundary as left-justified 32-bit integers in both directions. A
 * writer finishes its stream at the first flush, or at destruction, and accepts nothing after
 * that.
 */
#include "FlacFormat.h"

#include <FLAC/stream_decoder.h>
#include <FLAC/stream_encoder.h>

#include <vector>

namespace qrvrender
{
namespace
{
// The decoder's callbacks fill a cache holding the last decoded frame: decoded, decodedStart,
// decodedLength and decodedValid. failed is raised by the error and write callbacks, and each
// caller clears it before a decoder call and tests it afterwards.
class FlacReader final : public juce::AudioFormatReader
{
public:
    explicit FlacReader (juce::InputStream* source)
        : juce::AudioFormatReader (source, "FLAC file")
        , decoder (FLAC__stream_decoder_new())
    {
        // If the decoder cannot be made or initialised, the header is never read, sampleRate keeps
        // the base class's zero, and isValid reports false.
        if (decoder == nullptr)
            return;
        (void) FLAC__stream_decoder_set_md5_checking (decoder, false);
        if (FLAC__stream_decoder_init_stream (decoder, readCallback, seekCallback, tellCallback, lengthCallback,
                                              eofCallback, writeCallback, metadataCallback, errorCallback, this)
            != FLAC__STREAM_DECODER_INIT_STATUS_OK)
            return;
        // Reading up to the end of the metadata fills the format fields through metadataCallback.
        // A failed call or an error callback zeroes sampleRate so that createReaderFor rejects the
        // file.
        if (! FLAC__stream_decoder_process_until_end_of_metadata (decoder) || failed)
            sampleRate = 0.0; // not FLAC, or a damaged header
    }

    ~FlacReader() override
    {
        if (decoder != nullptr)
        {
            (void) FLAC__stream_decoder_finish (decoder);
            FLAC__stream_decoder_delete (decoder);
        }
    }

    bool isValid() const { return decoder != nullptr && sampleRate > 0.0 && numChannels > 0 && bitsPerSample > 0; }

    // Copies from the cached frame while it covers the requested position, and decodes onward or
    // seeks when it does not. With a 4096-sample frame starting at 8192, a request for 500 samples
    // from 12200 copies 88 samples, then decodes the next frame starting at 12288 for the
    // remaining 412.
    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override
    {
        while (numSamples > 0)
        {
            const auto end = decodedStart + (juce::int64) decodedLength;
            if (startSampleInFile >= decodedStart && startSampleInFile < end && decodedValid)
            {
                const int offset = (int) (startSampleInFile - decodedStart);
                const int n = juce::jmin (numSamples, (int) (end - startSampleInFile));
                for (int ch = 0; ch < numDestChannels; ++ch)
                    if (destChannels[ch] != nullptr)
                    {
                        // Destination channels beyond the file's own channel count are filled with
                        // zeros.
                        if (ch < (int) numChannels)
                            std::copy_n (decoded[(size_t) ch].data() + offset, n,
                                         destChannels[ch] + startOffsetInDestBuffer);
                        else
                            std::fill_n (destChannels[ch] + startOffsetInDestBuffer, n, 0);
                    }
                startOffsetInDestBuffer += n;
                startSampleInFile += n;
                numSamples -= n;
                continue;
            }

            bool decodedOne = false;
            // A request starting at or beyond the stream length decodes nothing and falls into the
            // silence fill below, which returns true in that case.
            if (startSampleInFile >= lengthInSamples)
                ;
            else if (decodedValid && startSampleInFile == end)
                decodedOne = decodeNext();
            else
            {
                // Any other position needs a seek: seek_absolute decodes the frame containing the
                // target through writeCallback, which sets decodedValid. Clearing both flags first
                // means only this seek's outcome is judged.
                decodedValid = false;
                failed = false;
                decodedOne = FLAC__stream_decoder_seek_absolute (decoder, (FLAC__uint64) startSampleInFile) && ! failed
                             && decodedValid;
                if (! decodedOne)
                    (void) FLAC__stream_decoder_flush (decoder);
            }

            if (! decodedOne)
            {
                // Past the end, or the stream is damaged: silence for the rest, and say so.
                for (int ch = 0; ch < numDestChannels; ++ch)
                    if (destChannels[ch] != nullptr)
                        std::fill_n (destChannels[ch] + startOffsetInDestBuffer, numSamples, 0);
                // Returns true when the silence only covers samples past the end, and false when a
                // damaged or unseekable stream cut the read short.
                return startSampleInFile >= lengthInSamples;
            }
        }
        return true;
    }

private:
    // Succeeds only if the next frame begins exactly where the cached one ended and holds samples,
    // so a gap or a repeated frame counts as a failure and ends the read.
    bool decodeNext()
    {
        const auto before = decodedStart + decodedLength;
        failed = false;
        if (! FLAC__stream_decoder_process_single (decoder) || failed)
            return false;
        return decodedValid && decodedStart == before && decodedLength > 0;
    }

    static FLAC__StreamDecoderReadStatus readCallback (const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* bytes,
                                                       void* client)
    {
        auto& self = *static_cast<FlacReader*> (client);
        // Each read is capped at 1 MiB (1 << 20 bytes) so the count fits the int that read takes.
        // Zero or a negative result reports the end of the stream.
        const int wanted = (int) juce::jmin<size_t> (*bytes, 1 << 20);
        const int got = self.input->read (buffer, wanted);
        *bytes = (size_t) juce::jmax (0, got);
        if (got <= 0)
            return FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
        return FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
    }

    static FLAC__StreamDecoderSeekStatus seekCallback (const FLAC__StreamDecoder*, FLAC__uint64 offset, void* client)
    {
        auto& self = *static_cast<FlacReader*> (client);
        return self.input->setPosition ((juce::int64) offset) ? FLAC__STREAM_DECODER_SEEK_STATUS_OK
                                                              : FLAC__STREAM_DECODER_SEEK_STATUS_ERROR;
    }

    static FLAC__StreamDecoderTellStatus tellCallback (const FLAC__StreamDecoder*, FLAC__uint64* offset, void* client)
    {
        *offset = (FLAC__uint64) static_cast<FlacReader*> (client)->input->getPosition();
        return FLAC__STREAM_DECODER_TELL_STATUS_OK;
    }

    static FLAC__StreamDecoderLengthStatus lengthCallback (const FLAC__StreamDecoder*, FLAC__uint64* length,
                                                           void* client)
    {
        *length = (FLAC__uint64) static_cast<FlacReader*> (client)->input->getTotalLength();
        return FLAC__STREAM_DECODER_LENGTH_STATUS_OK;
    }

    static FLAC__bool eofCallback (const FLAC__StreamDecoder*, void* client)
    {
        return static_cast<FlacReader*> (client)->input->isExhausted();
    }

    static FLAC__StreamDecoderWriteStatus writeCallback (const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                                         const FLAC__int32* const buffer[], void* client)
    {
        auto& self = *static_cast<FlacReader*> (client);
        const int n = (int) frame->header.blocksize;
        const int channels = (int) juce::jmin (frame->header.channels, self.numChannels);
        // Left-justifies each sample: for 16-bit audio the shift is 16, so 0x1234 becomes
        // 0x12340000. Casting to uint32 first shifts negative samples as bit patterns. A frame
        // whose bit depth differs from STREAMINFO aborts decoding.
        const int shift = 32 - (int) frame->header.bits_per_sample;
        if (frame->header.bits_per_sample != self.bitsPerSample || shift < 0)
        {
            self.failed = true;
            return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
        }
        // The cache is sized to the file's channel count and zero-filled, so a frame with fewer
        // channels leaves the rest silent.
        self.decoded.resize (self.numChannels);
        for (auto& d : self.decoded)
            d.assign ((size_t) n, 0);
        self.decodedLength = n;
        for (int ch = 0; ch < channels; ++ch)
        {
            auto* out = self.decoded[(size_t) ch].data();
            for (int i = 0; i < n; ++i)
                out[i] = (int) ((juce::uint32) buffer[ch][i] << shift); // left-justified, as the framework's readers
        }
        // A variable-blocksize frame carries its first sample number. A fixed-blocksize frame
        // carries its frame index, which is multiplied by the block size: frame 3 of 4096-sample
        // frames starts at 12288.
        if (frame->header.number_type == FLAC__FRAME_NUMBER_TYPE_SAMPLE_NUMBER)
            self.decodedStart = (juce::int64) frame->header.number.sample_number;
        else
            self.decodedStart = (juce::int64) frame->header.number.frame_number * n;
        self.decodedValid = true;
        return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    }

    static void metadataCallback (const FLAC__StreamDecoder*, const FLAC__StreamMetadata* metadata, void* client)
    {
        auto& self = *static_cast<FlacReader*> (client);
        // Only STREAMINFO sets the format fields; any other metadata block is ignored.
        if (metadata->type != FLAC__METADATA_TYPE_STREAMINFO)
            return;
        const auto& info = metadata->data.stream_info;
        self.sampleRate = (double) info.sample_rate;
        self.numChannels = info.channels;
        self.bitsPerSample = info.bits_per_sample;
        self.lengthInSamples = (juce::int64) info.total_samples;
        self.usesFloatingPointData = false;
    }

    static void errorCallback (const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void* client)
    {
        static_cast<FlacReader*> (client)->failed = true;
    }

    FLAC__StreamDecoder* decoder = nullptr;
    std::vector<std::vector<int>> decoded; // the last frame decoded, per channel
    int decodedLength = 0;
    juce::int64 decodedStart = 0;
    bool decodedValid = false;
    bool failed = false;
};

// Encodes each block as it is written; flush ends the stream once, and the destructor calls flush
// so a writer that is simply deleted still finishes the file.
class FlacWriter final : public juce::AudioFormatWriter
{
public:
    FlacWriter (juce::OutputStream* destination, double rate, unsigned int channels, unsigned int bits)
        : juce::AudioFormatWriter (destination, "FLAC file", rate, channels, bits)
        , encoder (FLAC__stream_encoder_new())
    {
        if (encoder == nullptr)
            return;
        (void) FLAC__stream_encoder_set_channels (encoder, channels);
        (void) FLAC__stream_encoder_set_bits_per_sample (encoder, bits);
        (void) FLAC__stream_encoder_set_sample_rate (encoder, (uint32_t) rate);
        (void) FLAC__stream_encoder_set_compression_level (encoder, 5);
        // Passing seek and tell callbacks lets the encoder go back at finish and rewrite
        // STREAMINFO. No metadata callback is given. If initialisation fails, ready stays false
        // and createWriterFor hands the stream back.
        ready = FLAC__stream_encoder_init_stream (encoder, writeCallback, seekCallback, tellCallback, nullptr, this)
                == FLAC__STREAM_ENCODER_INIT_STATUS_OK;
    }

    ~FlacWriter() override
    {
        (void) flush();
        if (encoder != nullptr)
            FLAC__stream_encoder_delete (encoder);
    }

    /** Ends the stream (the encoder rewrites STREAMINFO with the length and the MD5): nothing can
        be written after it. */
    bool flush() override
    {
        // After the first call ready is false, so later calls, including the destructor's, repeat
        // the first result instead of finishing the stream again.
        if (! ready)
            return ! writeFailed && encoder != nullptr && finished;
        ready = false;
        finished = FLAC__stream_encoder_finish (encoder) != 0 && ! writeFailed;
        if (output != nullptr)
            output->flush();
        return finished;
    }

    bool isReady() const { return ready; }

    /** Gives the stream back to the caller (no writer could be made). */
    void releaseStream() { output = nullptr; }

    bool write (const int** samples, int numSamples) override
    {
        if (! ready || numSamples <= 0)
            return ready;
        // Undoes the framework's left-justification with an arithmetic shift that keeps the sign:
        // for 24-bit output the shift is 8. A null channel is encoded as zeros.
        const int shift = 32 - (int) bitsPerSample;
        // The buffer is reused across calls and grows to fit the largest block seen.
        interleaved.resize ((size_t) numSamples * numChannels);
        for (int i = 0; i < numSamples; ++i)
            for (unsigned int ch = 0; ch < numChannels; ++ch)
                interleaved[(size_t) i * numChannels + ch] = samples[ch] != nullptr ? samples[ch][i] >> shift : 0;
        return FLAC__stream_encoder_process_interleaved (encoder, interleaved.data(), (uint32_t) numSamples) != 0
               && ! writeFailed;
    }

private:
    static FLAC__StreamEncoderWriteStatus writeCallback (const FLAC__StreamEncoder*, const FLAC__byte buffer[],
                                                         size_t bytes, uint32_t, uint32_t, void* client)
    {
        auto& self = *static_cast<FlacWriter*> (client);
        // A failed stream write stops the encoder with a fatal status, and writeFailed makes write
        // and flush report the failure as well.
        if (! self.output->write (buffer, bytes))
        {
            self.writeFailed = true;
            return FLAC__STREAM_ENCODER_WRITE_STATUS_FATAL_ERROR;
        }
        return FLAC__STREAM_ENCODER_WRITE_STATUS_OK;
    }

    static FLAC__StreamEncoderSeekStatus seekCallback (const FLAC__StreamEncoder*, FLAC__uint64 offset, void* client)
    {
        auto& self = *static_cast<FlacWriter*> (client);
        // Flushed before seeking so that bytes still buffered land before the encoder rewrites
        // earlier ones.
        self.output->flush();
        return self.output->setPosition ((juce::int64) offset) ? FLAC__STREAM_ENCODER_SEEK_STATUS_OK
                                                               : FLAC__STREAM_ENCODER_SEEK_STATUS_ERROR;
    }

    static FLAC__StreamEncoderTellStatus tellCallback (const FLAC__StreamEncoder*, FLAC__uint64* offset, void* client)
    {
        *offset = (FLAC__uint64) static_cast<FlacWriter*> (client)->output->getPosition();
        return FLAC__STREAM_ENCODER_TELL_STATUS_OK;
    }

    FLAC__StreamEncoder* encoder = nullptr;
    std::vector<FLAC__int32> interleaved;
    bool ready = false;
    bool finished = false;
    bool writeFailed = false;
};
} // namespace

FlacFormat::FlacFormat()
    : juce::AudioFormat ("FLAC file", ".flac")
{
}

juce::Array<int> FlacFormat::getPossibleSampleRates()
{
    return { 8000,  11025,  16000,  22050,  32000,  44100,  48000, 88200,
             96000, 176400, 192000, 352800, 384000, 705600, 768000 };
}

// Matches the depths createWriterFor accepts.
juce::Array<int> FlacFormat::getPossibleBitDepths() { return { 16, 24 }; }

juce::AudioFormatReader* FlacFormat::createReaderFor (juce::InputStream* sourceStream, bool deleteStreamIfOpeningFails)
{
    auto reader = std::make_unique<FlacReader> (sourceStream);
    if (reader->isValid())
        return reader.release();
    // The base reader deletes its input when destroyed, so clearing input leaves the stream with
    // the caller, as deleteStreamIfOpeningFails == false asks.
    if (! deleteStreamIfOpeningFails)
        reader->input = nullptr;
    return nullptr;
}

juce::AudioFormatWriter* FlacFormat::createWriterFor (juce::OutputStream* streamToWriteTo, double sampleRateToUse,
                                                      unsigned int numberOfChannels, int bitsPerSample,
                                                      const juce::StringPairArray&, int)
{
    // Refuses a null stream, any depth but 16 or 24, fewer than 1 or more than 8 channels, and
    // rates outside 1 to 655350. The negated range test also rejects a NaN rate.
    if (streamToWriteTo == nullptr || (bitsPerSample != 16 && bitsPerSample != 24) || numberOfChannels < 1
        || numberOfChannels > 8 || ! (sampleRateToUse >= 1.0 && sampleRateToUse <= 655350.0))
        return nullptr;
    auto writer =
        std::make_unique<FlacWriter> (streamToWriteTo, sampleRateToUse, numberOfChannels, (unsigned int) bitsPerSample);
    if (! writer->isReady())
    {
        writer->releaseStream(); // the caller keeps the stream when no writer is made
        return nullptr;
    }
    return writer.release();
}
} // namespace qrvrender
