/*
 * Turns a list of input names into render jobs and checks them before anything is written.
 * readFileList splits text into names. planBatch resolves each name against the working directory
 * and refuses duplicate inputs, outputs that would hit an input or each other, and outputs that
 * are folders or already exist. describePlan prints the resulting input-to-output pairs.
 */
#include "BatchPlan.h"

#include <map>

namespace qrvrender
{
juce::StringArray readFileList (const juce::String& text)
{
    juce::StringArray names;
    for (auto line : juce::StringArray::fromLines (text))
    {
        // Only a trailing carriage return is removed. Other leading and trailing spaces stay in
        // the name, and whitespace-only lines are dropped.
        line = line.trimCharactersAtEnd ("\r");
        if (line.trim().isNotEmpty())
            names.add (line);
    }
    return names;
}

juce::String planBatch (const BatchRequest& request, std::vector<BatchJob>& jobs)
{
    jobs.clear();
    if (request.inputs.isEmpty())
        return "no input files given";

    const auto cwd = juce::File::getCurrentWorkingDirectory();
    std::map<juce::String, juce::String> inputs;  // full path -> as given
    std::map<juce::String, juce::String> outputs; // full path -> input
    // All inputs are gathered first, so an output that matches an input listed later is still
    // caught.
    for (const auto& name : request.inputs)
    {
        const auto input = cwd.getChildFile (name);
        if (! inputs.emplace (input.getFullPathName(), name).second)
            return "the input " + input.getFullPathName() + " is named twice";
    }

    for (const auto& name : request.inputs)
    {
        BatchJob job;
        job.input = cwd.getChildFile (name);
        // With suffix "_r", the input take.wav becomes take_r.wav inside outputDir.
        job.output = request.outputDir.getChildFile (job.input.getFileNameWithoutExtension() + request.suffix
                                                     + job.input.getFileExtension());
        const auto outPath = job.output.getFullPathName();

        // This happens, for example, when outputDir is the input's own folder and the suffix is
        // empty.
        if (inputs.count (outPath) > 0)
            return "the output " + outPath + " would overwrite an input: choose another --output-dir or a --suffix";
        if (const auto [it, added] = outputs.emplace (outPath, job.input.getFullPathName()); ! added)
            return job.input.getFullPathName() + " and " + it->second + " would both be rendered to " + outPath
                   + ": render them into separate folders";
        if (job.output.isDirectory())
            return "the output " + outPath + " is a folder";
        // skipExisting wins over overwrite when both are given.
        if (job.output.exists())
        {
            if (request.skipExisting)
                job.skip = true;
            else if (! request.overwrite)
                return "the output " + outPath + " exists already: give --overwrite to replace it, or --skip-existing";
        }
        // When an error is returned, jobs keeps the jobs planned before the failing name.
        jobs.push_back (job);
    }
    return {};
}

juce::String describePlan (const std::vector<BatchJob>& jobs)
{
    juce::String text;
    for (const auto& job : jobs)
        text << job.input.getFullPathName() << " -> " << job.output.getFullPathName()
             << (job.skip              ? "  (exists, skipped)"
                 : job.output.exists() ? "  (exists, overwritten)"
                                       : "")
             << "\n";
    return text;
}
} // namespace qrvrender
