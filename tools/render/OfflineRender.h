#pragma once

#include "AudioFileIo.h"
#include "LoudnessMeter.h"
#include "ParameterSettings.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

namespace qrvrender
{
/** Exit codes of qrv-render, for scripts. */
enum ExitCode
{
    exitSuccess = 0,
    exitProcessingFailed = 1,
    exitUsage = 2,     // bad option, unknown parameter or preset, value out of range, broken preset file
    exitInput = 3,     // input missing, unreadable, not WAV/AIFF, more than two channels, or none of
                       // the audio its header claims is in the file
    exitOutput = 4,    // output not writable, or writing failed
    exitPlugin = 5,    // bundle missing or not loadable, layout refused
    exitSomeFailed = 6 // a batch of several files: one or more failed, the others were rendered
};

/** Level figures of a signal, over all channels. */
struct SignalStats
{
    void reset (int numChannels);
    void add (const juce::AudioBuffer<float>& buffer, int start, int numSamples);

    double peakDb() const;
    double rmsDb() const;
    double dcOffset (int channel) const;

    int channels = 0;
    juce::int64 frames = 0;
    double peak = 0.0;
    double sumSquares = 0.0;
    double sum[2]{};
    juce::int64 clipped = 0; // |x| > 1: clipped in an integer file
    juce::int64 nonFinite = 0;
};

struct RenderSettings
{
    juce::File input;
    juce::File output;
    juce::File bundle;
    int blockSize = 512;
    SampleFormat sampleFormat; // 24-bit integer unless asked otherwise
    bool measureLoudness = true;
    ParameterAssignments parameters; // own units, applied in host order
    int listenMode = 0;              // 0 OUT, 1 BAND, 2 DELTA (dsp/Monitoring.h)
    bool fixedLatency = false;       // the largest latency whatever the oversampling
    std::function<void (double fraction)> onProgress;
};

struct RenderReport
{
    juce::String pluginName;
    juce::File bundle;
    double sampleRate = 0.0;
    int numChannels = 0;
    juce::int64 lengthInSamples = 0; // frames present in the input, all rendered
    juce::int64 missingSamples = 0;  // frames the input's header claims beyond those present
    int latencySamples = 0;
    double processSeconds = 0.0; // time spent inside the plug-in
    double totalSeconds = 0.0;
    FileKind outputKind = FileKind::wav;
    SignalStats input;
    SignalStats output;
    Loudness inputLoudness;
    Loudness outputLoudness;
    double loudnessSeconds = 0.0;     // time spent measuring loudness, in and out
    juce::StringArray parameterTexts; // "drive = 5.0000 x" as the plug-in shows it
};

/** Streams a WAV, AIFF or FLAC file through the hosted plug-in, with latency compensation, into a
    file of exactly the input's length (FLAC or AIFF when the output's name ends so, else WAV): the frames really in the
   file, however many its header claims. Runs on the message thread. On failure, and on SIGINT or SIGTERM, leaves no
   output file behind; a failure returns an exit code and a message. */
int renderFile (const RenderSettings& settings, RenderReport& report, juce::String& error);
} // namespace qrvrender
