// Two threads writing what the editor reads: a host that sets the state, or prepares, on a thread
// of its own while the message thread loads a preset or refreshes the spectrum display. Under
// ThreadSanitizer (which runs these) an unlocked read of the other thread's writes is reported;
// in every build what is left afterwards must be whole, not a mixture.
#include "plugin/FactoryPresets.h"
#include "plugin/PluginProcessor.h"
#include "state/PresetManager.h"
#include "support/ParameterChange.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <string>
#include <thread>

using qrvtest::setParameter;

namespace
{
float raw (QRVHmx07AudioProcessor& p, const char* id) { return p.apvts.getRawParameterValue (id)->load(); }
} // namespace

TEST (ConcurrentWriters, HostStateArrivesWhileAPresetLoads)
{
    juce::ScopedJuceInitialiser_GUI juceInit;
    const auto folder =
        juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("qrv-concurrent", "");
    ASSERT_TRUE (folder.createDirectory());

    // The host's state: drive 7, mix 0.2. The user's preset: drive 3, mix 0.8.
    juce::MemoryBlock hostState;
    {
        QRVHmx07AudioProcessor saved;
        setParameter (saved, "drive", 7.0f);
        setParameter (saved, "mix", 0.2f);
        saved.getStateInformation (hostState);
    }

    QRVHmx07AudioProcessor processor;
    PresetManager presets (processor.apvts, factoryPresets(), folder, &processor.historyLock);
    setParameter (processor, "drive", 3.0f);
    setParameter (processor, "mix", 0.8f);
    ASSERT_TRUE (presets.savePreset ("Three").wasOk());
    const int preset = presets.getCurrentIndex();
    ASSERT_FALSE (presets.getEntries()[preset].isFactory);

    constexpr int rounds = 200;
    std::atomic<bool> go{ false };
    std::thread host (
        [&]
        {
            while (! go.load())
                std::this_thread::yield();
            for (int i = 0; i < rounds; ++i)
                processor.setStateInformation (hostState.getData(), (int) hostState.getSize());
        });

    go = true;
    for (int i = 0; i < rounds; ++i)
        presets.loadPreset (preset);
    host.join();

    // Whichever came last, all of it is in effect.
    (void) processor.apvts.copyState();
    const float drive = raw (processor, "drive"), mix = raw (processor, "mix");
    auto near = [] (float a, float b) { return std::abs (a - b) < 1e-5f; };
    EXPECT_TRUE ((near (drive, 7.0f) && near (mix, 0.2f)) || (near (drive, 3.0f) && near (mix, 0.8f)))
        << "drive " << drive << ", mix " << mix;

    folder.deleteRecursively();
}

TEST (ConcurrentWriters, HostPreparesWhileTheDisplayRefreshes)
{
    AnalysisFeed feed;
    feed.prepare (48000.0, 512);
    auto& analyser = feed.spectrum;

    // The host prepares at changing rates and plays a 1 kHz sine; the message thread refreshes
    // and reads the display as the editor's timer does.
    constexpr int rounds = 60;
    std::atomic<bool> done{ false };
    std::thread host (
        [&]
        {
            juce::AudioBuffer<float> buffer (2, 512);
            for (int r = 0; r < rounds; ++r)
            {
                const double rate = r % 2 == 0 ? 44100.0 : 96000.0;
                feed.prepare (rate, 512);
                for (int b = 0; b < 12; ++b)
                {
                    for (int ch = 0; ch < 2; ++ch)
                        for (int i = 0; i < 512; ++i)
                            buffer.setSample (ch, i,
                                              0.5f
                                                  * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0
                                                                      * (b * 512 + i) / rate));
                    feed.pushBlock (buffer, 512);
                }
            }
            done = true;
        });

    // Whatever is shown is a value the analysis can give: finite, on its scale, and a fundamental
    // found at the rate its block was taken at.
    auto problemIn = [&]() -> std::string
    {
        for (int i = 0; i < SpectrumAnalyser::numResults; ++i)
        {
            const float v = analyser.smoothedResults[i];
            if (! std::isfinite (v))
                return "result " + std::to_string (i) + " is not finite";
            if (i == SpectrumAnalyser::fundamentalHz
                    ? (! juce::exactlyEqual (v, 0.0f) && std::abs (v - 1000.0f) > 50.0f)
                    : (v < 0.0f || v > 1.0f))
                return "result " + std::to_string (i) + " is " + std::to_string (v);
        }
        for (float b : analyser.smoothedBands)
            if (! (b >= 0.0f && b <= 1.0f))
                return "band at " + std::to_string (b);
        return {};
    };

    int refreshes = 0;
    std::string problem;
    while ((! done.load() || refreshes == 0) && problem.empty())
    {
        analyser.update();
        ++refreshes;
        problem = problemIn();
        std::this_thread::yield();
    }
    host.join();
    EXPECT_EQ (problem, "");

    // A prepare clears the display on the next refresh; the next block is analysed at the new rate.
    feed.prepare (48000.0, 512);
    analyser.update();
    for (float v : analyser.smoothedResults)
        EXPECT_EQ (v, 0.0f);
    for (float b : analyser.smoothedBands)
        EXPECT_EQ (b, 0.0f);

    juce::AudioBuffer<float> buffer (1, 2048);
    constexpr int bin = 43; // 1007.8 Hz at 48 kHz
    for (int i = 0; i < 2048; ++i)
        buffer.setSample (0, i, 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * bin * i / 2048.0));
    for (int start = 0; start < 2048; start += 512)
    {
        juce::AudioBuffer<float> part (buffer.getArrayOfWritePointers(), 1, start, 512);
        feed.pushBlock (part, 512);
    }
    ASSERT_TRUE (analyser.isBlockReady());
    analyser.update();
    EXPECT_DOUBLE_EQ (analyser.results[SpectrumAnalyser::fundamentalHz], bin * 48000.0 / 2048.0);
}
