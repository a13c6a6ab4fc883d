#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** Loads a VST3 bundle the way a DAW does, through JUCE's VST3 hosting. */
namespace qrvhost
{
/** Path of the freshly built bundle (set at build time), or the one in ~/.vst3. */
juce::File defaultBundle();

/** Creates an instance of the first plug-in in the bundle; on failure returns nullptr and
    fills `error`. `bundle` may be relative. */
std::unique_ptr<juce::AudioPluginInstance> loadPlugin (const juce::File& bundle, double sampleRate, int blockSize,
                                                       juce::String& error);

/** Finds a host parameter by its string id (VST3 parameter ids are hashes of it). */
juce::AudioProcessorParameter* findParameter (juce::AudioProcessor& processor, const juce::String& id);
} // namespace qrvhost
