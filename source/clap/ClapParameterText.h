#pragma once

#include "plugin/ParameterModel.h"

#include <juce_core/juce_core.h>

#include <optional>

/** The texts a CLAP host shows for parameter values and the values it gets from typed text, in
    each parameter's own units, through ParameterText. A fraction shown in percent is typed as in
    the VST3: "50" and "50%" are 50 %, a number of at most 1 without "%" is the fraction itself. */
namespace ClapParameterText
{
juce::String toText (const ParameterInfo& info, double value);
std::optional<double> fromText (const ParameterInfo& info, const juce::String& text);
} // namespace ClapParameterText
