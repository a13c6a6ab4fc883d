// qrv-bench: what the saturation engine costs per stereo frame at each oversampling choice,
// against the floor that the design fixes (the bare up- and down-sampling round trip of the same
// juce::dsp::Oversampling), what a block costs while bypassed, what compare's loudness measuring
// (part of every engine figure) costs on its own, and what one spectrum analysis costs.
//
//   qrv-bench [--seconds S] [--repeats N] [--json FILE] [--only 1X|2X|4X|8X]
//
// --only measures one choice (and skips the bypassed blocks and the spectrum), e.g. for a run
// under valgrind --tool=callgrind.
//
// Times are thread CPU time, so other processes on the machine disturb them less than wall time.

#include "plugin/ParameterSnapshot.h"
#include "dsp/DryDelay.h"
#include "dsp/SaturationEngine.h"
#include "dsp/ShortTermLoudness.h"
#include "dsp/SpectrumAnalyser.h"

#include "common/CpuClock.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iostream>
#include <sstream>
#include <vector>

namespace
{
// Fixes the source length, the block counts and the meaning of every realtime factor.
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int numChannels = 2;
// The index into these names is also passed as the stage count of juce::dsp::Oversampling below,
// so index n means a factor of 2^n.
constexpr auto& choiceNames = ParameterChoices::oversampling;

using cpuclock::cpuModel;
using cpuclock::threadSeconds;

/** Two seconds of a stereo bass-heavy signal around -12 dBFS, replayed block by block. */
juce::AudioBuffer<float> makeSource()
{
    // Two seconds: 96000 samples per channel.
    juce::AudioBuffer<float> source (numChannels, 2 * (int) sampleRate);
    // A fixed seed, so every run replays the same noise.
    juce::Random random (7);
    for (int ch = 0; ch < numChannels; ++ch)
    {
        auto* d = source.getWritePointer (ch);
        for (int i = 0; i < source.getNumSamples(); ++i)
        {
            const double t = i / sampleRate;
            // 55 Hz on the left and 56 Hz on the right, so the channels differ. The amplitudes sum
            // to a peak of at most 0.29.
            d[i] = (float) (0.15 * std::sin (juce::MathConstants<double>::twoPi * (55.0 + ch) * t)
                            + 0.1 * std::sin (juce::MathConstants<double>::twoPi * 110.0 * t)
                            + 0.03 * std::sin (juce::MathConstants<double>::twoPi * 1500.0 * t)
                            + 0.01 * (random.nextFloat() * 2.0f - 1.0f));
        }
    }
    return source;
}

// Replays the source in blocks of `size`, wrapping at its end. The buffer is processed in place,
// so each block is copied again from the source before it is handed on.
struct Runner
{
    const juce::AudioBuffer<float>& source;
    int size = blockSize;
    // Must stay declared after `size`, since it is built from it.
    juce::AudioBuffer<float> buffer{ numChannels, size };
    int position = 0;

    void nextBlock()
    {
        // 96000 / 512 = 187.5, so at 512 samples the last half block is never used and the
        // position restarts after 187 blocks. At 128 samples the source divides evenly (750
        // blocks).
        if (position + size > source.getNumSamples())
            position = 0;
        for (int ch = 0; ch < numChannels; ++ch)
            buffer.copyFrom (ch, 0, source, ch, position, size);
        position += size;
    }

    /** CPU seconds for numBlocks blocks of `process`. */
    template <typename Fn>
    double time (int numBlocks, Fn&& process)
    {
        juce::ScopedNoDenormals noDenormals; // as the processor does for every block
        // The timed span includes nextBlock's copy, so engine, floor and bypassed figures all
        // carry the same copying cost.
        const double start = threadSeconds();
        for (int b = 0; b < numBlocks; ++b)
        {
            nextBlock();
            process (buffer);
        }
        return threadSeconds() - start;
    }
};

// Takes a copy to sort. An even count averages the two middle values; an empty vector gives 0.
double median (std::vector<double> v)
{
    std::sort (v.begin(), v.end());
    const size_t n = v.size();
    return n == 0 ? 0.0 : (n % 2 == 1 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]));
}

double minimum (const std::vector<double>& v) { return v.empty() ? 0.0 : *std::min_element (v.begin(), v.end()); }

// A vector left empty means that figure was not measured for the choice; the table and the JSON
// skip it or print a dash or null.
struct ChoiceResult
{
    std::vector<double> engineNs, floorNs; // per stereo frame, one entry per repeat
    std::vector<double> bypassedNs;        // per block while bypassed, one entry per repeat
    std::vector<double> smallBlockNs;      // per stereo frame in 128-sample blocks
};

// Divides blockSize, so four small blocks cover exactly one full block and the small-block figure
// can be divided by the same frame count.
constexpr int smallBlockSize = 128;

// printf-style formatting with `places` decimals.
juce::String fixed (double v, int places)
{
    char text[64];
    std::snprintf (text, sizeof (text), "%.*f", places, v);
    return text;
}

/** Seconds of audio per second of CPU, for a cost in ns per frame. */
double realtimeFactor (double nsPerFrame) { return nsPerFrame > 0.0 ? 1.0e9 / (nsPerFrame * sampleRate) : 0.0; }
} // namespace

int main (int argc, char** argv)
{
    double seconds = 10.0;
    int repeats = 9;
    std::string jsonPath;
    // -1 means every choice is measured.
    int only = -1;
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        // A flag with no value after it, an unknown flag, or an --only name not in choiceNames
        // (which leaves `only` at -1) ends in the usage text and exit code 2.
        if (arg == "--seconds" && i + 1 < argc)
            seconds = std::atof (argv[++i]);
        else if (arg == "--repeats" && i + 1 < argc)
            repeats = std::atoi (argv[++i]);
        else if (arg == "--json" && i + 1 < argc)
            jsonPath = argv[++i];
        else if (arg == "--only" && i + 1 < argc
                 && (only = juce::StringArray (choiceNames, (int) std::size (choiceNames)).indexOf (argv[i + 1])) >= 0)
            ++i;
        else
        {
            std::cerr << "usage: qrv-bench [--seconds S] [--repeats N] [--json FILE] [--only 1X|2X|4X|8X]\n";
            return 2;
        }
    }
    // atof and atoi give 0 for text that is not a number, which these clamps turn into 0.1 s and 1
    // run.
    seconds = std::clamp (seconds, 0.1, 600.0);
    repeats = std::clamp (repeats, 1, 99);

    const auto source = makeSource();
    // With the defaults: 10 * 48000 / 512 = 937.5, truncated to 937 blocks, which is 479744 frames
    // per run.
    const int numBlocks = std::max (1, (int) (seconds * sampleRate / blockSize));
    const double frames = (double) numBlocks * blockSize;
    // 0.5 s gives 46 untimed blocks.
    const int warmupBlocks = (int) (0.5 * sampleRate / blockSize);

    std::vector<ChoiceResult> results (4);
    for (int index = 0; index < 4; ++index)
    {
        if (only >= 0 && index != only)
            continue;

        // Default settings except the oversampling choice; parameters handed over per block as
        // the processor does.
        auto params = defaultSnapshot();
        params.oversamplingIndex = index;
        SaturationEngine engine;
        engine.setParameters (params);
        // Parameters are set before prepare, so the engine is prepared with the chosen
        // oversampling already in place.
        engine.prepare (sampleRate, blockSize, numChannels);

        // At 1X there is no round trip to measure: this stays null and the table prints dashes.
        std::unique_ptr<juce::dsp::Oversampling<float>> floor;
        if (index > 0)
        {
            // `index` stages give a factor of 2^index. The last two arguments ask for maximum
            // quality and an integer latency.
            floor = std::make_unique<juce::dsp::Oversampling<float>> (
                (size_t) numChannels, (size_t) index, juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple, true,
                true);
            floor->initProcessing (blockSize);
        }

        // One runner serves engine, floor and bypassed alike, so each timing goes on from where
        // the previous one left off in the source.
        Runner runner{ source };
        auto runEngine = [&] (juce::AudioBuffer<float>& b)
        {
            // Handing over the parameters inside the timed lambda puts that per-block cost into
            // the engine figure.
            engine.setParameters (params);
            engine.process (b);
        };
        auto runFloor = [&] (juce::AudioBuffer<float>& b)
        {
            // Up and then down in place; the result is thrown away, since only the time matters.
            juce::dsp::AudioBlock<float> block (b);
            floor->processSamplesUp (block);
            floor->processSamplesDown (block);
        };

        // The same choice bypassed: the input delayed by the latency, the path at rest.
        auto bypassedParams = params;
        bypassedParams.bypass = true;
        // A separate engine keeps bypass state out of the engine being measured.
        SaturationEngine bypassedEngine;
        bypassedEngine.setParameters (bypassedParams);
        bypassedEngine.prepare (sampleRate, blockSize, numChannels);
        auto runBypassed = [&] (juce::AudioBuffer<float>& b)
        {
            bypassedEngine.setParameters (bypassedParams);
            bypassedEngine.process (b);
        };

        // Untimed warm-up: the returned seconds are discarded.
        runner.time (warmupBlocks, runEngine);
        if (floor != nullptr)
            runner.time (warmupBlocks, runFloor);
        // Under --only the bypassed and small-block figures are skipped.
        const bool measureBypassed = only < 0;
        if (measureBypassed)
            runner.time (warmupBlocks, runBypassed);

        // A host running small blocks: how many instances one core could carry.
        SaturationEngine smallBlockEngine;
        smallBlockEngine.setParameters (params);
        smallBlockEngine.prepare (sampleRate, smallBlockSize, numChannels);
        Runner smallRunner{ source, smallBlockSize };
        auto runSmallBlocks = [&] (juce::AudioBuffer<float>& b)
        {
            smallBlockEngine.setParameters (params);
            smallBlockEngine.process (b);
        };
        // With the defaults, 937 * 4 = 3748 blocks of 128: the same 479744 frames as the
        // large-block run.
        const int numSmallBlocks = numBlocks * (blockSize / smallBlockSize);
        if (measureBypassed)
            smallRunner.time (warmupBlocks, runSmallBlocks);

        // Alternate the two, so a disturbance on the machine hits both alike.
        for (int r = 0; r < repeats; ++r)
        {
            // Seconds to ns per frame: for example, 0.05 s over 479744 frames gives about 104.2
            // ns.
            results[(size_t) index].engineNs.push_back (1.0e9 * runner.time (numBlocks, runEngine) / frames);
            if (floor != nullptr)
                results[(size_t) index].floorNs.push_back (1.0e9 * runner.time (numBlocks, runFloor) / frames);
            if (measureBypassed)
            {
                // Divided by blocks, not frames: the bypassed figure is a cost per 512-sample
                // block.
                results[(size_t) index].bypassedNs.push_back (1.0e9 * runner.time (numBlocks, runBypassed) / numBlocks);
                results[(size_t) index].smallBlockNs.push_back (
                    1.0e9 * smallRunner.time (numSmallBlocks, runSmallBlocks) / frames);
            }
        }
    }

    // Compare's measuring alone: the input pushed into the dry delay and the short-term loudness of
    // the output and of the delayed input where it lies in the delay's ring, two stereo signals (the
    // engine does this in every block while the path plays); with the meter's fastest arithmetic
    // (what the engine uses) and its portable one.
    std::vector<double> loudnessNs, portableLoudnessNs;
    if (only < 0)
    {
        using Arithmetic = ShortTermLoudness::Arithmetic;
        for (auto arithmetic : { Arithmetic::fastest, Arithmetic::portable })
        {
            ShortTermLoudness meter;
            meter.prepare (sampleRate, arithmetic);
            constexpr int delaySamples = 61; // the default choice's latency
            DryDelay dry;
            dry.prepare (2 * delaySamples, blockSize);
            Runner runner{ source };
            auto measure = [&] (juce::AudioBuffer<float>& b)
            {
                const int n = b.getNumSamples();
                dry.push (juce::dsp::AudioBlock<float> (b), numChannels);
                // Where the delayed input wraps around the ring it comes in two pieces; the second
                // is measured against the output from firstLength on, so each output sample stays
                // paired with its own delayed input.
                const auto input = dry.runs (n, delaySamples);
                const float* const* out = b.getArrayOfReadPointers();
                meter.process (out, input.first.data(), numChannels, input.firstLength);
                if (input.secondLength > 0)
                {
                    // Two channels written out by hand, matching numChannels.
                    const float* after[2]{ out[0] + input.firstLength, out[1] + input.firstLength };
                    meter.process (after, input.second.data(), numChannels, input.secondLength);
                }
            };
            runner.time (warmupBlocks, measure);
            auto& into = arithmetic == Arithmetic::fastest ? loudnessNs : portableLoudnessNs;
            for (int r = 0; r < repeats; ++r)
                into.push_back (1.0e9 * runner.time (numBlocks, measure) / frames);
        }
    }

    // One SpectrumAnalyser::update with a full block waiting (the FFT and the band analysis).
    std::vector<double> updateNs;
    if (only < 0)
    {
        auto analyser = std::make_unique<SpectrumAnalyser>();
        analyser->prepare (sampleRate);
        const auto mono = source.getReadPointer (0);
        // With the default 9 repeats, 4500 timed updates.
        const int iterations = 500 * repeats;
        // The first 20 updates are untimed warm-up.
        for (int i = 0; i < iterations + 20; ++i)
        {
            // Cycles through eight consecutive fftSize stretches of the left channel, so a full
            // block is waiting before each update. The push lies outside the timed span.
            analyser->push (mono + (i % 8) * SpectrumAnalyser::fftSize, SpectrumAnalyser::fftSize);
            const double start = threadSeconds();
            analyser->update();
            const double elapsed = threadSeconds() - start;
            if (i >= 20)
                updateNs.push_back (1.0e9 * elapsed);
        }
    }

    // Table.
    const auto cpu = cpuModel();
    std::cout << "QRV-HMX07 engine benchmark\n"
              << "CPU: " << cpu << "\n"
              << "stereo, " << (int) sampleRate << " Hz, " << blockSize << "-sample blocks, default settings, "
              << fixed (seconds, 1) << " s of audio per run, " << repeats << " runs (median, min)\n\n";
    std::cout << "choice   engine ns/frame       realtime   floor ns/frame        realtime   engine/floor\n";
    for (int index = 0; index < 4; ++index)
    {
        const auto& r = results[(size_t) index];
        // Choices skipped by --only have no row.
        if (r.engineNs.empty())
            continue;
        const double e = median (r.engineNs), eMin = minimum (r.engineNs);
        juce::String line;
        line << juce::String (choiceNames[index]).paddedRight (' ', 9)
             << (fixed (e, 1) + " (" + fixed (eMin, 1) + ")").paddedRight (' ', 22)
             << (fixed (realtimeFactor (e), 0) + "x").paddedRight (' ', 11);
        // Ratio of medians, then in brackets the ratio of minima.
        if (! r.floorNs.empty())
        {
            const double f = median (r.floorNs), fMin = minimum (r.floorNs);
            line << (fixed (f, 1) + " (" + fixed (fMin, 1) + ")").paddedRight (' ', 22)
                 << (fixed (realtimeFactor (f), 0) + "x").paddedRight (' ', 11) << fixed (e / f, 3) << " ("
                 << fixed (eMin / fMin, 3) << ")";
        }
        else
        {
            line << juce::String ("-").paddedRight (' ', 22) << juce::String ("-").paddedRight (' ', 11) << "-";
        }
        std::cout << line << "\n";
    }
    if (only < 0)
    {
        std::cout << "\nbypassed, ns per " << blockSize << "-sample block (median, min):";
        for (int index = 0; index < 4; ++index)
            if (const auto& r = results[(size_t) index]; ! r.bypassedNs.empty())
                std::cout << "  " << choiceNames[index] << " " << fixed (median (r.bypassedNs), 0) << " ("
                          << fixed (minimum (r.bypassedNs), 0) << ")";
        // Realtime factor of the small-block cost: at 200 ns per frame, 1e9 / (200 * 48000) comes
        // to about 104 instances.
        std::cout << "\nstereo instances per core at " << (int) sampleRate << " Hz in " << smallBlockSize
                  << "-sample blocks (from the median cost):";
        for (int index = 0; index < 4; ++index)
            if (const auto& r = results[(size_t) index]; ! r.smallBlockNs.empty())
                std::cout << "  " << choiceNames[index] << " " << fixed (realtimeFactor (median (r.smallBlockNs)), 0);
        std::cout << "\n";
    }
    if (! loudnessNs.empty())
    {
        const double l = median (loudnessNs);
        // The measuring cost is expressed in units of each choice's floor, so it can be set beside
        // the engine/floor ratio in the table.
        std::cout << "\ncompare's measuring (in every engine figure): " << fixed (l, 2) << " ns/frame median, "
                  << fixed (minimum (loudnessNs), 2) << " min (portable arithmetic "
                  << fixed (median (portableLoudnessNs), 2) << "); share of engine/floor:";
        // Starts at 2X, because 1X has no floor.
        for (int index = 1; index < 4; ++index)
            if (const auto& r = results[(size_t) index]; ! r.floorNs.empty())
                std::cout << "  " << choiceNames[index] << " " << fixed (l / median (r.floorNs), 3);
        std::cout << "\n";
    }
    if (! updateNs.empty())
        std::cout << "\nSpectrumAnalyser::update with a ready block: " << fixed (median (updateNs) / 1000.0, 2)
                  << " us median, " << fixed (minimum (updateNs) / 1000.0, 2) << " us min\n";
    std::cout << "\nrealtime = seconds of audio per second of CPU; floor = bare juce::dsp::Oversampling up + down\n\n";

    // JSON.
    juce::StringArray entries;
    for (int index = 0; index < 4; ++index)
    {
        const auto& r = results[(size_t) index];
        if (r.engineNs.empty())
            continue;
        const double e = median (r.engineNs);
        std::ostringstream entry;
        entry << "    { \"choice\": \"" << choiceNames[index] << "\", \"engineNsPerFrame\": " << fixed (e, 2)
              << ", \"engineNsPerFrameMin\": " << fixed (minimum (r.engineNs), 2)
              << ", \"engineRealtimeFactor\": " << fixed (realtimeFactor (e), 1)
              << ", \"bypassedNsPerBlock\": " << (r.bypassedNs.empty() ? "null" : fixed (median (r.bypassedNs), 0))
              << ", \"instancesPerCore128\": "
              << (r.smallBlockNs.empty() ? "null" : fixed (realtimeFactor (median (r.smallBlockNs)), 0));
        if (! r.floorNs.empty())
        {
            const double f = median (r.floorNs);
            entry << ", \"floorNsPerFrame\": " << fixed (f, 2)
                  << ", \"floorNsPerFrameMin\": " << fixed (minimum (r.floorNs), 2)
                  << ", \"floorRealtimeFactor\": " << fixed (realtimeFactor (f), 1)
                  << ", \"ratio\": " << fixed (e / f, 4)
                  << ", \"ratioOfMinima\": " << fixed (minimum (r.engineNs) / minimum (r.floorNs), 4);
        }
        else
        {
            // 1X: no floor, so no ratio either.
            entry << ", \"floorNsPerFrame\": null, \"ratio\": null";
        }
        entry << " }";
        entries.add (entry.str());
    }

    std::ostringstream json;
    // Backslashes are doubled before quotes are escaped, so the backslashes added in front of
    // quotes are not doubled again.
    json << "{\n  \"cpu\": \"" << juce::String (cpu).replace ("\\", "\\\\").replace ("\"", "\\\"") << "\",\n"
         << "  \"sampleRate\": " << (int) sampleRate << ",\n  \"blockSize\": " << blockSize
         << ",\n  \"channels\": " << numChannels << ",\n  \"secondsPerRun\": " << seconds
         << ",\n  \"runs\": " << repeats << ",\n  \"oversampling\": [\n"
         << entries.joinIntoString (",\n") << "\n  ]";
    if (! loudnessNs.empty())
        json << ",\n  \"loudnessNsPerFrame\": " << fixed (median (loudnessNs), 2)
             << ",\n  \"loudnessNsPerFrameMin\": " << fixed (minimum (loudnessNs), 2);
    if (! updateNs.empty())
        json << ",\n  \"spectrumUpdateNs\": " << fixed (median (updateNs), 0)
             << ",\n  \"spectrumUpdateNsMin\": " << fixed (minimum (updateNs), 0);
    json << "\n}\n";

    // The JSON always goes to standard output as well as to any --json file.
    std::cout << json.str();
    if (! jsonPath.empty())
    {
        std::ofstream file (jsonPath);
        file << json.str();
        // A file that could not be opened or written leaves the stream failed, which gives exit
        // code 1.
        if (! file)
        {
            std::cerr << "qrv-bench: cannot write " << jsonPath << "\n";
            return 1;
        }
    }
    return 0;
}
