#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace qrvrender
{
/** Selects the plug-in's listening mode (0 OUT, 1 BAND, 2 DELTA) through its own VST3 interface
    (plugin/MonitorControl.h). False when the loaded plug-in does not offer it. */
bool selectListenMode (juce::AudioPluginInstance& plugin, int mode);
} // namespace qrvrender
