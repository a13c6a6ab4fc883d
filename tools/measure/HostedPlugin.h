#pragma once

#include "PluginHost.h"
#include "plugin/ParameterModel.h"

#include <map>
#include <memory>

namespace qrvmeasure
{
/** Parameter settings by string id, as normalised host values (0..1). */
using Settings = std::map<juce::String, float>;

inline constexpr auto& curveNames = ParameterChoices::modes;
inline constexpr auto& choiceNames = ParameterChoices::oversampling;

/** Settings for one measurement: curve (0..2), oversampling choice (0..3), drive and mix at the
    ends of their ranges, the widest band (Low Cut 40 Hz, High Cut 500 Hz) unless `defaultBand`,
    auto gain as given, bypass off. Output, tone and presence stay at their defaults. */
Settings makeSettings (int curve, int choice, bool driveMax, float mix, bool autoGain, bool defaultBand = false);

/** The built plug-in loaded through JUCE's VST3 hosting, driven as a DAW drives it: parameters
    through the host interface (each run from the defaults), then release and prepare again, so every run
    starts from its settings with no glide or oversampling crossfade in progress. */
class HostedPlugin
{
public:
    bool load (const juce::File& bundle, juce::String& error);

    /** Applies the settings and prepares at this rate and block size; returns the latency the
        plug-in then reports. */
    int prepare (const Settings& settings, double sampleRate, int blockSize, bool realtime = false);

    /** Processes the stereo `audio` in place, block by block, after prepare(). */
    void process (juce::AudioBuffer<float>& audio);

    /** CPU time of the calling thread spent in processBlock for `seconds` of a steady stereo
        signal, in ns per frame, after prepare(). */
    double cpuNanosecondsPerFrame (double seconds);

    /** The text the plug-in shows for a parameter now. */
    juce::String parameterText (const juce::String& id);

    juce::String getName() const { return plugin != nullptr ? plugin->getName() : juce::String(); }

private:
    std::unique_ptr<juce::AudioPluginInstance> plugin;
    juce::AudioBuffer<float> block;
    juce::MidiBuffer midi;
    double rate = 48000.0;
    int blockSize = 512;
};
} // namespace qrvmeasure
