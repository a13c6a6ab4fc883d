#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** Loads a VST3 or LV2 bundle the way a DAW does, through JUCE's plug-in hosting. */
namespace qrvhost
{
/** The VST3 bundle to use when none is named: the one installed beside this program
    (<prefix>/lib/vst3 for <prefix>/bin/program), else the freshly built one (path set at build
    time), else the first of ~/.vst3, /usr/local/lib/vst3 and /usr/lib/vst3 that holds it
    (~/.vst3 when none does, so errors name the usual place). */
juce::File defaultBundle();

/** The freshly built LV2 bundle (path set at build time). */
juce::File builtLv2Bundle();

/** Creates an instance of the first plug-in in the bundle: LV2 when the bundle's name ends in
    ".lv2", VST3 otherwise. On failure returns nullptr and fills `error`. `bundle` may be
    relative. */
std::unique_ptr<juce::AudioPluginInstance> loadPlugin (const juce::File& bundle, double sampleRate, int blockSize,
                                                       juce::String& error);

/** Finds a host parameter by its string id (VST3 parameter ids are hashes of it; LV2 parameter
    ids end in a colon and the id). */
juce::AudioProcessorParameter* findParameter (juce::AudioProcessor& processor, const juce::String& id);
} // namespace qrvhost
