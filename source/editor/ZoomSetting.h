#pragma once

#include <juce_core/juce_core.h>

/** The editor's zoom in percent, remembered per user in a small settings file in the plug-in's
    user folder. It belongs to the person, not to the song: it is never part of the host state. */
namespace ZoomSetting
{
inline constexpr int choices[]{ 75, 100, 125, 150, 200 };
inline constexpr int defaultPercent = 100;

bool isChoice (int percent) noexcept;

/** <user folder>/Editor.settings; an empty File without a user folder. */
juce::File getDefaultFile();

/** The zoom stored in `file`; defaultPercent when the file is missing, unreadable or damaged. */
int load (const juce::File& file);

/** Stores `percent` (one of the choices) in `file`, replacing it whole; false on failure. */
bool save (const juce::File& file, int percent);
} // namespace ZoomSetting
