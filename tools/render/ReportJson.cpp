/*
 * Builds the JSON records of a render report, writes them, and reads loudness figures back.
 * fileRecord and notRenderedRecord each build one record object, and both start with the same
 * keys: input, output, status, exit_code, error, warnings and seconds. toLine flattens one record
 * to a single unspaced line. writeReport writes a whole array of records through a temporary file.
 * loudnessOf reverses loudnessObject, so the figures written as null come back as the defaults
 * Loudness expects.
 */
#include "ReportJson.h"

#include "Dither.h"
#include "dsp/Monitoring.h"

#include <cmath>

namespace qrvrender::ReportJson
{
namespace
{
// Non-finite values, such as the -inf loudness of silence, become a void var, which JSON writes as
// null because JSON has no infinity.
juce::var number (double value) { return std::isfinite (value) ? juce::var (value) : juce::var(); }

juce::var loudnessObject (const Loudness& l)
{
    auto* o = new juce::DynamicObject();
    o->setProperty ("integrated_lufs", number (l.integratedLufs));
    o->setProperty ("range_lu", number (l.rangeLu));
    o->setProperty ("sample_peak_dbfs", number (l.samplePeakDbfs));
    o->setProperty ("true_peak_dbtp", number (l.truePeakDbtp));
    return juce::var (o);
}

juce::var strings (const juce::StringArray& list)
{
    juce::Array<juce::var> a;
    for (const auto& s : list)
        a.add (s);
    return a;
}
} // namespace

juce::var fileRecord (const Request& request, const RenderReport& report, int exitCode, const juce::String& error,
                      const juce::StringArray& warnings, double seconds)
{
    // request.settings is dereferenced without a check, so callers must set it.
    const auto& s = *request.settings;
    auto* settings = new juce::DynamicObject();
    settings->setProperty ("plugin", s.bundle.getFullPathName());
    settings->setProperty ("preset", request.presetName.isNotEmpty() ? juce::var (request.presetName) : juce::var());
    settings->setProperty ("set", strings (request.sets));
    settings->setProperty ("parameters", strings (report.parameterTexts));
    settings->setProperty ("bits", s.sampleFormat.name());
    settings->setProperty ("block", s.blockSize);
    settings->setProperty ("monitor", juce::String (listenModeNames[s.listenMode]).toLowerCase());
    // Dither is reported only for integer formats under 24 bits; float or 24-bit-and-up output
    // gets null. The seed is derived from the input's file name, so the same name always prints
    // the same seed.
    settings->setProperty ("dither", s.sampleFormat.isFloat || s.sampleFormat.bits >= 24
                                         ? juce::var()
                                         : juce::var ("tpdf, seed 0x"
                                                      + juce::String::toHexString (
                                                          (juce::int64) TpdfDither::seedFor (s.input.getFileName()))));

    auto* o = new juce::DynamicObject();
    o->setProperty ("input", s.input.getFullPathName());
    o->setProperty ("output", s.output.getFullPathName());
    o->setProperty ("status", exitCode == exitSuccess ? "done" : "failed");
    o->setProperty ("exit_code", exitCode);
    o->setProperty ("error", error.isNotEmpty() ? juce::var (error) : juce::var());
    o->setProperty ("warnings", strings (warnings));
    o->setProperty ("seconds", seconds);
    o->setProperty ("settings", juce::var (settings));
    // Audio figures are added only on success. A failed record stops at settings, even when report
    // holds partial values.
    if (exitCode == exitSuccess)
    {
        o->setProperty ("sample_rate", report.sampleRate);
        o->setProperty ("channels", report.numChannels);
        o->setProperty ("frames", report.lengthInSamples);
        o->setProperty ("latency", report.latencySamples);
        o->setProperty ("output_format",
                        juce::String (fileKindName (report.outputKind)) + " " + s.sampleFormat.description());
        o->setProperty ("input_loudness", loudnessObject (report.inputLoudness));
        o->setProperty ("output_loudness", loudnessObject (report.outputLoudness));
        o->setProperty ("plugin_seconds", report.processSeconds);
        o->setProperty ("loudness_seconds", report.loudnessSeconds);
    }
    return juce::var (o);
}

juce::var notRenderedRecord (const juce::File& input, const juce::File& output, const juce::String& status,
                             const juce::String& reason)
{
    auto* o = new juce::DynamicObject();
    o->setProperty ("input", input.getFullPathName());
    o->setProperty ("output", output.getFullPathName());
    o->setProperty ("status", status);
    // exit_code is null here, which sets skipped or interrupted records apart from rendered ones,
    // whose exit_code is always an integer.
    o->setProperty ("exit_code", juce::var());
    o->setProperty ("error", reason.isNotEmpty() ? juce::var (reason) : juce::var());
    o->setProperty ("warnings", juce::Array<juce::var>());
    o->setProperty ("seconds", 0.0);
    return juce::var (o);
}

juce::String toLine (const juce::var& record)
{
    return juce::JSON::toString (record, juce::JSON::FormatOptions{}.withSpacing (juce::JSON::Spacing::none));
}

bool writeReport (const juce::File& file, const juce::Array<juce::var>& records)
{
    juce::TemporaryFile temporary (file, juce::TemporaryFile::useHiddenFile);
    // The array is written in full to a hidden temporary file beside the target and only then
    // moved over it. If the write fails, the function returns before touching the target, so an
    // earlier report stays in place.
    if (! temporary.getFile().replaceWithText (juce::JSON::toString (juce::var (records)) + "\n"))
        return false;
    return temporary.overwriteTargetFileWithTemporary();
}

Loudness loudnessOf (const juce::var& object)
{
    auto get = [&object] (const char* key, double fallback)
    {
        const auto v = object.getProperty (key, {});
        // A missing key and a null value both give the fallback. Peaks and integrated loudness
        // fall back to minus infinity, while range falls back to 0.
        return v.isVoid() || v.isUndefined() ? fallback : (double) v;
    };
    Loudness l;
    l.integratedLufs = get ("integrated_lufs", Loudness::minusInfinity);
    l.rangeLu = get ("range_lu", 0.0);
    l.samplePeakDbfs = get ("sample_peak_dbfs", Loudness::minusInfinity);
    l.truePeakDbtp = get ("true_peak_dbtp", Loudness::minusInfinity);
    return l;
}
} // namespace qrvrender::ReportJson
