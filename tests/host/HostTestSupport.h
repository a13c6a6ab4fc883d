#pragma once

#include "PluginHost.h"
#include "support/MessagePump.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

/** Helpers shared by the host-level tests: they drive the built bundles through JUCE's VST3 and
    LV2 hosting, exactly as a DAW does. */
namespace qrvhosttest
{
inline constexpr const char* oversamplingNames[]{ "1X", "2X", "4X", "8X" };

/** How much work the long-running tests do: 1 normally, 0.1 in sanitizer builds (which run the
    same code paths 20 to 50 times slower; they are there to find memory and threading faults,
    not to measure). The variable QRV_HOST_TEST_SCALE overrides it. */
double workScale();

/** `count` scaled by workScale(), at least `minimum`. */
int scaled (int count, int minimum);

/** The VST3 and LV2 bundles under test: the freshly built ones, or those named by the variables
    QRV_TEST_VST3_BUNDLE and QRV_TEST_LV2_BUNDLE (e.g. unpacked from the Debian package). */
juce::File vst3Bundle();
juce::File lv2Bundle();

/** Loads a bundle (stereo in and out) and prepares it; nullptr (and a test failure) when it
    cannot be loaded. */
std::unique_ptr<juce::AudioPluginInstance> loadPrepared (double sampleRate, int blockSize,
                                                         const juce::File& bundle = vst3Bundle());

/** What a host does on a rate or block-size change: release, then prepare again. */
void reprepare (juce::AudioPluginInstance& plugin, double sampleRate, int blockSize);

/** The host parameter with this string id; fails the test (and returns a dummy) if missing. */
juce::AudioProcessorParameter& parameter (juce::AudioProcessor& plugin, const juce::String& id);

/** Sets a parameter as host automation does (normalised 0..1). */
void setNormalised (juce::AudioProcessor& plugin, const juce::String& id, float value);

/** Sets a choice parameter to the entry with this index. */
void setChoice (juce::AudioProcessor& plugin, const juce::String& id, int index, int numChoices);

/** A deterministic stereo test signal: a 70 Hz and a 190 Hz tone inside the processed band,
    a 1.3 kHz tone above it and some noise; peak about 0.9. */
class TestSignal
{
public:
    explicit TestSignal (double sampleRate, int seed = 1);
    void fill (juce::AudioBuffer<float>& buffer, int startSample, int numSamples);

private:
    double rate;
    juce::int64 position = 0;
    juce::Random random;
};

/** Empty when every sample in the first numSamples of each channel is finite and not
    denormal; otherwise a description of the first offending one. */
std::string findBadSample (const juce::AudioBuffer<float>& buffer, int numSamples);

/** Largest magnitude over the first numSamples of every channel. */
float peak (const juce::AudioBuffer<float>& buffer, int numSamples);

/** Runs `body` on a new thread, as a host's audio thread, while the calling (message) thread
    keeps the message loop going; returns when `body` has finished. */
void runOnAudioThread (const std::function<void()>& body);

/** Runs the message loop (host and plug-in messages) on the calling thread for a while. */
using qrvtest::pumpMessages;

/** True when an X display is available, so editors can be put on screen. */
bool haveDisplay();

/** Processes the test signal block after block on its own thread, like a host's audio
    thread, until stopped; checks every output sample. */
class BackgroundAudio
{
public:
    BackgroundAudio (juce::AudioProcessor& plugin, double sampleRate, int blockSize);
    ~BackgroundAudio();

    void stop();
    juce::int64 blocksProcessed() const noexcept { return blocks.load(); }
    /** After stop(): the first bad output sample seen, or empty. */
    const std::string& problem() const noexcept { return firstProblem; }

private:
    juce::AudioProcessor& plugin;
    std::atomic<bool> running{ true };
    std::atomic<juce::int64> blocks{ 0 };
    std::string firstProblem;
    std::thread thread;
};
} // namespace qrvhosttest
