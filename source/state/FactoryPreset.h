#pragma once

#include <juce_core/juce_core.h>

#include <utility>
#include <vector>

/** A built-in preset: parameter ids with values in each parameter's own units (choices as their
    index, switches as 0 or 1). Parameters it does not name keep their values when it is applied. */
struct FactoryPreset
{
    juce::String name;
    std::vector<std::pair<juce::String, float>> values;
};
