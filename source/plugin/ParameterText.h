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

/** What a person typed, in own units, not yet held to the range: a number, optionally followed
    by the unit ("-2dB", "80 Hz"); for a fraction shown in percent, "50%" and "50" both mean 0.5,
    while a number of at most 1 without "%" is the fraction itself ("0.5"); a choice by its name in
    any case; a switch as on/off, true/false, yes/no or 1/0. Nothing else (no number, "nan",
    an overflow): nothing. The one reading of typed values, for the editor's fields, the host's
    field and the renderer's options. */
std::optional<float> read (const ParameterInfo& info, const juce::String& text);

/** Typed text as an editable field takes it: `read`, then held inside the range (a choice to
    its nearest index). Nothing when the text is not a value at all. */
std::optional<float> readClamped (const ParameterInfo& info, const juce::String& text);

/** A typed value as `read` takes it, refused outside the range: `error` says why. */
std::optional<float> parse (const ParameterInfo& info, const juce::String& text, juce::String& error);

/** A plain decimal number, the whole text (surrounding spaces aside) and finite; else nothing. */
std::optional<float> parseNumber (const juce::String& text);

/** The editor's readout: "2.0x", "50%", "+1.5 dB", "80.0 Hz". */
juce::String readout (const ParameterInfo& info, double value);
} // namespace ParameterText
