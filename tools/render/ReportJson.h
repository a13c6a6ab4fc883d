#pragma once

#include "OfflineRender.h"

#include <juce_core/juce_core.h>

namespace qrvrender
{
/** The JSON record of one file: what --report writes (an array of them), and what a batch's render
    process hands back to the batch. Figures that do not exist (the loudness of silence, a peak of
    nothing) are null. Keys:
      input, output, status ("done", "failed", "skipped", "interrupted"), exit_code, error, warnings,
      seconds (wall time of the file), settings {plugin, preset, set, parameters, bits, block,
      monitor, dither}, sample_rate, channels, frames, latency, output_format,
      input_loudness / output_loudness {integrated_lufs, range_lu, sample_peak_dbfs, true_peak_dbtp},
      plugin_seconds, loudness_seconds. */
namespace ReportJson
{
struct Request
{
    const RenderSettings* settings = nullptr;
    juce::String presetName;
    juce::StringArray sets; // the --set arguments as given
};

/** A file that was rendered, or that failed (`report` holds what was known when it did). */
juce::var fileRecord (const Request& request, const RenderReport& report, int exitCode, const juce::String& error,
                      const juce::StringArray& warnings, double seconds);

/** A file that was not rendered: skipped, or never started because of an interrupt. */
juce::var notRenderedRecord (const juce::File& input, const juce::File& output, const juce::String& status,
                             const juce::String& reason);

/** One line of JSON. */
juce::String toLine (const juce::var& record);

/** Writes an array of records, to a temporary name first. False when the file cannot be written. */
bool writeReport (const juce::File& file, const juce::Array<juce::var>& records);

/** A loudness object as it is read back: -inf for null. */
Loudness loudnessOf (const juce::var& object);
} // namespace ReportJson
} // namespace qrvrender
