/*
 * Builds one prepared processor per fuzzing process, plus the checks every fuzz target runs after
 * feeding it. harness() creates the Harness on the first call to processor() or resetToDefaults().
 * Its constructor points HOME and XDG_CONFIG_HOME into scratchFolder(), starts JUCE, prepares the
 * processor and keeps its first state blob; resetToDefaults() puts that blob back before each
 * input. checkProcessorIsSound() checks the parameter values, a save-load-save round trip and one
 * processed block. Any broken rule goes through fail(), which aborts so that libFuzzer records the
 * input as a crash.
 */
#include "FuzzSupport.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

// Undefined behaviour is a crash for the fuzzer, also when UBSAN_OPTIONS is not set.
extern "C" const char* __ubsan_default_options();
// The sanitizer runtime reads these defaults at start-up. halt_on_error=1 stops at the first
// report, and print_stacktrace=1 shows where it came from.
extern "C" const char* __ubsan_default_options() { return "halt_on_error=1:print_stacktrace=1"; }

namespace qrvfuzz
{
namespace
{
struct Harness
{
    // The environment is set before the processor is constructed, so the folders its preset
    // manager creates land under the scratch home. JUCE is initialised before the processor
    // exists.
    Harness()
    {
        // The processor's preset manager creates the per-user preset folder: keep it private.
        const auto home = scratchFolder().getChildFile ("home");
        (void) home.createDirectory();
        setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
        setenv ("XDG_CONFIG_HOME", home.getChildFile (".config").getFullPathName().toRawUTF8(), 1);

        juceInit = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
        plugin = std::make_unique<QRVHmx07AudioProcessor>();
        plugin->setPlayConfigDetails (2, 2, sampleRate, blockSize);
        plugin->prepareToPlay (sampleRate, blockSize);
        // The blob is taken right after preparing and before any fuzz input touches the processor,
        // so resetToDefaults() always returns to this state.
        plugin->getStateInformation (defaults);
        audio.setSize (2, blockSize);
    }

    ~Harness()
    {
        // The explicit resets destroy the processor while JUCE is still initialised, whatever
        // order the members are declared in.
        plugin.reset();
        juceInit.reset();
    }

    static constexpr double sampleRate = 48000.0;
    static constexpr int blockSize = 64;

    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juceInit;
    std::unique_ptr<QRVHmx07AudioProcessor> plugin;
    juce::MemoryBlock defaults;
    juce::AudioBuffer<float> audio;
    juce::MidiBuffer midi;
};

// The Harness constructor calls scratchFolder(), so that function's static finishes construction
// first. Statics are destroyed in reverse order, so at exit the Harness goes before the folder is
// deleted.
Harness& harness()
{
    static Harness h;
    return h;
}
} // namespace

// The random Uuid in the name keeps processes that fuzz in parallel from sharing a folder. The
// static's destructor deletes the whole tree at exit.
const juce::File& scratchFolder()
{
    static const struct Folder
    {
        Folder()
            : file (juce::File::getSpecialLocation (juce::File::tempDirectory)
                        .getChildFile ("qrv-fuzz-" + juce::Uuid().toString()))
        {
            (void) file.createDirectory();
        }
        ~Folder() { (void) file.deleteRecursively(); }
        juce::File file;
    } folder;
    return folder.file;
}

QRVHmx07AudioProcessor& processor() { return *harness().plugin; }

// Applies the blob captured in the Harness constructor, so one input's parameter values never
// carry over to the next.
void resetToDefaults()
{
    auto& h = harness();
    h.plugin->setStateInformation (h.defaults.getData(), (int) h.defaults.getSize());
}

// The message is flushed first because abort() ends the process without the usual exit clean-up.
void fail (const char* what)
{
    std::fprintf (stderr, "\n*** broken invariant: %s\n", what);
    std::fflush (stderr);
    std::abort();
}

void checkProcessorIsSound()
{
    auto& h = harness();
    auto& p = *h.plugin;

    // A restored state whose root has another type would have replaced the tree the processor
    // reads its parameters from.
    if (p.apvts.state.getType().toString() != "PARAMETERS")
        fail ("the parameter tree changed its type");

    for (auto* parameter : p.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        if (ranged == nullptr)
            fail ("a parameter is not ranged");

        // getValue() is the normalised value, so it must lie in 0..1.
        const float normalised = ranged->getValue();
        if (! std::isfinite (normalised) || normalised < 0.0f || normalised > 1.0f)
            fail ("a parameter's normalised value is outside 0..1");

        // The atomic raw value is what processing reads, so it is checked against the plain
        // range's own ends. For a 0..100 range, 100.5 fails.
        const float raw = p.apvts.getRawParameterValue (ranged->getParameterID())->load();
        const auto range = ranged->getNormalisableRange();
        if (! std::isfinite (raw) || raw < range.start || raw > range.end)
            fail ("a parameter's raw value is outside its range");
    }

    // Saving, loading that blob and saving again must give identical bytes. A state that changes
    // on every reload would drift each time a host stores and restores a project.
    juce::MemoryBlock first, second;
    p.getStateInformation (first);
    p.setStateInformation (first.getData(), (int) first.getSize());
    p.getStateInformation (second);
    if (first != second)
    {
        // Both blobs are printed as text, starting eight characters in, before aborting, so the
        // difference can be read from the log.
        std::fprintf (stderr, "first:  %s\nsecond: %s\n", first.toString().toRawUTF8() + 8,
                      second.toString().toRawUTF8() + 8);
        fail ("get after set returned a different state blob");
    }

    // A fixed sine gives the same input block on every run, so a crash can be reproduced from the
    // fuzz input alone. For example, sample 20 of channel 1 is 0.5·sin(2.0).
    auto& audio = h.audio;
    for (int ch = 0; ch < audio.getNumChannels(); ++ch)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            audio.setSample (ch, i, 0.5f * std::sin (0.05f * (float) i + (float) ch));
    // The block is processed in the state left by the round trip, and any NaN or infinity in the
    // output fails.
    p.processBlock (audio, h.midi);
    for (int ch = 0; ch < audio.getNumChannels(); ++ch)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            if (! std::isfinite (audio.getSample (ch, i)))
                fail ("processing after the input produced a non-finite sample");
}
} // namespace qrvfuzz
