/*
 * Loads the built plug-in and drives it the way a host does, for measurements. load creates it at
 * 48 kHz and 512 frames and insists on a stereo layout and on every parameter in parameterTable.
 * prepare resets every parameter to its default, applies the settings, and pushes them through
 * with one silent block. It then releases and prepares again and returns the latency. process,
 * cpuNanosecondsPerFrame and parameterText need a successful load first, and the first two also
 * need prepare; they share the block and midi buffers.
 */
#include "HostedPlugin.h"
#include "common/CpuClock.h"

#include <cmath>
#include <numbers>

namespace qrvmeasure
{
Settings makeSettings (int curve, int choice, bool driveMax, float mix, bool autoGain, bool defaultBand)
{
    // Choices are spread evenly over 0..1: curve/2 gives 0, 0.5 and 1 for curves 0..2, and
    // choice/3 gives 0, 1/3, 2/3 and 1 for the four oversampling choices.
    Settings s{ { ParamIDs::drive, driveMax ? 1.0f : 0.0f },    { ParamIDs::mix, mix },
                { ParamIDs::mode, (float) curve / 2.0f },       { ParamIDs::oversampling, (float) choice / 3.0f },
                { ParamIDs::autoGain, autoGain ? 1.0f : 0.0f }, { ParamIDs::bypass, 0.0f } };
    if (! defaultBand)
    {
        s[ParamIDs::lowCut] = 0.0f;  // 40 Hz
        s[ParamIDs::highCut] = 1.0f; // 500 Hz
    }
    return s;
}

bool HostedPlugin::load (const juce::File& bundle, juce::String& error)
{
    plugin = qrvhost::loadPlugin (bundle, 48000.0, 512, error);
    if (plugin == nullptr)
        return false;

    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::stereo());
    layout.outputBuses.add (juce::AudioChannelSet::stereo());
    if (! plugin->setBusesLayout (layout))
    {
        error = "the plug-in refused the stereo layout";
        // After a failed load the instance is dropped, so getName returns an empty string.
        plugin.reset();
        return false;
    }
    for (const auto& info : parameterTable)
        if (qrvhost::findParameter (*plugin, juce::String (info.id.data(), info.id.size())) == nullptr)
        {
            error = "the plug-in has no parameter \"" + juce::String (info.id.data(), info.id.size()) + "\"";
            plugin.reset();
            return false;
        }
    return true;
}

int HostedPlugin::prepare (const Settings& settings, double sampleRate, int newBlockSize, bool realtime)
{
    rate = sampleRate;
    blockSize = newBlockSize;
    block.setSize (2, blockSize);
    plugin->setNonRealtime (! realtime);
    plugin->prepareToPlay (rate, blockSize);

    // Every parameter from its default, so no setting of an earlier run is left behind.
    auto set = [] (juce::AudioProcessorParameter& p, float value)
    {
        p.beginChangeGesture();
        p.setValueNotifyingHost (value);
        p.endChangeGesture();
    };
    for (auto* p : plugin->getParameters())
        set (*p, p->getDefaultValue());
    // Each id in settings must name a parameter of the plug-in, because the lookup result is
    // dereferenced directly.
    for (const auto& [id, value] : settings)
        set (*qrvhost::findParameter (*plugin, id), value);

    // VST3 hands parameter changes over with the next block; preparing again then starts from
    // the new settings with nothing gliding and the new latency reported.
    block.clear();
    plugin->processBlock (block, midi);
    // The midi buffer is cleared after every processBlock so no events carry over into the next
    // block.
    midi.clear();
    plugin->releaseResources();
    plugin->prepareToPlay (rate, blockSize);
    return plugin->getLatencySamples();
}

void HostedPlugin::process (juce::AudioBuffer<float>& audio)
{
    const int length = audio.getNumSamples();
    for (int start = 0; start < length; start += blockSize)
    {
        const int n = std::min (blockSize, length - start);
        block.setSize (2, n, false, false, true);
        for (int ch = 0; ch < 2; ++ch)
            block.copyFrom (ch, 0, audio, ch, start, n);
        plugin->processBlock (block, midi);
        midi.clear();
        for (int ch = 0; ch < 2; ++ch)
            audio.copyFrom (ch, start, block, ch, 0, n);
    }
    block.setSize (2, blockSize, false, false, true);
}

double HostedPlugin::cpuNanosecondsPerFrame (double seconds)
{
    // Two seconds of a bass-heavy stereo signal around -12 dBFS, replayed block by block.
    const int sourceLength = (int) (2.0 * rate) / blockSize * blockSize;
    juce::AudioBuffer<float> source (2, sourceLength);
    // A fixed seed gives the same noise on every run.
    juce::Random random (7);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < sourceLength; ++i)
        {
            const double t = i / rate, w = 2.0 * std::numbers::pi;
            source.setSample (ch, i,
                              (float) (0.15 * std::sin (w * (55.0 + ch) * t) + 0.1 * std::sin (w * 110.0 * t)
                                       + 0.03 * std::sin (w * 1500.0 * t) + 0.01 * (random.nextFloat() * 2.0f - 1.0f)));
        }

    // At least one block is processed. For example, 10 seconds at 48 kHz with 512 frames gives 937
    // blocks, and the source is replayed from its start whenever a block would run past its end.
    const int numBlocks = std::max (1, (int) (seconds * rate / blockSize));
    const double before = cpuclock::threadSeconds();
    for (int b = 0, position = 0; b < numBlocks; ++b)
    {
        if (position + blockSize > sourceLength)
            position = 0;
        for (int ch = 0; ch < 2; ++ch)
            block.copyFrom (ch, 0, source, ch, position, blockSize);
        position += blockSize;
        plugin->processBlock (block, midi);
        midi.clear();
    }
    const double ns = 1.0e9 * (cpuclock::threadSeconds() - before);
    // The result is per stereo frame: the CPU time is divided by blocks × blockSize, not by the
    // number of channels.
    return ns / ((double) numBlocks * blockSize);
}

juce::String HostedPlugin::parameterText (const juce::String& id)
{
    // The plug-in's label, when it has one, follows the value text after a space; an unknown id
    // gives an empty string.
    if (auto* p = qrvhost::findParameter (*plugin, id))
        return p->getCurrentValueAsText() + (p->getLabel().isNotEmpty() ? " " + p->getLabel() : juce::String());
    return {};
}
} // namespace qrvmeasure
