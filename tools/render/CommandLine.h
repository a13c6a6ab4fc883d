#pragma once

#include "OfflineRender.h"

#include <juce_core/juce_core.h>

namespace qrvrender
{
/** qrv-render's command line, as given. */
struct Arguments
{
    juce::StringArray positional;
    juce::StringArray sets;
    juce::String preset;
    juce::String plugin;
    juce::String block;
    juce::String monitor;
    juce::String latency;
    juce::String bits;
    juce::String outputDir;
    juce::String filesFrom;
    juce::String suffix;
    juce::String jobs;
    juce::String report;
    bool hasSuffix = false;
    bool overwrite = false;
    bool skipExisting = false;
    bool dryRun = false;
    bool worker = false; // one file of a batch: progress and the result as lines on stdout
    bool quiet = false;
    bool help = false;
    bool listParams = false;
    bool listPresets = false;

    /** Several inputs into a folder, rather than one IN OUT pair. */
    bool isBatch() const { return outputDir.isNotEmpty() || filesFrom.isNotEmpty(); }
};

extern const char* const usageText;

/** Accepts "--opt value" and "--opt=value". Returns an error message, or empty. */
juce::String parseArguments (int argc, char** argv, Arguments& a);

/** The render settings every file shares (plug-in, block size, listening mode, sample word and
    parameters: the preset, then every --set on top of it). Input and output are left empty.
    Returns an error message, or empty. */
juce::String makeSettings (const Arguments& args, RenderSettings& settings, juce::String& presetName);

/** The options a batch hands to the render of each of its files, so that it renders exactly as
    the batch was asked to. */
juce::StringArray settingsArguments (const Arguments& args, const RenderSettings& settings);
} // namespace qrvrender
