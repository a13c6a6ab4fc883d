/*
 * Reads and writes a one-line "zoom=<percent>" settings file. Any value not listed in choices
 * gives way to defaultPercent, and a write replaces the whole file.
 */
#include "ZoomSetting.h"

#include "state/UserFolder.h"

#include <algorithm>

namespace
{
constexpr const char* key = "zoom";
constexpr juce::int64 largestFile = 4096; // anything bigger is not ours
} // namespace

bool ZoomSetting::isChoice (int percent) noexcept
{
    return std::find (std::begin (choices), std::end (choices), percent) != std::end (choices);
}

juce::File ZoomSetting::getDefaultFile()
{
    const auto folder = UserFolder::get();
    return folder == juce::File() ? juce::File() : folder.getChildFile ("Editor.settings");
}

int ZoomSetting::load (const juce::File& file)
{
    // An empty File is what getDefaultFile returns without a user folder.
    if (file == juce::File() || ! file.existsAsFile() || file.getSize() > largestFile)
        return defaultPercent;

    juce::StringArray lines;
    lines.addLines (file.loadFileAsString());
    for (const auto& line : lines)
    {
        // Only the first line whose key is "zoom" decides. A bare "zoom" line has no '=', so it
        // yields an empty value and therefore the default.
        if (line.upToFirstOccurrenceOf ("=", false, false).trim() != key)
            continue;

        const auto value = line.fromFirstOccurrenceOf ("=", false, false).trim();
        // Up to three digits rules out signs, spaces and overflow before getIntValue: "150" gives
        // 150, "0150" is rejected, and "90" parses but is not a choice, so it gives 100.
        const bool digitsOnly = value.isNotEmpty() && value.length() <= 3 && value.containsOnly ("0123456789");
        const int percent = digitsOnly ? value.getIntValue() : 0;
        return isChoice (percent) ? percent : defaultPercent;
    }
    return defaultPercent;
}

bool ZoomSetting::save (const juce::File& file, int percent)
{
    // createDirectory also succeeds when the folder already exists.
    if (file == juce::File() || ! isChoice (percent) || file.isDirectory()
        || ! file.getParentDirectory().createDirectory())
        return false;

    // Written beside the target and moved over it, so a reader never sees half a file.
    juce::TemporaryFile temporary (file);
    return temporary.getFile().replaceWithText (juce::String (key) + "=" + juce::String (percent) + "\n")
           && temporary.overwriteTargetFileWithTemporary();
}
