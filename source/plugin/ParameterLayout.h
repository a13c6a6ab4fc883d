#pragma once

#include "ParameterModel.h"

#include <juce_audio_processors/juce_audio_processors.h>

/** The eleven host parameters, in host order, made from parameterTable. */
juce::AudioProcessorValueTreeState::ParameterLayout createQrvParameterLayout();

/** The host's mapping of a continuous parameter: skewed as the table says, snapping to its step
    both ways. */
juce::NormalisableRange<float> normalisableRangeOf (const ParameterInfo& info);

/** Text of a "mix" value: whole percent, halves to the even neighbour (0.5 -> "50"). */
juce::String mixValueToText (float value, int maximumStringLength);
