/*
 * Helpers for the host-level tests: scaling of test work, bundle lookup, loading and preparing
 * plug-ins, setting parameters as host automation, a repeatable test signal, sample checks, and
 * processing on a second thread. loadPrepared must be called before a plug-in is processed.
 * runOnAudioThread blocks the caller until its body finishes and keeps pumping messages meanwhile.
 * BackgroundAudio starts processing in its constructor and keeps going until stop() or
 * destruction.
 */
#include "HostTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <sstream>

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
// Clang reports sanitizers through __has_feature; GCC defines the macros checked below, so either
// compiler sets the same flag.
#define QRV_HOST_TEST_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QRV_HOST_TEST_SANITIZED 1
#endif

namespace qrvhosttest
{
double workScale()
{
    // atof gives 0 for text it cannot parse, so an unparsable, zero or negative value falls
    // through to the build default.
    if (const char* text = std::getenv ("QRV_HOST_TEST_SCALE"))
        if (const double value = std::atof (text); value > 0.0)
            return value;
#ifdef QRV_HOST_TEST_SANITIZED
    return 0.1;
#else
    return 1.0;
#endif
}

// Rounds, then applies the floor: 200 at scale 0.1 gives 20, and with minimum 50 the result is 50.
int scaled (int count, int minimum) { return std::max (minimum, (int) std::lround (count * workScale())); }

namespace
{
juce::File bundleFromEnvironment (const char* variable, const juce::File& otherwise)
{
    // An empty variable counts as unset; a relative path is resolved against the working
    // directory.
    if (const char* path = std::getenv (variable); path != nullptr && *path != 0)
        return juce::File::getCurrentWorkingDirectory().getChildFile (path);
    return otherwise;
}
} // namespace

juce::File vst3Bundle() { return bundleFromEnvironment ("QRV_TEST_VST3_BUNDLE", qrvhost::defaultBundle()); }

juce::File lv2Bundle() { return bundleFromEnvironment ("QRV_TEST_LV2_BUNDLE", qrvhost::builtLv2Bundle()); }

std::unique_ptr<juce::AudioPluginInstance> loadPrepared (double sampleRate, int blockSize, const juce::File& bundle)
{
    juce::String error;
    auto plugin = qrvhost::loadPlugin (bundle, sampleRate, blockSize, error);
    // EXPECT rather than ASSERT, so the test goes on after a failure and callers must check for
    // nullptr themselves.
    EXPECT_NE (plugin, nullptr) << error;
    if (plugin == nullptr)
        return nullptr;

    EXPECT_EQ (plugin->getTotalNumInputChannels(), 2);
    EXPECT_EQ (plugin->getTotalNumOutputChannels(), 2);
    plugin->prepareToPlay (sampleRate, blockSize);
    return plugin;
}

void reprepare (juce::AudioPluginInstance& plugin, double sampleRate, int blockSize)
{
    plugin.releaseResources();
    plugin.prepareToPlay (sampleRate, blockSize);
}

juce::AudioProcessorParameter& parameter (juce::AudioProcessor& plugin, const juce::String& id)
{
    if (auto* p = qrvhost::findParameter (plugin, id))
        return *p;

    ADD_FAILURE() << "no host parameter \"" << id << "\"";
    // Static, so the returned reference stays valid after return; every missing id gets this same
    // shared object.
    static juce::AudioParameterFloat dummy (juce::ParameterID{ "dummy", 1 }, "Dummy", 0.0f, 1.0f, 0.0f);
    return dummy;
}

void setNormalised (juce::AudioProcessor& plugin, const juce::String& id, float value)
{
    auto& p = parameter (plugin, id);
    p.beginChangeGesture();
    p.setValueNotifyingHost (value);
    p.endChangeGesture();
}

void setChoice (juce::AudioProcessor& plugin, const juce::String& id, int index, int numChoices)
{
    // Spreads the indices evenly over 0..1: with 4 choices, index 2 gives 2 / 3 ≈ 0.667.
    setNormalised (plugin, id, (float) index / (float) (numChoices - 1));
}

TestSignal::TestSignal (double sampleRate, int seed)
    : rate (sampleRate)
    , random (seed)
{
}

void TestSignal::fill (juce::AudioBuffer<float>& buffer, int startSample, int numSamples)
{
    constexpr double twoPi = juce::MathConstants<double>::twoPi;
    // position is kept between calls, so consecutive fills continue the tones without a phase
    // jump.
    for (int i = 0; i < numSamples; ++i, ++position)
    {
        const double t = (double) position / rate;
        const float tones = (float) (0.4 * std::sin (twoPi * 70.0 * t) + 0.25 * std::sin (twoPi * 190.0 * t)
                                     + 0.15 * std::sin (twoPi * 1300.0 * t));
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            buffer.setSample (ch, startSample + i,
                              tones * (ch == 0 ? 1.0f : 0.8f) + 0.1f * (random.nextFloat() - 0.5f));
    }
}

std::string findBadSample (const juce::AudioBuffer<float>& buffer, int numSamples)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
    {
        const float* data = buffer.getReadPointer (ch);
        for (int i = 0; i < numSamples; ++i)
        {
            const float x = data[i];
            // Subnormal values fail too, not only NaN and infinity.
            const bool bad = ! std::isfinite (x) || std::fpclassify (x) == FP_SUBNORMAL;
            if (bad)
            {
                std::ostringstream out;
                out << "channel " << ch << ", sample " << i << " is " << x
                    << (std::isfinite (x) ? " (denormal)" : " (not finite)");
                return out.str();
            }
        }
    }
    return {};
}

float peak (const juce::AudioBuffer<float>& buffer, int numSamples)
{
    float result = 0.0f;
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        result = std::max (result, buffer.getMagnitude (ch, 0, numSamples));
    return result;
}

void runOnAudioThread (const std::function<void()>& body)
{
    std::atomic<bool> done{ false };
    std::thread audio (
        [&]
        {
            body();
            done = true;
        });
    // The caller keeps running the message loop while body runs on the other thread. One more pump
    // after join delivers whatever was posted near the end.
    while (! done.load())
        pumpMessages (5);
    audio.join();
    pumpMessages (5);
}

bool haveDisplay()
{
    const char* display = std::getenv ("DISPLAY");
    return display != nullptr && *display != 0;
}

BackgroundAudio::BackgroundAudio (juce::AudioProcessor& p, double sampleRate, int blockSize)
    : plugin (p)
{
    thread = std::thread (
        [this, sampleRate, blockSize]
        {
            TestSignal signal (sampleRate, 7);
            juce::AudioBuffer<float> buffer (2, blockSize);
            juce::MidiBuffer midi;
            while (running.load())
            {
                signal.fill (buffer, 0, blockSize);
                plugin.processBlock (buffer, midi);
                // Only the first problem is kept; firstProblem is written on this thread and is
                // meant to be read only after stop().
                if (firstProblem.empty())
                    firstProblem = findBadSample (buffer, blockSize);
                ++blocks;
            }
        });
}

BackgroundAudio::~BackgroundAudio() { stop(); }

void BackgroundAudio::stop()
{
    // Clearing running ends the loop after the current block. A second call finds the thread not
    // joinable and returns, so the destructor can call stop() again.
    running = false;
    if (thread.joinable())
        thread.join();
}
} // namespace qrvhosttest
