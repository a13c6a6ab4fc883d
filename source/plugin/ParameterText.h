#pragma once

#include "ParameterModel.h"

#include <juce_core/juce_core.h>

#include <optional>

/** Parameter values as people read and type them, in each parameter's own units, for the
    programs that name parameters in text (the renderer's options, presets) and the editor's
    readouts. The host's own value texts are the layout's (ParameterLayout.h). */
namespace ParameterText
{
juce::String idOf (const ParameterInfo& info);
juce::String nameOf (const ParameterInfo& info);
juce::String unitOf (const ParameterInfo& info);
juce::StringArray choicesOf (const ParameterInfo& info);

/** The position 0..1 that a host sends for `value`. */
float toNormalised (const ParameterInfo& info, float value);

/** "1 to 10 x", "0 to 1 (or 0% to 100%)", "one of WARM, GRIT, CRUSH", "on or off". */
juce::String describeRange (const ParameterInfo& info);

/** `value` as a person would type it: "5", "GRIT", "on". */
juce::String format (const ParameterInfo& info, float value);

/** Why `value` (own units; a choice as its index) is not one the parameter takes, for a person;
    empty when it is. */
juce::String validate (const ParameterInfo& info, float value);

/** A typed value: a number in own units, optionally followed by the unit ("-2dB", "80Hz"), a
    percentage where the value is a fraction ("40%"); a choice by its name in any case; a switch
    as on/off, true/false, yes/no or 1/0. Nothing else: `error` says why. */
std::optional<float> parse (const ParameterInfo& info, const juce::String& text, juce::String& error);

/** A plain decimal number, the whole text (surrounding spaces aside) and finite; else nothing. */
std::optional<float> parseNumber (const juce::String& text);

/** The editor's readout: "2.0x", "50%", "+1.5". */
juce::String readout (const ParameterInfo& info, double value);
} // namespace ParameterText
