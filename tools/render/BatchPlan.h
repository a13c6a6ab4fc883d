#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace qrvrender
{
/** What a batch does with each input: where its output goes, and whether it is rendered. */
struct BatchJob
{
    juce::File input;
    juce::File output;
    bool skip = false; // the output exists and --skip-existing was given
};

struct BatchRequest
{
    juce::StringArray inputs; // as given, relative to the working folder
    juce::File outputDir;
    juce::String suffix;
    bool overwrite = false;
    bool skipExisting = false;
};

/** The inputs named in a list: one a line, blank lines and trailing carriage returns ignored. */
juce::StringArray readFileList (const juce::String& text);

/** Plans a batch: each input's output is DIR/<input's name without extension><suffix><extension>.
    Refused (a message, no jobs): no inputs, an input named twice, two inputs with one output, an
    output that is one of the inputs, an existing output without --overwrite or --skip-existing,
    an output that is a folder. Inputs that are missing or unreadable are not refused here: they
    fail on their own when rendered, and the others go on. */
juce::String planBatch (const BatchRequest& request, std::vector<BatchJob>& jobs);

/** "in -> out" lines, as --dry-run prints them. */
juce::String describePlan (const std::vector<BatchJob>& jobs);
} // namespace qrvrender
