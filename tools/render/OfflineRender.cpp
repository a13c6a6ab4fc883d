/*
 * Renders one audio file offline through a hosted plug-in and gathers level figures along the way.
 * renderFile first checks the input and output. It opens a reader and a writer on a hidden
 * temporary file, loads the plug-in, and sets its layout, listening mode, latency choice and
 * parameters. It then primes and re-prepares the plug-in so the render starts from those settings.
 * Blocks stream from the reader through the plug-in, feeding SignalStats and optional loudness
 * meters for input and output; the first latency samples are dropped and the rest are written.
 * Only after the writer is flushed and closed does the temporary replace the target.
 */
#include "OfflineRender.h"

#include "InputFile.h"
#include "InterruptCleanup.h"
#include "LatencySwitch.h"
#include "MonitorSwitch.h"
#include "PluginHost.h"
#include "plugin/ParameterText.h"

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

namespace qrvrender
{
//==============================================================================
void SignalStats::reset (int numChannels)
{
    *this = {};
    // The assignment above clears every figure, so the channel count has to be set after it, not
    // before.
    channels = numChannels;
}

void SignalStats::add (const juce::AudioBuffer<float>& buffer, int start, int numSamples)
{
    // At most two channels are read, matching the two-element sum array. Peak, clipping and
    // sumSquares pool all read channels together, while the DC sum is kept per channel.
    const int n = juce::jmin (channels, buffer.getNumChannels(), 2);
    for (int ch = 0; ch < n; ++ch)
    {
        const float* data = buffer.getReadPointer (ch, start);
        double channelSum = 0.0;
        for (int i = 0; i < numSamples; ++i)
        {
            const double x = data[i];
            // NaN and infinities are counted on their own and kept out of peak, clipping and the
            // sums, so one bad sample cannot turn every dB figure into NaN.
            if (! std::isfinite (x))
            {
                ++nonFinite;
                continue;
            }
            const double magnitude = std::abs (x);
            peak = juce::jmax (peak, magnitude);
            // Strictly above 1.0: a sample of 1.2 or -1.05 counts as clipped, while exactly 1.0
            // does not.
            if (magnitude > 1.0)
                ++clipped;
            sumSquares += x * x;
            channelSum += x;
        }
        sum[ch] += channelSum;
    }
    // frames grows once per block, not per channel, so it counts frames. It also includes
    // non-finite samples, which the means below divide over.
    frames += numSamples;
}

static double toDb (double gain)
{
    // Zero or a negative gain maps to minus infinity, which the summary prints as -inf.
    return gain > 0.0 ? 20.0 * std::log10 (gain) : -std::numeric_limits<double>::infinity();
}

double SignalStats::peakDb() const { return toDb (peak); }

double SignalStats::rmsDb() const
{
    // The mean square is taken over frames times channels: for 48000 stereo frames, sumSquares is
    // divided by 96000. jmax keeps a channel count of zero from zeroing the divisor.
    const auto count = (double) frames * (double) juce::jmax (1, channels);
    // With no frames the result is minus infinity rather than a division by zero.
    return frames > 0 ? toDb (std::sqrt (sumSquares / count)) : toDb (0.0);
}

double SignalStats::dcOffset (int channel) const
{
    // The mean of one channel's finite samples over all frames. Channels other than 0 and 1, and
    // empty stats, read 0.
    return frames > 0 && juce::isPositiveAndBelow (channel, 2) ? sum[channel] / (double) frames : 0.0;
}

//==============================================================================
int renderFile (const RenderSettings& settings, RenderReport& report, juce::String& error)
{
    // Start of totalSeconds, which covers loading the plug-in and finishing the file as well as
    // processing.
    const auto startTicks = juce::Time::getHighResolutionTicks();
    const auto& input = settings.input;
    const auto& output = settings.output;

    // Input.
    if (! input.existsAsFile())
    {
        error = "input file not found: " + input.getFullPathName();
        return exitInput;
    }

    juce::AudioFormatManager formats;
    registerReadableFormats (formats);
    // The opened result holds the reader, the sample count the header claims and the count really
    // present; the checks below use all three.
    auto opened = openInputFile (formats, input);
    auto reader = std::move (opened.reader);
    if (reader == nullptr)
    {
        error = "cannot read " + input.getFullPathName() + ": not a WAV or AIFF file, nor FLAC, or damaged";
        return exitInput;
    }

    const int numChannels = (int) reader->numChannels;
    const double sampleRate = reader->sampleRate;
    // Only the frames really in the file are rendered: a header may claim far more (up to 4 GB of
    // silence for a 44-byte file).
    const juce::int64 length = opened.presentSamples;
    // Only mono and stereo pass, which also keeps SignalStats within its two per-channel sums.
    if (numChannels < 1 || numChannels > 2)
    {
        error = input.getFileName() + " has " + juce::String (numChannels)
                + " channels; only mono and stereo files can be rendered";
        return exitInput;
    }
    // The negated range test also rejects a NaN sample rate, since every comparison with NaN is
    // false.
    if (! (sampleRate >= 8000.0 && sampleRate <= 768000.0) || length < 0)
    {
        error = input.getFileName() + " has an unusable sample rate (" + juce::String (sampleRate) + " Hz) or length";
        return exitInput;
    }
    // A header claiming samples with none present is refused. A file claiming none and holding
    // none renders to an empty output.
    if (length == 0 && opened.claimedSamples > 0)
    {
        error = input.getFileName() + " claims " + juce::String (opened.claimedSamples)
                + " samples but holds none of them (damaged header or empty file)";
        return exitInput;
    }

    // Output: written to a hidden temporary file next to the target, moved into place at the end,
    // so a failed or interrupted render never leaves a partial file under the requested name.
    if (output == input)
    {
        error = "the output would overwrite the input file " + input.getFullPathName();
        return exitUsage;
    }
    if (output.isDirectory())
    {
        error = "the output " + output.getFullPathName() + " is a folder";
        return exitOutput;
    }
    if (! output.getParentDirectory().isDirectory())
    {
        error = "cannot write " + output.getFullPathName() + ": the folder does not exist";
        return exitOutput;
    }

    const auto outputKind = fileKindOf (output).value_or (FileKind::wav);
    // checkOutputFormat returns an empty string when the file kind accepts the sample format,
    // otherwise the reason it refuses.
    if (const auto refused = checkOutputFormat (outputKind, settings.sampleFormat); refused.isNotEmpty())
    {
        error = output.getFileName() + ": " + refused;
        return exitUsage;
    }

    InterruptCleanup onInterrupt;
    // TemporaryFile deletes its file in its destructor unless it was moved over the target, so
    // every early return below removes the partial output.
    juce::TemporaryFile temporary (output, juce::TemporaryFile::useHiddenFile);
    // Registers the temporary's path so that an interrupt during the render removes it too.
    onInterrupt.remove (temporary.getFile());
    std::unique_ptr<juce::FileOutputStream> fileStream (temporary.getFile().createOutputStream());
    if (fileStream == nullptr || fileStream->failedToOpen())
    {
        error =
            "cannot write " + output.getFullPathName() + ": "
            + (fileStream != nullptr ? fileStream->getStatus().getErrorMessage() : juce::String ("permission denied"));
        return exitOutput;
    }

    std::unique_ptr<juce::OutputStream> stream (std::move (fileStream));
    auto writer = createWriter (outputKind, stream, sampleRate, numChannels, settings.sampleFormat);
    if (writer == nullptr)
    {
        error = "cannot create a " + juce::String (fileKindName (outputKind)) + " writer for "
                + output.getFullPathName() + " (" + juce::String (sampleRate) + " Hz)";
        return exitOutput;
    }

    // The plug-in, as a DAW sets it up: layout from the file, then prepare.
    juce::String loadError;
    // Loaded at the file's sample rate and the requested block size; on failure loadError carries
    // the host's reason.
    auto plugin = qrvhost::loadPlugin (settings.bundle, sampleRate, settings.blockSize, loadError);
    if (plugin == nullptr)
    {
        error = loadError;
        return exitPlugin;
    }

    // Input and output buses both take the file's channel count, so one buffer is processed in
    // place.
    const auto channelSet = numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (channelSet);
    layout.outputBuses.add (channelSet);
    if (! plugin->setBusesLayout (layout))
    {
        error = "the plug-in refused the " + channelSet.getDescription() + " layout";
        return exitPlugin;
    }

    // A listening mode is the plug-in's own monitoring, not a parameter: set before preparing, so
    // the render starts in it.
    if (settings.listenMode != 0 && ! selectListenMode (*plugin, settings.listenMode))
    {
        error =
            "the plug-in in " + settings.bundle.getFullPathName() + " offers no listening modes (a different version?)";
        return exitPlugin;
    }

    // The project's latency choice travels with the plug-in's state: set before anything else.
    if (settings.fixedLatency && ! selectFixedLatency (*plugin))
    {
        error = "the plug-in in " + settings.bundle.getFullPathName()
                + " did not take the latency choice (a different version?)";
        return exitPlugin;
    }

    // Non-realtime mode is set before prepareToPlay so that preparation already sees it.
    plugin->setNonRealtime (true);
    plugin->prepareToPlay (sampleRate, settings.blockSize);

    // Parameters go through the host interface, like automation from a DAW.
    for (const auto& info : parameterTable)
    {
        // Only ids present in settings.parameters are set, and they are set in parameterTable's
        // order, not in the map's alphabetical key order.
        const auto id = ParameterText::idOf (info);
        const auto it = settings.parameters.find (id);
        if (it == settings.parameters.end())
            continue;

        // A requested id that the loaded plug-in lacks stops the render rather than leaving that
        // parameter at its default.
        auto* parameter = qrvhost::findParameter (*plugin, id);
        if (parameter == nullptr)
        {
            error = "the plug-in in " + settings.bundle.getFullPathName() + " has no parameter \"" + id
                    + "\" (a different version?)";
            return exitPlugin;
        }
        // The begin/end gesture brackets each change as DAW automation would; the value is
        // converted from the parameter's own units to the normalised range first.
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (ParameterText::toNormalised (info, it->second));
        parameter->endChangeGesture();
    }

    juce::AudioBuffer<float> buffer (numChannels, settings.blockSize);
    juce::MidiBuffer midi;
    // Dither is seeded from the input's file name; the writer converts each block to the chosen
    // sample format.
    SampleWriter sampleWriter (*writer, settings.sampleFormat, numChannels, settings.blockSize,
                               TpdfDither::seedFor (input.getFileName()));
    // Meters exist only when loudness is measured; when they are empty, every meter call below is
    // skipped.
    std::optional<LoudnessMeter> inputMeter, outputMeter;
    if (settings.measureLoudness)
    {
        inputMeter.emplace (numChannels, sampleRate);
        outputMeter.emplace (numChannels, sampleRate);
    }
    juce::int64 loudnessTicks = 0;

    // VST3 delivers parameter changes with the next processed block. One silent block hands them
    // over; preparing again then starts the render from the new settings (no parameter glides from
    // the defaults) and makes the plug-in report the latency of the chosen oversampling.
    buffer.clear();
    // The primed block is silent and its output is discarded, so nothing of it reaches the file or
    // the stats.
    plugin->processBlock (buffer, midi);
    midi.clear();
    plugin->releaseResources();
    plugin->prepareToPlay (sampleRate, settings.blockSize);

    // Read after the second prepare, once the chosen settings are in effect; the loop below
    // refuses any later change.
    const int latency = plugin->getLatencySamples();

    report.pluginName = plugin->getName();
    report.bundle = settings.bundle;
    report.sampleRate = sampleRate;
    report.numChannels = numChannels;
    report.lengthInSamples = length;
    // Positive when the header claims more than the file holds; RenderMain turns it into the
    // cut-short warning.
    report.missingSamples = opened.claimedSamples - length;
    report.latencySamples = latency;
    report.outputKind = outputKind;
    // Resetting also sets each stats' channel count, which SignalStats::add and the summary's DC
    // column rely on.
    report.input.reset (numChannels);
    report.output.reset (numChannels);
    report.parameterTexts.clear();
    for (const auto& info : parameterTable)
    {
        const auto id = ParameterText::idOf (info);
        // The texts are read back from the plug-in, so they show the values it actually holds,
        // including defaults for parameters that were not set.
        if (auto* parameter = qrvhost::findParameter (*plugin, id))
        {
            const auto unit = parameter->getLabel().trim();
            report.parameterTexts.add (id + " = " + parameter->getText (parameter->getValue(), 64).trim()
                                       + (unit.isNotEmpty() ? " " + unit : juce::String()));
        }
    }

    // Stream: the first `latency` output samples are the plug-in's delay and are dropped; as many
    // silent samples are fed after the end to flush the tail, so the output has the input's length.
    const juce::int64 total = length + latency;
    // Example: a 1000-sample file with 64 samples of latency runs 1064 samples through the
    // plug-in; the first 64 outputs are skipped and 1000 are written.
    juce::int64 processed = 0;
    juce::int64 toSkip = latency;
    juce::int64 processTicks = 0;
    int lastPermille = -1;

    while (processed < total)
    {
        // The last block is shorter: with a block size of 512 and 1064 in total, the blocks are
        // 512, 512 and 40.
        const int n = (int) juce::jmin<juce::int64> (settings.blockSize, total - processed);
        // No kept content, no clearing of spare space, no reallocation: shrinking for the last
        // block reuses the same memory.
        buffer.setSize (numChannels, n, false, false, true);
        buffer.clear();

        // How much of the file is left for this block, clamped to 0..n. With processed 512 and
        // length 1000 it is 488 of 512. Past the end it is 0 and the block stays silent, flushing
        // the tail.
        const int available = (int) juce::jlimit<juce::int64> (0, n, length - processed);
        if (available > 0)
        {
            // Reads from file position processed into the buffer's start. The input stats and the
            // meter see only these real samples, never the silent padding.
            if (! reader->read (&buffer, 0, available, processed, true, true))
            {
                error = "reading " + input.getFullPathName() + " failed at sample " + juce::String (processed);
                return exitInput;
            }
            report.input.add (buffer, 0, available);
            if (inputMeter)
            {
                const auto t = juce::Time::getHighResolutionTicks();
                inputMeter->add (buffer, 0, available);
                loudnessTicks += juce::Time::getHighResolutionTicks() - t;
            }
        }

        const auto before = juce::Time::getHighResolutionTicks();
        plugin->processBlock (buffer, midi);
        processTicks += juce::Time::getHighResolutionTicks() - before;
        midi.clear();

        // A latency change mid-render would misalign the samples already skipped, so it fails the
        // render.
        if (plugin->getLatencySamples() != latency)
        {
            error = "the plug-in changed its latency during the render";
            return exitProcessingFailed;
        }

        // The part of this block still inside the plug-in's delay. With 64 samples of latency and
        // 512-sample blocks, the first block is written from sample 64 and later ones from 0.
        const int offset = (int) juce::jmin<juce::int64> (toSkip, n);
        toSkip -= offset;
        const int count = n - offset;
        if (count > 0)
        {
            // The stats see the raw samples before the cleanup below, so non-finite output is
            // counted in nonFinite for the summary's warning.
            report.output.add (buffer, offset, count);

            // Never hand NaN or infinity to the file writer (an integer conversion of them is undefined).
            for (int ch = 0; ch < numChannels; ++ch)
            {
                auto* data = buffer.getWritePointer (ch, offset);
                for (int i = 0; i < count; ++i)
                    if (! std::isfinite (data[i]))
                        data[i] = 0.0f;
            }

            // The output meter sees the cleaned samples, the same ones written to the file.
            if (outputMeter)
            {
                const auto t = juce::Time::getHighResolutionTicks();
                outputMeter->add (buffer, offset, count);
                loudnessTicks += juce::Time::getHighResolutionTicks() - t;
            }

            // Only samples past the skipped delay reach the file, so it ends with exactly the
            // input's length.
            if (! sampleWriter.write (buffer, offset, count))
            {
                error = "writing " + output.getFullPathName() + " failed (disk full?)";
                return exitOutput;
            }
        }

        processed += n;
        if (settings.onProgress != nullptr)
        {
            // The callback fires only when the permille changes, at most about a thousand times
            // per render. For 512 processed of 1064 it is 481.
            const int permille = (int) (1000 * processed / juce::jmax<juce::int64> (1, total));
            if (permille != lastPermille)
            {
                lastPermille = permille;
                settings.onProgress ((double) processed / (double) juce::jmax<juce::int64> (1, total));
            }
        }
    }

    plugin->releaseResources();
    plugin.reset();
    reader.reset();

    // The framework's AIFF writer has no flush (it writes its header when it ends); the WAV and
    // FLAC writers do, and FLAC's completes the stream in it.
    const bool flushed = outputKind == FileKind::aiff || writer->flush();
    writer.reset(); // completes the header and closes the file
    // The temporary replaces the target only after the writer has closed the file. If the flush or
    // the move fails, the render returns an output error and the TemporaryFile destructor deletes
    // the temporary.
    if (! flushed || ! temporary.overwriteTargetFileWithTemporary())
    {
        error = "cannot write " + output.getFullPathName();
        return exitOutput;
    }

    // Loudness results are computed after the file is in place; their time joins the per-block
    // metering time in loudnessSeconds.
    if (inputMeter && outputMeter)
    {
        const auto t = juce::Time::getHighResolutionTicks();
        report.inputLoudness = inputMeter->result();
        report.outputLoudness = outputMeter->result();
        loudnessTicks += juce::Time::getHighResolutionTicks() - t;
    }
    report.loudnessSeconds = juce::Time::highResolutionTicksToSeconds (loudnessTicks);
    report.processSeconds = juce::Time::highResolutionTicksToSeconds (processTicks);
    report.totalSeconds = juce::Time::highResolutionTicksToSeconds (juce::Time::getHighResolutionTicks() - startTicks);
    return exitSuccess;
}
} // namespace qrvrender
