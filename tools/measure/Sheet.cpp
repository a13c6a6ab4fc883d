/*
 * Turns the collected SheetData into the Markdown text of the measurement sheet: first conclusions
 * drawn from the results, then method notes and one table per section, with image links into the
 * plot folder. Lookups scan the result vectors for the entry with a given curve, choice, rate and
 * tone, using same. A case absent from a quick run therefore shows as "-" or is left out, not an
 * error. Numbers go through fixed, which prints anything at or below -300 as "< -300", the form
 * the -400 floors of toDb and the sentinels take. The conclusions judge aliasing against a -90 dBc
 * target at 44.1 and 48 kHz only.
 */
#include "Sheet.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace qrvmeasure
{
namespace
{
// An alias meets the target only when it is strictly below this.
constexpr double aliasTargetDbc = -90.0; // "inaudible" for the conclusions: below this, below 20 kHz

juce::String fixed (double v, int places)
{
    // Otherwise the value is printed with printf formatting and a fixed number of decimals: fixed
    // (-91.234, 1) gives "-91.2".
    if (v <= -300.0)
        return "< -300";
    char text[64];
    std::snprintf (text, sizeof (text), "%.*f", places, v);
    return text;
}

// 487 gives "487.0 Hz", and 19500 gives "19.5k".
juce::String frequencyText (double hz) { return hz < 1000.0 ? fixed (hz, 1) + " Hz" : fixed (hz / 1000.0, 1) + "k"; }

// 44100 gives "44.1 kHz"; 48000 and 96000 print with no decimals, as "48 kHz" and "96 kHz".
juce::String khz (double rate) { return juce::String (rate / 1000.0, same (rate, 44100.0) ? 1 : 0) + " kHz"; }

// Whole tones print without decimals: 55 gives "55 Hz", and 163.5 gives "163.5 Hz".
juce::String toneName (double tone) { return juce::String (tone, same (tone, std::floor (tone)) ? 0 : 1) + " Hz"; }

/** Worst (strongest) alias below 20 kHz over the given cases (curve or tone < 0: any). */
const AliasingResult* worstAudible (const std::vector<AliasingResult>& all, int choice, double tone, bool highRate,
                                    int curve = -1)
{
    // highRate picks rates above 48 kHz (here 96 kHz), otherwise 44.1 and 48 kHz. Strongest means
    // the highest worstAudibleDbc. The result is null when no case matches, as for choices 1 and 2
    // in a quick run.
    const AliasingResult* worst = nullptr;
    for (const auto& r : all)
        if (r.choice == choice && (tone <= 0.0 || same (r.tone, tone)) && (curve < 0 || r.curve == curve)
            && ((r.rate > 48000.0) == highRate) && (worst == nullptr || r.worstAudibleDbc > worst->worstAudibleDbc))
            worst = &r;
    return worst;
}

/** The lowest choice whose aliases below 20 kHz stay under the target at 44.1 and 48 kHz. */
int choiceNeeded (const std::vector<AliasingResult>& all, double tone, int curve)
{
    // Tries the choices in order 0 to 3. With -85 dBc at 1X and -92 dBc at 2X it returns 1.
    // Choices with no results are passed over, and -1 means none reached the target.
    for (int choice = 0; choice < 4; ++choice)
        if (const auto* w = worstAudible (all, choice, tone, false, curve);
            w != nullptr && w->worstAudibleDbc < aliasTargetDbc)
            return choice;
    return -1;
}

// The first result for the choice, or null when the CPU section lacks it.
const CpuResult* cpuOf (const std::vector<CpuResult>& cpu, int choice)
{
    for (const auto& c : cpu)
        if (c.choice == choice)
            return &c;
    return nullptr;
}

juce::String conclusions (const SheetData& d)
{
    juce::String s;
    // Indexed like aliasingTones (163.5, 487 and 55 Hz), so both must keep the same length and
    // order. The table columns likewise follow curves 0, 1 and 2.
    const juce::String material[]{ "bass around 160 Hz", "low mids, High Cut at 500 Hz",
                                   "sub bass and kick around 55 Hz" };
    s << "- **Which oversampling for which material and curve**: the lowest choice that keeps every alias below "
         "20 kHz under "
      << fixed (aliasTargetDbc, 0) << " dBc at 44.1 and 48 kHz (test tone in brackets):\n\n"
      << "  | material | WARM | GRIT | CRUSH |\n  |---|---|---|---|\n";
    for (size_t t = 0; t < std::size (aliasingTones); ++t)
    {
        s << "  | " << material[t] << " (" << toneName (aliasingTones[t]) << ") |";
        for (int curve = 0; curve < 3; ++curve)
        {
            // A cell names the choice needed. Where none reaches the target it shows the 8X figure
            // instead, and "-" when there is no 8X result either.
            const int need = choiceNeeded (d.aliasing, aliasingTones[t], curve);
            if (need >= 0)
                s << " " << choiceNames[need] << " |";
            else if (const auto* w = worstAudible (d.aliasing, 3, aliasingTones[t], false, curve))
                s << " none; 8X: " << fixed (w->worstAudibleDbc, 1) << " dBc |";
            else
                s << " - |";
        }
        s << "\n";
    }
    s << "\n  In short:";
    // For each curve: the highest choice needed over the three tones. If some tone never reaches
    // the target, only those materials are named. The separators join the three curves as "A; B;
    // and C".
    for (int curve = 0; curve < 3; ++curve)
    {
        int most = 0;
        juce::StringArray unreached;
        for (size_t t = 0; t < std::size (aliasingTones); ++t)
        {
            const int need = choiceNeeded (d.aliasing, aliasingTones[t], curve);
            most = std::max (most, need);
            if (need < 0)
                unreached.add (material[t]);
        }
        s << (curve == 0 ? " " : (curve == 2 ? "; and " : "; ")) << curveNames[curve];
        if (unreached.isEmpty())
            s << " is clean at " << choiceNames[most] << " on all three";
        else
            s << " stays above the target even at 8X on " << unreached.joinIntoString (" and ") << " (use 8X there)";
    }
    juce::StringArray beyondDefault; // cases the default 4X does not keep under the target
    // need > 2 means only 8X (index 3) was enough, and need < 0 means not even 8X was.
    for (size_t t = 0; t < std::size (aliasingTones); ++t)
        for (int curve = 0; curve < 3; ++curve)
            if (const int need = choiceNeeded (d.aliasing, aliasingTones[t], curve); need < 0 || need > 2)
                beyondDefault.add (juce::String (curveNames[curve]) + " on " + material[t]);
    s << ". The default 4X meets the target "
      << (beyondDefault.isEmpty() ? juce::String ("everywhere")
                                  : "everywhere except " + beyondDefault.joinIntoString ("; "))
      << ".\n\n";
    // The worst audible alias at 44.1 and 48 kHz over every curve and tone, for each choice. The
    // curve named at the end is the one of the 1X worst case.
    if (const auto* w1 = worstAudible (d.aliasing, 0, 0.0, false))
    {
        s << "- At 1X the strongest alias below 20 kHz is " << fixed (w1->worstAudibleDbc, 1) << " dBc ("
          << curveNames[w1->curve] << ", " << toneName (w1->tone) << ", " << khz (w1->rate) << ")";
        for (int choice = 1; choice < 4; ++choice)
            if (const auto* w = worstAudible (d.aliasing, choice, 0.0, false))
                s << "; at " << choiceNames[choice] << " " << fixed (w->worstAudibleDbc, 1) << " dBc";
        s << ". " << curveNames[w1->curve] << " sets the worst case.\n";
    }
    // Only 1X is reported at 96 kHz. The no-oversampling advice is added only when that worst case
    // is below the target.
    if (const auto* w96 = worstAudible (d.aliasing, 0, 0.0, true))
    {
        s << "- At 96 kHz, 1X keeps aliases below 20 kHz at " << fixed (w96->worstAudibleDbc, 1) << " dBc or lower";
        s << (w96->worstAudibleDbc < aliasTargetDbc ? ": a session at 96 kHz needs no oversampling against aliasing.\n"
                                                    : ".\n");
    }

    // c1 is choice 0 (1X), c2 choice 1 (2X) and c8 choice 3 (8X); the line is left out unless all
    // three were measured. The figures are ratios of median ns: 8X at 400 ns against 2X at 100 ns
    // gives "4.0 times".
    const auto* c1 = cpuOf (d.cpu, 0);
    const auto* c2 = cpuOf (d.cpu, 1);
    const auto* c8 = cpuOf (d.cpu, 3);
    if (c1 != nullptr && c2 != nullptr && c8 != nullptr)
        s << "- Cost: 8X takes " << fixed (c8->nsMedian / c2->nsMedian, 1) << " times the CPU of 2X and "
          << fixed (c8->nsMedian / c1->nsMedian, 0) << " times that of 1X; one core runs about " << c2->instancesPerCore
          << " stereo instances at 2X and " << c8->instancesPerCore << " at 8X (48 kHz, 128-sample blocks).\n";

    // The path counts as bit-exact only when every choice-0 null, at every rate, had zero
    // differing samples. worstNull is the highest tone-mix residual over choices 1 to 3, and stays
    // at -400 (printed "< -300") when there are none.
    bool bitExact = true;
    double worstNull = -400.0;
    for (const auto& n : d.nulls)
    {
        if (n.choice == 0)
            bitExact = bitExact && n.differingSamples == 0;
        else
            worstNull = std::max (worstNull, n.tonesNullDb);
    }
    s << "- The clean path (mix 0) at 1X is "
      << (bitExact ? "bit-exact: the input comes out unchanged" : "**not** bit-exact") << ". At 2X to 8X it nulls "
      << "against the delayed input only to " << fixed (worstNull, 1)
      << " dB for the tone mix (worst case), less for full-band noise. The level is not the cause (see the next "
         "point); the phase is: JUCE's oversampler rounds its latency to whole samples with a fractional-delay "
         "(Thiran) allpass, exact at low frequencies but drifting from a pure delay towards the top of the band";
    // Lists maxPhaseDeg for choices 1 to 3 at 48 kHz. Responses are stored in ascending choice
    // order, so choice 1 comes first and opens the bracket.
    for (const auto& r : d.responses)
        if (same (r.rate, 48000.0) && r.choice > 0)
            s << (r.choice == 1 ? " (at 48 kHz, up to " : ", ") << fixed (r.maxPhaseDeg, 1) << " degrees at "
              << choiceNames[r.choice];
    s << " below 20 kHz), and the filters take away what lies above 20 kHz.\n";

    // lowest20k starts at 0, so only levels below 0 dB at 20 kHz count; it covers choices 1 to 3
    // at 44.1 and 48 kHz. worst1x is the largest deviation from 0 dB at 1X over all rates.
    double worstRipple = 0.0, lowest20k = 0.0, worst1x = 0.0;
    for (const auto& r : d.responses)
    {
        worstRipple = std::max (worstRipple, r.rippleDb);
        if (r.choice == 0)
            worst1x = std::max (worst1x, std::abs (r.levelAt20kDb));
        else if (r.rate < 96000.0)
            lowest20k = std::min (lowest20k, r.levelAt20kDb);
    }
    s << "- Level: passband ripple at most " << fixed (worstRipple, 3) << " dB; at 20 kHz the level is down by up to "
      << fixed (-lowest20k, 2) << " dB at 2X to 8X at 44.1 and 48 kHz (the edge of the oversampling filters), "
      << fixed (worst1x, 2) << " dB at 1X.\n";

    // Latency in ms is 1000 L / rate: 48 samples at 48 kHz is 1 ms. peaksMatch needs the impulse
    // peak to equal the reported latency in every response. worstOffset is the largest gap between
    // the delay derived from the phase and the reported one.
    double longestMs = 0.0, worstOffset = 0.0;
    const ResponseResult* longest = nullptr;
    bool peaksMatch = true;
    for (const auto& r : d.responses)
    {
        if (1000.0 * r.reportedLatency / r.rate > longestMs)
        {
            longestMs = 1000.0 * r.reportedLatency / r.rate;
            longest = &r;
        }
        peaksMatch = peaksMatch && r.impulsePeak == r.reportedLatency;
        worstOffset = std::max (worstOffset, std::abs (r.measuredDelay - r.reportedLatency));
    }
    s << "- Latency is at most " << fixed (longestMs, 2) << " ms"
      << (longest != nullptr ? juce::String (" (") + choiceNames[longest->choice] + " at " + khz (longest->rate) + ")"
                             : juce::String())
      << ". "
      << (peaksMatch ? "The impulse comes out exactly at the reported latency at every choice and rate"
                     : "**The impulse does not always come out at the reported latency** (see the table)")
      << "; at 1 kHz the delay differs from the reported one by at most " << fixed (worstOffset, 3)
      << " samples. DAWs compensate it.\n";

    if (! d.bandSplit.empty())
    {
        // Only the tone-mix nulls feed this figure; the noise nulls appear in the table alone.
        double worstSplit = -400.0;
        for (const auto& b : d.bandSplit)
            worstSplit = std::max (worstSplit, b.tonesDb);
        s << "- Splitting the band off and putting it back unshaped nulls to " << fixed (worstSplit, 1)
          << " dB or better against the clean path; what remains is the 5 Hz DC blocker acting on the band.\n";
    }
    double worstDc = -400.0;
    // The maximum is taken over every aliasing case at all rates and tones, not only the 55 Hz
    // cases of the DC table.
    for (const auto& r : d.aliasing)
        worstDc = std::max (worstDc, r.dcDbfs);
    s << "- Output DC stays at " << fixed (worstDc, 0)
      << " dBFS or below in every aliasing case (drive 10, auto gain off), even with the asymmetric "
         "curves WARM and GRIT.\n";
    return s;
}
} // namespace

juce::String writeSheet (const SheetData& d, const juce::String& plotFolder)
{
    juce::String s;
    // The minutes are rounded to the nearest whole number and never shown below 1: 250 s gives 4
    // min.
    s << "# QRV-HMX07 measurements\n\n"
      << "Measured by `qrv-measure` on the built VST3 plug-in (\"" << d.pluginName
      << "\"), loaded through JUCE's VST3 hosting as a DAW loads it. Regenerate with `scripts/measure.sh` (about "
      << juce::String (std::max (1.0, std::round (d.seconds / 60.0)), 0) << " min of measuring after the build). "
      << "CPU: " << d.cpuModel << ".\n\n";

    s << "## Conclusions\n\n" << conclusions (d) << "\n";

    s << "## How it is measured\n\n"
      << "- Parameters go through the host interface (normalised values), from the defaults for every run. The "
         "plug-in is then released and prepared again, so every run starts from its settings with no glide or "
         "oversampling crossfade in progress, and the first "
      << fixed (leadInSeconds, 1) << " s of output is discarded.\n"
      << "- Stereo in and out, 512-sample blocks (128 for CPU), both channels alike unless stated.\n"
      << "- Output, Tone and Presence stay at their defaults (0 dB).\n\n";

    // Aliasing.
    s << "## Aliasing\n\n"
      << "Strongest non-harmonic component of the output in dBc (against the fundamental), for a sine at -6 dBFS, "
         "drive 10, mix 100 %, auto gain off, Low Cut 40 Hz and High Cut 500 Hz (so all three tones are in the "
         "band). Each cell: the strongest from 20 Hz to half the sample rate and its frequency, and in brackets "
         "the strongest from 20 Hz to 20 kHz, which is what matters to the ear. Where 2X to 8X share one "
         "full-band figure, it lies just below half the rate: the last half-band filter down to the base rate "
         "(the same at every choice) lets harmonics just above half the rate fold back there.\n\n"
      << "Method: 2 s of output (0.5 Hz bins, so every tone, harmonic and alias falls on a bin), four-term "
         "Blackman-Harris window, double-precision DFT; "
      << excludedBinsPerHarmonic
      << " bins on either side of every harmonic are set aside (the window "
         "spreads a tone on a bin over 3). ";
    // The floor printed is the highest dBc over every rate and tone of the plain-sine analysis.
    double floorDbc = -400.0;
    for (const auto& f : d.floors)
        floorDbc = std::max (floorDbc, f.worstDbc);
    s << "Floor of the method: the same analysis of the input sine (32-bit float) finds nothing above "
      << fixed (floorDbc, 1) << " dBc.\n\n";
    for (int curve = 0; curve < 3; ++curve)
    {
        s << "### " << curveNames[curve] << "\n\n| tone | rate |";
        for (auto* c : choiceNames)
            s << " " << c << " |";
        // The separator has two left columns and four right-aligned ones, one for each choice
        // index 0 to 3.
        s << "\n|---|---|---:|---:|---:|---:|\n";
        // A row is written only when at least one choice has a result, so a quick run prints only
        // the 48 kHz rows, and a missing choice shows as "-". Were several results to match, the
        // last one would be used.
        for (double rate : sheetRates)
            for (double tone : aliasingTones)
            {
                juce::String row;
                row << "| " << toneName (tone) << " | " << khz (rate) << " |";
                bool any = false;
                for (int choice = 0; choice < 4; ++choice)
                {
                    const AliasingResult* r = nullptr;
                    for (const auto& a : d.aliasing)
                        if (a.curve == curve && a.choice == choice && same (a.rate, rate) && same (a.tone, tone))
                            r = &a;
                    row << (r != nullptr ? " " + fixed (r->worstDbc, 1) + " at " + frequencyText (r->worstHz) + " ("
                                               + fixed (r->worstAudibleDbc, 1) + ") |"
                                         : juce::String (" - |"));
                    any = any || r != nullptr;
                }
                if (any)
                    s << row << "\n";
            }
        s << "\n";
    }
    s << "![Spectrum of CRUSH with 487 Hz at 48 kHz, 1X against 8X](" << plotFolder << "/aliasing-spectrum.png)\n\n";

    // DC.
    s << "## Output DC\n\nMean of the output over the 2 s analysed, 55 Hz at -6 dBFS, drive 10, mix 100 %, auto "
         "gain off, 48 kHz, in dBFS.\n\n| curve | 1X | 2X | 4X | 8X |\n|---|---:|---:|---:|---:|\n";
    // The DC table reads only the 55 Hz cases at 48 kHz, one cell per curve and choice.
    for (int curve = 0; curve < 3; ++curve)
    {
        s << "| " << curveNames[curve] << " |";
        for (int choice = 0; choice < 4; ++choice)
        {
            juce::String cell = " - |";
            for (const auto& a : d.aliasing)
                if (a.curve == curve && a.choice == choice && same (a.rate, 48000.0) && same (a.tone, 55.0))
                    cell = " " + fixed (a.dcDbfs, 1) + " |";
            s << cell;
        }
        s << "\n";
    }
    s << "\n";

    // Responses.
    s << "## Frequency and phase response of the clean path\n\n"
      << "Mix 0, from the response to a unit impulse (65536 samples, double-precision DFT). Ripple: largest minus "
         "smallest level from 20 Hz to 20 kHz (to 0.45 of the rate where that is lower). Phase: the largest "
         "difference, over the same range, from a pure delay of the latency the plug-in reports.\n\n"
      << "| choice | rate | ripple, dB | level at 20 kHz, dB | phase vs. pure delay, deg |\n"
      << "|---|---|---:|---:|---:|\n";
    // Rows follow the order of d.responses: rate by rate, then by choice.
    for (const auto& r : d.responses)
        s << "| " << choiceNames[r.choice] << " | " << khz (r.rate) << " | " << fixed (r.rippleDb, 4) << " | "
          << fixed (r.levelAt20kDb, 3) << " | " << fixed (r.maxPhaseDeg, 2) << " |\n";
    s << "\n![Level and phase of the clean path at 48 kHz](" << plotFolder << "/frequency-response.png)\n\n";

    // Latency.
    s << "## Latency\n\nReported by the plug-in to the host, and checked with the impulse: where the output's "
         "largest sample lies, and the delay the phase at 1 kHz implies.\n\n"
      << "| choice | rate | reported, samples | reported, ms | impulse peak, samples | delay from phase, samples |\n"
      << "|---|---|---:|---:|---:|---:|\n";
    for (const auto& r : d.responses)
        s << "| " << choiceNames[r.choice] << " | " << khz (r.rate) << " | " << r.reportedLatency << " | "
          << fixed (1000.0 * r.reportedLatency / r.rate, 3) << " | " << r.impulsePeak << " | "
          << fixed (r.measuredDelay, 3) << " |\n";
    s << "\n";

    // Nulls.
    s << "## Nulls\n\n"
      << "Two stereo signals, 2.5 s each: a tone mix (70, 190, 1300 and 5000 Hz at -14 dBFS each, detuned by "
         "0.3 % on the right) and white noise (peak -6 dBFS). Settings: mix 0 with CRUSH, drive 10 and auto gain "
         "on, so nothing of the curve may leak through. Residual: energy of output minus input (delayed by the "
         "reported latency) against the input's, after the first 0.5 s. Bit-exact: every sample from the first "
         "one compared.\n\n"
      << "| choice | rate | latency | samples that differ | largest difference | tone mix null, dB | noise null, dB |\n"
      << "|---|---|---:|---:|---:|---:|---:|\n";
    // A largest difference of 0 is printed as "0", since toDb would give -400. Any other value is
    // shown in dBFS: 0.001 gives -60.0 dBFS.
    for (const auto& n : d.nulls)
        s << "| " << choiceNames[n.choice] << " | " << khz (n.rate) << " | " << n.latency << " | "
          << juce::String (n.differingSamples) << " of " << juce::String (n.comparedSamples) << " | "
          << (n.maxDifference <= 0.0 ? juce::String ("0") : fixed (toDb (n.maxDifference), 1) + " dBFS") << " | "
          << fixed (n.tonesNullDb, 1) << " | " << fixed (n.noiseNullDb, 1) << " |\n";
    s << "\n";
    // Printed only when bandSplit has entries; b.choice is the word the engine program printed.
    if (! d.bandSplit.empty())
    {
        s << "### Band-split null\n\n"
          << "The plug-in offers only its three curves, so this one is measured on the saturation engine itself "
             "(`qrv-measure-engine`, linked to the plug-in's own code): the band (default Low Cut 80 Hz, High Cut "
             "250 Hz) is split off, passed through an unshaped (linear) curve at drive 1, DC-blocked and put back, "
             "mix 100 %, auto gain off; the result is compared with the same engine at mix 0, 48 kHz, same "
             "signals. The 5 Hz DC blocker on the band is what keeps this from being perfect.\n\n"
          << "| choice | tone mix null, dB | noise null, dB |\n|---|---:|---:|\n";
        for (const auto& b : d.bandSplit)
            s << "| " << b.choice << " | " << fixed (b.tonesDb, 1) << " | " << fixed (b.noiseDb, 1) << " |\n";
        s << "\n";
    }

    // CPU.
    s << "## CPU\n\n"
      << "Measured through the hosted plug-in (not `qrv-bench`): thread CPU time of `processBlock`, stereo, 48 kHz, "
         "128-sample blocks, default settings apart from the oversampling choice, 3 s of a bass-heavy signal per "
         "run, median of 7 runs (minimum in brackets). Realtime factor: seconds of audio per second of CPU. "
         "Instances per core: the realtime factor rounded down, with no headroom for the host; plan on about "
         "half. The machine is shared, so expect some spread between runs.\n\n"
      << "| choice | ns per stereo frame | realtime factor | instances per core |\n|---|---:|---:|---:|\n";
    // Each row gives the median with the minimum in brackets, and the realtime factor rounded to a
    // whole number.
    for (const auto& c : d.cpu)
        s << "| " << choiceNames[c.choice] << " | " << fixed (c.nsMedian, 1) << " (" << fixed (c.nsMin, 1) << ") | "
          << fixed (c.realtimeFactor, 0) << "x | " << c.instancesPerCore << " |\n";
    return s;
}
} // namespace qrvmeasure
