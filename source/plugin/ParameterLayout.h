#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** String ids of the host parameters. They are also the keys of the saved state and the
    preset files, and the VST3 parameter ids are hashes of them: never rename one. */
namespace ParamIDs
{
inline constexpr const char* drive = "drive";
inline constexpr const char* mix = "mix";
inline constexpr const char* lowCut = "low_freq";
inline constexpr const char* highCut = "high_freq";
inline constexpr const char* mode = "mode";
inline constexpr const char* output = "output";
inline constexpr const char* tone = "tone";
inline constexpr const char* presence = "presence";
inline constexpr const char* oversampling = "oversampling";
inline constexpr const char* autoGain = "auto_gain";
inline constexpr const char* bypass = "bypass";
} // namespace ParamIDs

/** The eleven host parameters, in host order. */
juce::AudioProcessorValueTreeState::ParameterLayout createQrvParameterLayout();

/** Text of a "mix" value: whole percent, halves to the even neighbour (0.5 -> "50"). */
juce::String mixValueToText (float value, int maximumStringLength);

/** Typed "mix" text: "50" and "50%" give 0.5; a number of at most 1 without "%" is already a
    fraction ("0.5" gives 0.5). Text that is not a number gives 0; the range clamps the rest. */
float mixValueFromText (const juce::String& text);
