/*
 * Runs each measurement section of the sheet on the hosted plug-in and condenses what comes out
 * into the result structs of the header. Every case prepares the plug-in again with its settings,
 * passes a whole synthetic buffer through process, drops the lead-in and analyses the rest.
 * Aliasing and DC come from a 0.5 Hz power spectrum of a steady sine, response and latency from an
 * impulse, nulls from comparing the output with the latency-shifted input, and CPU from repeated
 * timing runs. The quick flag limits aliasing, responses and nulls to 48 kHz (aliasing also to
 * choices 0 and 3) and shortens the CPU runs; the method floor ignores it.
 */
#include "Measurements.h"
#include "Fourier.h"
#include "NullSignal.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cmath>
#include <ctime>
#include <numbers>

namespace qrvmeasure
{
namespace
{
// Bins of 0.5 Hz mean an analysis length of exactly 2 s at any rate (rate / binHz samples, 96000
// at 48 kHz), so a tone of 487 Hz sits on bin 974 and its harmonics on multiples of it.
constexpr double binHz = 0.5; // every tone of the sheet is a multiple of 0.5 Hz
constexpr double audibleHz = 20000.0;
constexpr double lowestHz = 20.0; // the search for aliases starts at the bottom of the audible range
constexpr int responseLength = 65536;

// Samples dropped after each prepare: 24000 at 48 kHz, 22050 at 44.1 kHz.
int leadIn (double rate) { return (int) std::lround (leadInSeconds * rate); }

/** A steady stereo sine, both channels alike; the phase is computed from the exact cycle count
    so long signals lose no precision. */
juce::AudioBuffer<float> sine (double tone, double rate, int length)
{
    juce::AudioBuffer<float> b (2, length);
    for (int i = 0; i < length; ++i)
    {
        const double cycles = std::fmod (tone * i / rate, 1.0);
        const auto v = (float) (toneAmplitude * std::sin (2.0 * std::numbers::pi * cycles));
        b.setSample (0, i, v);
        b.setSample (1, i, v);
    }
    return b;
}

struct Worst
{
    // The frequencies stay 0 when no bin outside the exclusions holds any power.
    double dbc = -400.0, hz = 0.0, audibleDbc = -400.0, audibleHz = 0.0;
};

/** Strongest bin from 20 Hz up that is not within a few bins of a harmonic, against the
    fundamental. */
Worst strongestNonHarmonic (const std::vector<double>& power, double tone)
{
    // Bin of the fundamental: 487 Hz gives 974, 163.5 Hz gives 327. Each harmonic h times k0 and
    // its 4 neighbours on each side are marked. The count starts at h = 0, so bins 0 to 4 around
    // DC are set aside too, and it stops once a harmonic's lowest marked bin lies past the last
    // bin.
    const int k0 = (int) std::lround (tone / binHz);
    const int last = (int) power.size() - 1;
    std::vector<bool> excluded (power.size(), false);
    for (int h = 0; h * k0 - excludedBinsPerHarmonic <= last; ++h)
        for (int d = -excludedBinsPerHarmonic; d <= excludedBinsPerHarmonic; ++d)
            if (const int k = h * k0 + d; k >= 0 && k <= last)
                excluded[(size_t) k] = true;

    Worst w;
    double strongest = 0.0, strongestAudible = 0.0;
    // The search starts at bin 40 (20 Hz). Only a strictly larger power replaces the current one,
    // so ties keep the lower frequency. The audible maximum is tracked on its own over bins up to
    // 40000 (20 kHz), so the two figures can name different frequencies.
    for (int k = (int) std::ceil (lowestHz / binHz); k <= last; ++k)
    {
        if (excluded[(size_t) k])
            continue;
        const double p = power[(size_t) k];
        if (p > strongest)
        {
            strongest = p;
            w.hz = k * binHz;
        }
        if (k * binHz <= audibleHz && p > strongestAudible)
        {
            strongestAudible = p;
            w.audibleHz = k * binHz;
        }
    }
    // These are ratios of power, hence 10 log10: a bin at 1e-9 of the fundamental's power gives
    // -90 dBc. The 1e-40 floor keeps log10 finite when nothing was found.
    const double fundamental = power[(size_t) k0];
    w.dbc = 10.0 * std::log10 (std::max (strongest, 1e-40) / fundamental);
    w.audibleDbc = 10.0 * std::log10 (std::max (strongestAudible, 1e-40) / fundamental);
    return w;
}

std::vector<double> leftChannel (const juce::AudioBuffer<float>& b, int start, int length)
{
    std::vector<double> v ((size_t) length);
    for (int i = 0; i < length; ++i)
        v[(size_t) i] = b.getSample (0, start + i);
    return v;
}

/** Residual energy of output (delayed by `latency`) against the input, in dB. */
double nullDb (const juce::AudioBuffer<float>& in, const juce::AudioBuffer<float>& out, int latency, int start,
               int length)
{
    // Both channels are summed into one residual and one reference energy. The output is read
    // latency samples later than the input, so out must hold at least start + length + latency
    // samples. A null of -60 dB means the residual energy is a millionth of the input's.
    double residual = 0.0, reference = 0.0;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = start; i < start + length; ++i)
        {
            const double x = in.getSample (ch, i), y = out.getSample (ch, i + latency);
            residual += (y - x) * (y - x);
            reference += x * x;
        }
    return 10.0 * std::log10 (std::max (residual, 1e-40) / reference);
}
} // namespace

// The 1e-20 floor turns a zero ratio into -400 dB, which the sheet prints as "< -300".
double toDb (double ratio) { return 20.0 * std::log10 (std::max (ratio, 1e-20)); }

std::vector<AliasingResult> measureAliasing (HostedPlugin& plugin, bool quick)
{
    std::vector<AliasingResult> results;
    // Cases run rate by rate, then by tone, curve and choice. Each case processes a copy of one
    // input buffer, so the input stays untouched for the next case.
    for (double rate : sheetRates)
    {
        if (quick && ! same (rate, 48000.0))
            continue;
        // 96000 samples at 48 kHz. The buffer is the lead-in plus this, and only the part after
        // the lead-in is analysed.
        const int length = (int) std::lround (rate / binHz);
        const int lead = leadIn (rate);
        for (double tone : aliasingTones)
        {
            const auto input = sine (tone, rate, lead + length);
            for (int curve = 0; curve < 3; ++curve)
                for (int choice = 0; choice < 4; ++choice)
                {
                    if (quick && (choice == 1 || choice == 2))
                        continue;
                    // A fresh prepare for every case, at 512-sample blocks, so that each case
                    // starts from its own settings, as the sheet's method section describes.
                    plugin.prepare (makeSettings (curve, choice, true, 1.0f, false), rate, 512);
                    auto output = input;
                    plugin.process (output);

                    const auto analysed = leftChannel (output, lead, length);
                    const auto power = powerSpectrum (analysed);
                    const auto worst = strongestNonHarmonic (power, tone);

                    AliasingResult r;
                    r.curve = curve;
                    r.choice = choice;
                    r.rate = rate;
                    r.tone = tone;
                    r.worstDbc = worst.dbc;
                    r.worstHz = worst.hz;
                    r.worstAudibleDbc = worst.audibleDbc;
                    r.worstAudibleHz = worst.audibleHz;
                    double sum = 0.0;
                    for (double v : analysed)
                        sum += v;
                    // The mean of the analysed left-channel samples, as an amplitude in dBFS: a
                    // mean of 0.0001 gives -80 dBFS.
                    r.dcDbfs = toDb (std::abs (sum / (double) length));
                    // Spectra kept for one case only (the plot), to keep memory small.
                    if (curve == 2 && same (tone, 487.0) && same (rate, 48000.0) && (choice == 0 || choice == 3))
                    {
                        // Stored in dB per bin (the 1e-30 floor gives -300 dB) for the plot. main
                        // finds these two cases by their non-empty spectrum.
                        r.spectrumDb.resize (power.size());
                        for (size_t k = 0; k < power.size(); ++k)
                            r.spectrumDb[k] = 10.0 * std::log10 (std::max (power[k], 1e-30));
                    }
                    results.push_back (std::move (r));
                }
        }
    }
    return results;
}

std::vector<MethodFloor> measureMethodFloor()
{
    // No plug-in is involved: the same spectrum and exclusion analysis of the float input itself,
    // with no lead-in, gives the lowest dBc the method can report. There is one entry per rate and
    // tone.
    std::vector<MethodFloor> floors;
    for (double rate : sheetRates)
        for (double tone : aliasingTones)
        {
            const int length = (int) std::lround (rate / binHz);
            const auto input = sine (tone, rate, length);
            const auto worst = strongestNonHarmonic (powerSpectrum (leftChannel (input, 0, length)), tone);
            floors.push_back ({ rate, tone, worst.dbc });
        }
    return floors;
}

std::vector<ResponseResult> measureResponses (HostedPlugin& plugin, bool quick)
{
    std::vector<ResponseResult> results;
    for (double rate : sheetRates)
    {
        if (quick && ! same (rate, 48000.0))
            continue;
        for (int choice = 0; choice < 4; ++choice)
        {
            ResponseResult r;
            r.choice = choice;
            r.rate = rate;
            // The latency the plug-in reports after this prepare; every later phase and delay
            // figure is judged against it.
            r.reportedLatency = plugin.prepare (makeSettings (0, choice, false, 0.0f, true, true), rate, 512);

            // Silence, then a unit impulse; its response is read from the impulse on.
            const int lead = leadIn (rate);
            juce::AudioBuffer<float> audio (2, lead + responseLength);
            audio.clear();
            // A unit impulse right after the lead-in, on both channels, with silence before it.
            audio.setSample (0, lead, 1.0f);
            audio.setSample (1, lead, 1.0f);
            plugin.process (audio);

            std::vector<Complex> h ((size_t) responseLength);
            double peak = -1.0;
            // impulsePeak is counted from the impulse, so a plug-in that delays by exactly its
            // reported latency puts it at reportedLatency. The strict > keeps the earliest index
            // on ties.
            for (int i = 0; i < responseLength; ++i)
            {
                const double v = audio.getSample (0, lead + i);
                h[(size_t) i] = v;
                if (std::abs (v) > peak)
                {
                    peak = std::abs (v);
                    r.impulsePeak = i;
                }
            }

            // The level and phase at any frequency, from the impulse response directly.
            auto at = [&] (double hz)
            {
                Complex sum = 0.0;
                const double w = -2.0 * std::numbers::pi * hz / rate;
                for (int i = 0; i < responseLength; ++i)
                    if (std::abs (h[(size_t) i]) > 0.0)
                        sum += h[(size_t) i] * std::polar (1.0, w * i);
                return sum;
            };
            auto against = [&] (Complex value, double hz) // relative to a pure delay of the latency
            { return value * std::polar (1.0, 2.0 * std::numbers::pi * hz / rate * r.reportedLatency); };

            r.levelAt20kDb = toDb (std::abs (at (20000.0)));
            const double phaseAt1k = std::arg (against (at (1000.0), 1000.0));
            // A delay D shows as phase -w (D - L) after against, with w = 2 pi 1000 / rate, so D =
            // L - phase / w. At 48 kHz, w is about 0.1309 rad per sample, and a residual phase of
            // -0.01309 rad gives D = L + 0.1. Because arg wraps at plus or minus pi, this holds
            // only while D stays within 24 samples of L at 48 kHz.
            r.measuredDelay = r.reportedLatency - phaseAt1k / (2.0 * std::numbers::pi * 1000.0 / rate);

            auto spectrum = h;
            fourier (spectrum);
            // The passband ends at 20 kHz, or at 0.45 of the rate where that is lower: 19845 Hz at
            // 44.1 kHz.
            const double bin = rate / responseLength;
            r.passbandTopHz = std::min (audibleHz, 0.45 * rate);
            double lo = 1e9, hi = -1e9;
            // Bin 0 (DC) and the upper half of the bins are skipped. Ripple and phase cover 20 Hz
            // up to the passband top, and the plot data covers everything from 10 Hz. lo and hi
            // start at opposite extremes so the first passband bin sets both.
            for (int k = 1; k < responseLength / 2; ++k)
            {
                const double hz = k * bin;
                const double level = toDb (std::abs (spectrum[(size_t) k]));
                const double phase = std::arg (against (spectrum[(size_t) k], hz)) * 180.0 / std::numbers::pi;
                if (hz >= 20.0 && hz <= r.passbandTopHz)
                {
                    lo = std::min (lo, level);
                    hi = std::max (hi, level);
                    r.maxPhaseDeg = std::max (r.maxPhaseDeg, std::abs (phase));
                }
                if (hz >= 10.0)
                {
                    r.hz.push_back (hz);
                    r.levelDb.push_back (level);
                    r.phaseDeg.push_back (phase);
                }
            }
            r.rippleDb = hi - lo;
            results.push_back (std::move (r));
        }
    }
    return results;
}

std::vector<NullResult> measureNulls (HostedPlugin& plugin, bool quick)
{
    std::vector<NullResult> results;
    for (double rate : sheetRates)
    {
        if (quick && ! same (rate, 48000.0))
            continue;
        // 2 s are compared after the lead-in. The 4096-sample margin is what the latency-shifted
        // output reads fall into, which holds for latencies up to 4096 samples.
        const int lead = leadIn (rate), length = (int) (2.0 * rate), margin = 4096;
        // Both signals are built once per rate and shared by every choice; each choice processes a
        // copy.
        const auto tones = nullSignal (false, rate, lead + length + margin);
        const auto noise = nullSignal (true, rate, lead + length + margin);
        for (int choice = 0; choice < 4; ++choice)
        {
            // Mix 0 with the strongest settings otherwise: nothing of the curve may leak through.
            const auto settings = makeSettings (2, choice, true, 0.0f, true);
            NullResult r;
            r.choice = choice;
            r.rate = rate;
            r.latency = plugin.prepare (settings, rate, 512);
            auto tonesOut = tones;
            plugin.process (tonesOut);
            // Prepared again with the same settings before the noise run, so it starts from the
            // same state as the tone run. The latency from the first prepare is used for both.
            plugin.prepare (settings, rate, 512);
            auto noiseOut = noise;
            plugin.process (noiseOut);

            r.tonesNullDb = nullDb (tones, tonesOut, r.latency, lead, length);
            r.noiseNullDb = nullDb (noise, noiseOut, r.latency, lead, length);
            // Bit-exactness compares raw float bit patterns from sample 0, lead-in included, so
            // +0.0 against -0.0 counts as a difference. comparedSamples ends up as 2 signals times
            // 2 channels times (lead + length): 480000 at 48 kHz.
            for (const auto* pair : { &tones, &noise })
            {
                const auto& out = pair == &tones ? tonesOut : noiseOut;
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < lead + length; ++i) // from the very first sample
                    {
                        const float x = pair->getSample (ch, i), y = out.getSample (ch, i + r.latency);
                        r.differingSamples +=
                            std::bit_cast<std::uint32_t> (x) != std::bit_cast<std::uint32_t> (y) ? 1 : 0;
                        r.maxDifference = std::max (r.maxDifference, (double) std::abs (y - x));
                        ++r.comparedSamples;
                    }
            }
            results.push_back (r);
        }
    }
    return results;
}

std::vector<CpuResult> measureCpu (HostedPlugin& plugin, bool quick)
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 128;
    const int runs = quick ? 1 : 7;
    const double seconds = quick ? 0.2 : 3.0;
    std::vector<CpuResult> results;
    for (int choice = 0; choice < 4; ++choice)
    {
        // Default settings apart from the oversampling choice.
        Settings settings{ { "oversampling", (float) choice / 3.0f } };
        plugin.prepare (settings, rate, blockSize, true);
        // A first timing run of the lead-in length is thrown away as a warm-up.
        plugin.cpuNanosecondsPerFrame (leadInSeconds);
        std::vector<double> ns;
        for (int run = 0; run < runs; ++run)
            ns.push_back (plugin.cpuNanosecondsPerFrame (seconds));
        std::sort (ns.begin(), ns.end());
        CpuResult r;
        r.choice = choice;
        // With seven sorted runs the median is ns[3]; with the single quick run it is that run.
        r.nsMedian = ns[ns.size() / 2];
        r.nsMin = ns.front();
        // Seconds of audio per CPU second: 200 ns per frame at 48 kHz gives 1e9 / (200 x 48000),
        // about 104.2, so 104 instances per core.
        r.realtimeFactor = 1.0e9 / (r.nsMedian * rate);
        r.instancesPerCore = (int) std::floor (r.realtimeFactor);
        results.push_back (r);
    }
    return results;
}
} // namespace qrvmeasure
