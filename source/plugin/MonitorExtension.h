#pragma once

#include "dsp/Monitoring.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

/** The plug-in's VST3 extensions: its audio processor answers IQrvMonitorControl
    (MonitorControl.h), which hands a listening mode to `setListenMode`. Everything else is the
    framework's default. */
std::unique_ptr<juce::VST3ClientExtensions> makeMonitorExtension (std::function<void (ListenMode)> setListenMode);
