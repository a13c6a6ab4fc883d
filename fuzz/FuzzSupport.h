#pragma once

#include "plugin/PluginProcessor.h"

#include <cstddef>
#include <cstdint>

/** The entry point libFuzzer calls with each input; every target defines it. */
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size);

/** Shared harness for the libFuzzer targets: one prepared processor per process, reset to its
    defaults before every input, and the checks every target applies after feeding it. */
namespace qrvfuzz
{
/** The processor, created on first use (user folders redirected to a private temp folder,
    JUCE initialised, prepared for stereo at 48 kHz / 64 samples). */
QRVHmx07AudioProcessor& processor();

/** Every parameter back to its default, via the state blob of a fresh processor. */
void resetToDefaults();

/** Aborts (so libFuzzer records a crash) unless every parameter reads a finite value inside
    its range, the tree still has its own type, get-after-set of the state is identical and a
    processed block of audio is finite. */
void checkProcessorIsSound();

/** Reports a broken invariant and aborts. */
[[noreturn]] void fail (const char* what);

/** A private folder below the system temp folder, removed at exit. */
const juce::File& scratchFolder();
} // namespace qrvfuzz
