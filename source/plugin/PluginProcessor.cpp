#include "PluginProcessor.h"
#include "FactoryPresets.h"
#include "MonitorExtension.h"
#include "ParameterLayout.h"
#include "ParameterSnapshot.h"
#include "ParameterText.h"
#include "SettingsSlots.h"
#include "state/LatencyElement.h"
#include "state/StoredParameters.h"
#include "state/StrictUtf8.h"
#include "editor/PluginEditor.h"

#include <cmath>
#include <utility>
#include <thread>

namespace
{
/** The text of a framework state blob (getXmlFromBinary's magic, length, text), refusing text
    that is not strict UTF-8 (the framework's own check lets broken sequences through, and its XML
    parser then steps over the end of the text); readStoredParameters checks the rest. */
juce::String readStateText (const void* data, int sizeInBytes)
{
    constexpr juce::uint32 magic = 0x21324356;
    if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != magic)
        return {};
    const auto length = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));
    if (length <= 0)
        return {};

    const auto* text = static_cast<const char*> (data) + 8;
    const int textSize = juce::jmin (sizeInBytes - 8, length);
    if (! isStrictUtf8 (text, (std::size_t) textSize))
        return {};
    return juce::String::fromUTF8 (text, textSize);
}
} // namespace

QRVHmx07AudioProcessor::QRVHmx07AudioProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    , apvts (*this, &undoManager, "PARAMETERS", createParameterLayout())
    , presetManager (apvts, factoryPresets(), &historyLock)
{
    for (size_t i = 0; i < parameterValues.size(); ++i)
        parameterValues[i] = apvts.getRawParameterValue (ParameterText::idOf (parameterTable[i]));
    bypassParameter = dynamic_cast<juce::AudioParameterBool*> (apvts.getParameter (ParamIDs::bypass));
    vst3Extension = makeMonitorExtension ([this] (ListenMode mode) { setListenMode (mode); });
    startTimer (latencyPollMs);
}

QRVHmx07AudioProcessor::~QRVHmx07AudioProcessor()
{
    // A host may destroy the processor on a thread other than the message thread (LV2 does): a
    // poll already running there is waited for, and one about to start does nothing.
    closing.store (true);
    stopTimer();
    while (polling.load())
        std::this_thread::yield();
}

void QRVHmx07AudioProcessor::timerCallback()
{
    polling.store (true);
    if (! closing.load())
        reportLatency();
    polling.store (false);
}

juce::AudioProcessorValueTreeState::ParameterLayout QRVHmx07AudioProcessor::createParameterLayout()
{
    return createQrvParameterLayout();
}

const juce::String QRVHmx07AudioProcessor::getName() const { return "QRV-HMX07"; }
double QRVHmx07AudioProcessor::getTailLengthSeconds() const { return 0.0; }
bool QRVHmx07AudioProcessor::acceptsMidi() const { return false; }
bool QRVHmx07AudioProcessor::producesMidi() const { return false; }
// JUCE's LV2 wrapper writes the host's "enabled" port into the host bypass parameter before every
// block, which would overrule the Bypass control the same hosts offer beside it (set or automated,
// it would do nothing). So the LV2 names no host bypass parameter: the wrapper then calls
// processBlockBypassed while the port is off, and Bypass stays a control of its own; both bypass.
juce::AudioProcessorParameter* QRVHmx07AudioProcessor::getBypassParameter() const
{
    return wrapperType == wrapperType_LV2 ? nullptr : bypassParameter;
}
juce::VST3ClientExtensions* QRVHmx07AudioProcessor::getVST3ClientExtensions() { return vst3Extension.get(); }
bool QRVHmx07AudioProcessor::hasEditor() const { return true; }
juce::AudioProcessorEditor* QRVHmx07AudioProcessor::createEditor() { return new QRVHmx07AudioProcessorEditor (*this); }
int QRVHmx07AudioProcessor::getNumPrograms() { return 1; }
int QRVHmx07AudioProcessor::getCurrentProgram() { return 0; }
void QRVHmx07AudioProcessor::setCurrentProgram (int) {}
const juce::String QRVHmx07AudioProcessor::getProgramName (int) { return "Default"; }
void QRVHmx07AudioProcessor::changeProgramName (int, const juce::String&) {}
void QRVHmx07AudioProcessor::releaseResources() {}

// Hosts call this when processing stops (never during a block): what plays next starts clean, at
// the settings it arrives with.
void QRVHmx07AudioProcessor::reset() { engine.reset(); }

bool QRVHmx07AudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto out = layouts.getMainOutputChannelSet();
    if (out != juce::AudioChannelSet::mono() && out != juce::AudioChannelSet::stereo())
        return false;
    return layouts.getMainInputChannelSet() == out;
}

SaturationParameters QRVHmx07AudioProcessor::readParameters() const noexcept
{
    ParameterValues values;
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = parameterValues[i]->load();
    return snapshotOf (values);
}

void QRVHmx07AudioProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    auto channelsOf = [] (const juce::AudioProcessor::Bus* bus)
    { return bus != nullptr ? bus->getNumberOfChannels() : 0; };
    const int numChannels = juce::jmax (channelsOf (getBus (true, 0)), channelsOf (getBus (false, 0)));

    engine.setParameters (readParameters());
    engine.setMonitoring ({ listenMode.load(), comparing.load() });
    engine.setFixedLatency (fixedLatency.load());
    engine.prepare (sampleRate, maximumExpectedSamplesPerBlock, numChannels);
    analysisFeed.prepare (sampleRate, maximumExpectedSamplesPerBlock);
    prepared = true;
    engineLatency.store (engine.getLatencySamples());
    reportLatency();
}

void QRVHmx07AudioProcessor::reportLatency()
{
    // The timer and a host preparing on a thread of its own must not interleave: the timer could
    // otherwise read the value from before the preparation and report it after it.
    const juce::ScopedLock lock (latencyReportLock);
    setLatencySamples (engineLatency.load());
}

void QRVHmx07AudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    if (wrapperType == wrapperType_LV2)
        followLv2HostBypass (false);
    process (buffer, bypassParameter != nullptr && bypassParameter->get());
}

void QRVHmx07AudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    if (wrapperType == wrapperType_LV2)
        followLv2HostBypass (true);
    process (buffer, true);
}

// The Bypass control shows what the LV2 host's "enabled" port does: turned on while the port is
// off, and off again when the port turns back on, unless it was on before; otherwise it is the
// user's (and automation's) alone.
void QRVHmx07AudioProcessor::followLv2HostBypass (bool hostBypassed)
{
    if (bypassParameter == nullptr)
        return;
    if (hostBypassed)
    {
        if (! bypassParameter->get())
        {
            bypassParameter->setValueNotifyingHost (1.0f);
            lv2BypassFromHost = true;
        }
    }
    else if (std::exchange (lv2BypassFromHost, false) && bypassParameter->get())
    {
        bypassParameter->setValueNotifyingHost (0.0f);
    }
}

void QRVHmx07AudioProcessor::process (juce::AudioBuffer<float>& buffer, bool bypassed)
{
    juce::ScopedNoDenormals noDenormals;

    const int numSamples = buffer.getNumSamples();
    for (int ch = getTotalNumInputChannels(); ch < juce::jmin (getTotalNumOutputChannels(), buffer.getNumChannels());
         ++ch)
        buffer.clear (ch, 0, numSamples);

    // Nothing is sized before prepareToPlay: a host that processes first hears its input.
    if (! prepared)
        return;

    analysisFeed.measureLevels (buffer, true);

    // Bypassed, the engine plays the input delayed by the latency the host compensates (and
    // crossfades to and from it); a new oversampling choice is reported once bypass ends.
    auto snapshot = readParameters();
    snapshot.bypass = bypassed;
    engine.setParameters (snapshot);
    engine.setMonitoring ({ listenMode.load(), comparing.load() });
    engine.setFixedLatency (fixedLatency.load());
    engine.process (buffer);
    // After the block: the first block after a start takes its oversampling choice at once.
    engineLatency.store (engine.getLatencySamples(), std::memory_order_relaxed);
    compareMatchDb.store (engine.getCompareMatchDb());
    analysisFeed.pushBlock (buffer, numSamples);
    analysisFeed.measureLevels (buffer, false);
}

void QRVHmx07AudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const juce::ScopedLock lock (historyLock);
    if (const auto xml = SettingsSlots (apvts, undoManager, activeSlot).saveState())
    {
        (void) LatencyElement::takeFrom (*xml); // only the processor's own choice is saved
        LatencyElement::appendTo (*xml, fixedLatency.load());
        copyXmlToBinary (*xml, destData);
    }
}

void QRVHmx07AudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto text = readStateText (data, sizeInBytes);
    if (text.isEmpty())
        return;

    const auto stored = readStoredParameters (text, apvts);
    if (stored.tree != nullptr)
    {
        const juce::ScopedLock lock (historyLock);
        fixedLatency.store (LatencyElement::takeFrom (*stored.tree));
        SettingsSlots (apvts, undoManager, activeSlot).restore (*stored.tree);
    }
}

void QRVHmx07AudioProcessor::selectSlot (SettingsSlot slot)
{
    const juce::ScopedLock lock (historyLock);
    SettingsSlots (apvts, undoManager, activeSlot).select (slot);
}

void QRVHmx07AudioProcessor::copySlot (SettingsSlot from, SettingsSlot to)
{
    const juce::ScopedLock lock (historyLock);
    SettingsSlots (apvts, undoManager, activeSlot).copy (from, to);
}
