// qrv-change-figures: what a new processing path costs when it comes in. For GRIT at drive 10
// with auto gain on and a steady 100 Hz sine at -10 dBFS (stereo, 48 kHz, 512-sample blocks),
// each change (an oversampling change, bypass off) is made after 1 s of still settings; printed:
//
//   - the output's DC: the worst mean of a 100 ms window in the 1 s after the change has been
//     completed, in dBFS (each window holds whole periods of the sine, so its mean is the DC
//     alone); the worst of all windows after the change, including those with the crossfade; the
//     same figure at still settings;
//   - how long the change takes until the new path alone is heard, in ms;
//   - the CPU time the engine spends on the 300 ms after the change, against 300 ms at the still
//     settings on either side, in ms (median of --repeats runs).
//
// The same again with CRUSH, whose curve has no offset: what remains there is what the crossfade
// itself leaves.
//
//   qrv-change-figures [--repeats N]

#include "plugin/ParameterSnapshot.h"
#include "dsp/SaturationCurve.h"
#include "dsp/SaturationEngine.h"

#include "common/CpuClock.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;
constexpr int window = 4800; // 100 ms: ten periods of the sine

struct Change
{
    const char* name;
    int fromIndex, toIndex;
    bool leaveBypass;
};

struct Figures
{
    double worstDcDb = -400.0, worstWithFadeDb = -400.0, stillDcDb = -400.0, changeMs = 0.0, changeCpuMs = 0.0;
};

double toDb (double x) { return 20.0 * std::log10 (std::max (std::abs (x), 1e-20)); }

/** One run: still settings for 1 s, the change, 1 s more; `cpuFrom` and `cpuFrames` pick the
    stretch whose CPU time is measured. */
Figures run (const Change& change, int curve, juce::int64 cpuFrom, int cpuFrames)
{
    auto p = defaultSnapshot();
    p.mode = curve;
    p.drive = 10.0f;
    p.mix = 1.0f;
    p.autoGain = true;
    p.oversamplingIndex = change.fromIndex;
    p.bypass = change.leaveBypass;
    SaturationEngine engine;
    engine.setParameters (p);
    engine.prepare (rate, blockSize, 2);

    const int before = ((int) rate / blockSize) * blockSize, after = (int) rate; // about 1 s each
    std::vector<float> out ((size_t) (before + after));
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::ScopedNoDenormals noDenormals;
    Figures f;
    bool changing = false;
    int changeEnd = before + after;
    double cpu = 0.0;
    for (juce::int64 position = 0; position < before + after; position += blockSize)
    {
        if (position == before)
        {
            p.oversamplingIndex = change.toIndex;
            p.bypass = false;
            changing = true;
        }
        for (int i = 0; i < blockSize; ++i)
        {
            const auto x =
                (float) (0.31622777
                         * std::sin (juce::MathConstants<double>::twoPi * 100.0 * (double) (position + i) / rate));
            buffer.setSample (0, i, x);
            buffer.setSample (1, i, x);
        }
        const bool timed = position >= cpuFrom && position < cpuFrom + cpuFrames;
        const double start = timed ? cpuclock::threadSeconds() : 0.0;
        engine.setParameters (p);
        engine.process (buffer);
        if (timed)
            cpu += cpuclock::threadSeconds() - start;
        if (changing && ! engine.isChanging() && position > before)
        {
            f.changeMs = 1000.0 * (double) (position + blockSize - before) / rate;
            changeEnd = (int) position + blockSize;
            changing = false;
        }
        for (int i = 0; i < blockSize && position + i < (juce::int64) out.size(); ++i)
            out[(size_t) (position + i)] = buffer.getSample (0, i);
    }
    f.changeCpuMs = 1000.0 * cpu;

    auto meanOf = [&] (int from)
    {
        double sum = 0.0;
        for (int i = from; i < from + window; ++i)
            sum += out[(size_t) i];
        return sum / window;
    };
    // Windows that hold part of the crossfade also hold the jump in timing (the latencies of the
    // two paths differ) or in waveform (dry to processed): a sine with a jump in phase has a mean
    // over whole periods of the order of its amplitude times the jump over 2 pi times the number
    // of periods, which is no DC. Those windows are shown apart.
    for (int from = before; from + window <= before + after; from += window / 4)
        f.worstWithFadeDb = std::max (f.worstWithFadeDb, toDb (meanOf (from)));
    for (int from = changeEnd; from + window <= before + after; from += window / 4)
        f.worstDcDb = std::max (f.worstDcDb, toDb (meanOf (from)));
    f.stillDcDb = toDb (meanOf (before - window));
    return f;
}

double median (std::vector<double> v)
{
    std::sort (v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}
} // namespace

int main (int argc, char** argv)
{
    int repeats = 7;
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        if (arg == "--repeats" && i + 1 < argc)
            repeats = std::clamp (std::atoi (argv[++i]), 1, 99);
        else
        {
            std::cerr << "usage: qrv-change-figures [--repeats N]\n";
            return 2;
        }
    }

    const Change changes[] = {
        { "4X -> 2X", 2, 1, false }, { "2X -> 8X", 1, 3, false },       { "1X -> 8X", 0, 3, false },
        { "8X -> 1X", 3, 0, false }, { "bypass off (4X)", 2, 2, true }, { "bypass off, 4X -> 8X", 2, 3, true },
    };
    const int cpuFrames = (int) (0.3 * rate);
    for (int curve : { modeGrit, modeCrush })
    {
        std::printf ("\n%s, drive 10, auto gain on, mix 100 %%, 100 Hz sine at -10 dBFS, 48 kHz, blocks of %d\n",
                     curve == modeGrit ? "GRIT" : "CRUSH (no offset: what the crossfade alone leaves)", blockSize);
        std::printf ("%-22s %14s %14s %14s %9s %11s %11s\n", "change", "DC after fade", "with the fade", "DC still",
                     "takes", "CPU 300 ms", "CPU still");
        for (const auto& change : changes)
        {
            std::vector<double> changeCpu, stillCpu;
            Figures f;
            for (int r = 0; r < repeats; ++r)
            {
                f = run (change, curve, (juce::int64) rate, cpuFrames);
                changeCpu.push_back (f.changeCpuMs);
                // The still settings after the change (the new path alone) and before it.
                const auto late = run (change, curve, (juce::int64) (1.6 * rate), cpuFrames).changeCpuMs;
                const auto early = run (change, curve, (juce::int64) (0.6 * rate), cpuFrames).changeCpuMs;
                stillCpu.push_back (std::max (late, early));
            }
            std::printf ("%-22s %9.1f dBFS %9.1f dBFS %9.1f dBFS %6.0f ms %8.2f ms %8.2f ms\n", change.name,
                         f.worstDcDb, f.worstWithFadeDb, f.stillDcDb, f.changeMs, median (changeCpu),
                         median (stillCpu));
        }
    }
    return 0;
}
