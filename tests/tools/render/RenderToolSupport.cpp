// Helpers shared by the renderer's tests: running qrv-render, writing and reading audio files.

#include "RenderToolSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <chrono>
#include <thread>
#include <sys/wait.h>
#include <fcntl.h>
#include <spawn.h>

// Declares the process environment for posix_spawn in startRender. Because runRender and
// startRender set HOME and XDG_CONFIG_HOME in this process first, the child receives those values.
extern char** environ;

namespace qrvtest
{
// Returns the test folder, creating it when it is missing. The result of createDirectory is
// ignored, so a folder that already exists is not an error.
juce::File testDir()
{
    const juce::File dir (QRV_RENDER_TEST_DIR);
    (void) dir.createDirectory();
    return dir;
}

// Starts the renderer with HOME and its config folder pointed inside the build, then collects the
// child's stdout and stderr together. exitCode stays -1 when the process cannot start or does not
// end within 120 s. In both cases text explains what happened or holds whatever was printed.
RunResult runRender (const juce::StringArray& args, bool quiet)
{
    // The renderer looks for user presets under these; keep it inside the build.
    const juce::String home (QRV_TEST_HOME);
    ::setenv ("HOME", home.toRawUTF8(), 1);
    ::setenv ("XDG_CONFIG_HOME", (home + "/.config").toRawUTF8(), 1);

    // The executable and the --plugin option come first, so any --plugin given in args comes later
    // on the same command line.
    juce::StringArray command{ QRV_RENDER_EXE, "--plugin", QRV_VST3_BUNDLE };
    if (quiet)
        command.add ("--quiet");
    command.addArray (args);

    juce::ChildProcess process;
    RunResult result;
    // When the start fails, the command line is returned as text so the test's failure message
    // shows what was run.
    if (! process.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
    {
        result.text = "could not start " + command.joinIntoString (" ");
        return result;
    }
    // This reads until the child's output pipes close. Only the wait below is bounded by a
    // timeout.
    result.text = process.readAllProcessOutput();
    // The 120 000 ms limit covers the slowest renders, such as 8X oversampling.
    if (process.waitForProcessToFinish (120000))
        result.exitCode = (int) process.getExitCode();
    return result;
}

// Replaces `file` with `buffer` as WAV or AIFF at `bits` per sample and `rate`. A failed gtest
// assertion returns from this helper only, leaving the file partly written or absent.
void writeAudio (const juce::File& file, const juce::AudioBuffer<float>& buffer, int bits, bool aiff, double rate)
{
    (void) file.deleteFile();
    // The format object is only needed to create the writer.
    std::unique_ptr<juce::AudioFormat> format;
    if (aiff)
        format = std::make_unique<juce::AiffAudioFormat>();
    else
        format = std::make_unique<juce::WavAudioFormat>();

    auto stream = file.createOutputStream();
    ASSERT_NE (stream, nullptr);
    // The two trailing arguments are empty metadata and quality option 0.
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format->createWriterFor (stream.get(), rate, (unsigned int) buffer.getNumChannels(), bits, {}, 0));
    ASSERT_NE (writer, nullptr);
    // Ownership of the stream passes to the writer only after the writer exists. If creation
    // fails, the unique_ptr above still deletes the stream.
    stream.release();
    // The writer is destroyed when the function returns. That destruction finishes the file before
    // any reader opens it.
    ASSERT_TRUE (writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples()));
}

// Opens `file` with every basic format the framework registers, then reads all of it into a buffer
// sized by the reader's own channel and sample counts. It also copies the header's rate, bit depth
// and float flag. When no format recognises the file, the result has an empty buffer and zero
// rate.
AudioFile readAudio (const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    AudioFile result;
    if (reader == nullptr)
        return result;
    result.buffer.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
    // Both "use left/right channel" flags are true, so a mono file fills its single channel from
    // the reader's only channel.
    reader->read (&result.buffer, 0, (int) reader->lengthInSamples, 0, true, true);
    result.sampleRate = reader->sampleRate;
    result.bitsPerSample = (int) reader->bitsPerSample;
    result.isFloat = reader->usesFloatingPointData;
    return result;
}

// Looks, without recursing, for files named "." + stem + anything. For stem "fail-out" the pattern
// is ".fail-out*". Returns true at the first match that still exists.
bool hiddenLeftovers (const juce::File& dir, const juce::String& stem)
{
    for (const auto& f : dir.findChildFiles (juce::File::findFiles, false, "." + stem + "*"))
        if (f.exists())
            return true;
    return false;
}

/** Starts qrv-render on the bundle under test with `args` passed as bytes (they need not be
    UTF-8), its output going nowhere and its errors into `errorLog`. SIGINT and SIGTERM have their
    default actions in it, as in a terminal, whatever this process inherited. Returns its process
    id, or 0 when it could not be started. */
pid_t startRender (std::vector<std::string> args, const std::string& errorLog)
{
    // Sets the same HOME and XDG_CONFIG_HOME as runRender, so user presets resolve inside the
    // build for spawned renders too.
    const juce::String home (QRV_TEST_HOME);
    ::setenv ("HOME", home.toRawUTF8(), 1);
    ::setenv ("XDG_CONFIG_HOME", (home + "/.config").toRawUTF8(), 1);
    const std::string exe = QRV_RENDER_EXE;
    // The executable path becomes argv[0], followed by the fixed options. The caller's arguments
    // keep their order after "--quiet".
    args.insert (args.begin(), { exe, "--plugin", QRV_VST3_BUNDLE, "--quiet" });
    // The argv pointers point into the strings of `args`, which this function owns by value. They
    // stay valid through posix_spawn.
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back (a.data());
    // exec requires argv to end with a null pointer.
    argv.push_back (nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    // Standard output goes to /dev/null and standard error to errorLog, which is created or
    // truncated with mode 0644. Standard input is inherited.
    posix_spawn_file_actions_addopen (&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen (&actions, 2, errorLog.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawnattr_t attributes;
    posix_spawnattr_init (&attributes);
    sigset_t defaults;
    sigemptyset (&defaults);
    sigaddset (&defaults, SIGINT);
    sigaddset (&defaults, SIGTERM);
    posix_spawnattr_setsigdefault (&attributes, &defaults);
    // Without POSIX_SPAWN_SETSIGDEF, the default set given above would be ignored.
    posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETSIGDEF);
    pid_t pid = 0;
    // posix_spawn takes the path directly, with no PATH search. It returns an error number rather
    // than setting errno.
    const int spawned = posix_spawn (&pid, exe.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy (&actions);
    posix_spawnattr_destroy (&attributes);
    return spawned == 0 ? pid : 0;
}
} // namespace qrvtest

// Polls the process every 10 ms, 3000 times, which is about 30 s. waitpid with WNOHANG returns 0
// while the child runs, so a reaped pid or an error of -1 both end the wait as true. On timeout,
// SIGKILL and a blocking waitpid reap the child, so `status` then reports the kill.
bool qrvtest::waitForEnd (pid_t pid, int& status)
{
    for (int i = 0; i < 3000; ++i)
    {
        if (::waitpid (pid, &status, WNOHANG) != 0)
            return true;
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }
    ::kill (pid, SIGKILL);
    (void) ::waitpid (pid, &status, 0);
    return false;
}
