#pragma once

#include "HostedPlugin.h"

#include <cmath>
#include <vector>

/** The measurements of the sheet, each run on the hosted plug-in. */
namespace qrvmeasure
{
inline constexpr double sheetRates[]{ 44100.0, 48000.0, 96000.0 };
inline constexpr double aliasingTones[]{ 163.5, 487.0, 55.0 };
inline constexpr double toneAmplitude = 0.5;      // -6 dBFS
inline constexpr double leadInSeconds = 0.5;      // output discarded after each prepare
inline constexpr int excludedBinsPerHarmonic = 4; // +-bins set aside around each harmonic and DC

/** Strongest non-harmonic component of one tone through one curve and oversampling choice. */
struct AliasingResult
{
    int curve = 0, choice = 0;
    double rate = 0.0, tone = 0.0;
    double worstDbc = 0.0, worstHz = 0.0;               // up to half the rate
    double worstAudibleDbc = 0.0, worstAudibleHz = 0.0; // up to 20 kHz
    double dcDbfs = 0.0;                                // mean of the analysed output
    std::vector<double> spectrumDb;                     // dBFS per 0.5 Hz bin, kept for plotting
};

/** The same analysis of the plain input tone: the floor of the method. */
struct MethodFloor
{
    double rate = 0.0, tone = 0.0, worstDbc = 0.0;
};

/** The clean path (mix 0) measured from its impulse response. */
struct ResponseResult
{
    int choice = 0;
    double rate = 0.0;
    int reportedLatency = 0;
    int impulsePeak = 0;        // output sample of the largest magnitude, from the impulse
    double measuredDelay = 0.0; // delay in samples from the phase at 1 kHz
    double passbandTopHz = 0.0; // ripple measured from 20 Hz to here
    double rippleDb = 0.0;      // max - min level in the passband
    double levelAt20kDb = 0.0;
    double maxPhaseDeg = 0.0;                  // largest phase difference from a pure delay of the latency, passband
    std::vector<double> hz, levelDb, phaseDeg; // for the plot, 10 Hz to half the rate
};

/** Mix 0 against the input (delayed by the reported latency). */
struct NullResult
{
    int choice = 0;
    double rate = 0.0;
    int latency = 0;
    juce::int64 differingSamples = 0, comparedSamples = 0;
    double maxDifference = 0.0;
    double tonesNullDb = 0.0, noiseNullDb = 0.0; // residual energy against the input's
};

struct CpuResult
{
    int choice = 0;
    double nsMedian = 0.0, nsMin = 0.0;
    double realtimeFactor = 0.0; // from the median
    int instancesPerCore = 0;
};

/** Each runs every case of its section (quick: one rate and fewer cases, for a smoke test). */
std::vector<AliasingResult> measureAliasing (HostedPlugin& plugin, bool quick);
std::vector<MethodFloor> measureMethodFloor();
std::vector<ResponseResult> measureResponses (HostedPlugin& plugin, bool quick);
std::vector<NullResult> measureNulls (HostedPlugin& plugin, bool quick);
std::vector<CpuResult> measureCpu (HostedPlugin& plugin, bool quick);

double toDb (double ratio);

/** Rates and tone frequencies of the sheet compared as the same value. */
inline bool same (double a, double b) noexcept { return std::abs (a - b) < 1e-6; }
} // namespace qrvmeasure
