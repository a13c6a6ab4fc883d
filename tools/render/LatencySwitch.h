#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace qrvrender
{
/** Makes the hosted plug-in's latency fixed (the largest of the oversampling choices), the way a
    DAW does when it opens a project saved with that choice: through the plug-in's state. Call
    before preparing. False when the state is not the plug-in's (a different version?). */
bool selectFixedLatency (juce::AudioPluginInstance& plugin);
} // namespace qrvrender
