#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <string>
#include <sys/types.h>
#include <vector>

namespace qrvtest
{
constexpr double testRate = 48000.0;

/** The folder the renderer's tests write into (created when missing). */
juce::File testDir();

struct RunResult
{
    int exitCode = -1;
    juce::String text; // standard output and error
};

/** Runs qrv-render on the bundle under test, with HOME inside the build; --quiet unless asked. */
RunResult runRender (const juce::StringArray& args, bool quiet = true);

void writeAudio (const juce::File& file, const juce::AudioBuffer<float>& buffer, int bits, bool aiff = false,
                 double rate = testRate);

struct AudioFile
{
    juce::AudioBuffer<float> buffer;
    double sampleRate = 0.0;
    int bitsPerSample = 0;
    bool isFloat = false;
};

/** Reads a WAV or AIFF file with the framework's readers; an empty buffer when it cannot. */
AudioFile readAudio (const juce::File& file);

/** Whether `dir` holds a hidden file whose name starts with "." + stem (a temporary output). */
bool hiddenLeftovers (const juce::File& dir, const juce::String& stem);

/** Starts qrv-render on the bundle under test with `args` passed as bytes (they need not be
    UTF-8), its output going nowhere and its errors into `errorLog`. SIGINT and SIGTERM have their
    default actions in it, as in a terminal, whatever this process inherited. Returns its process
    id, or 0 when it could not be started. */
pid_t startRender (std::vector<std::string> args, const std::string& errorLog = "/dev/null");

/** Waits up to 30 s for process `pid` to end, its wait status in `status`; a process still
    running then is killed, and the answer is false. */
bool waitForEnd (pid_t pid, int& status);
} // namespace qrvtest
