#pragma once

#include <juce_core/juce_core.h>

#include <map>
#include <optional>

namespace qrvrender
{
/** Outcome of parsing or validating: a value, or a message for the user. */
template <typename T>
struct Checked
{
    std::optional<T> value;
    juce::String error;

    static Checked ok (T v) { return { std::move (v), {} }; }
    static Checked fail (juce::String message) { return { std::nullopt, std::move (message) }; }
    explicit operator bool() const noexcept { return value.has_value(); }
};

/** Parameter values keyed by id, in own units. */
using ParameterAssignments = std::map<juce::String, float>;

/** The parameter ids, for messages: "drive, mix, ...". */
juce::String listParameterIds();

/** Parses one "--set id=value" argument; the value as ParameterText::parse takes it. */
Checked<std::pair<juce::String, float>> parseAssignment (const juce::String& text);

/** Resolves --preset: a factory preset name ("03. Tape Grit", also "tape grit"), a path to a
    .qrvpreset file, or the name of a preset in the user's preset folder. */
Checked<ParameterAssignments> resolvePreset (const juce::String& preset);

/** Reads and validates a .qrvpreset file (XML: PARAMETERS root with PARAM id/value children). */
Checked<ParameterAssignments> readPresetFile (const juce::File& file, juce::StringArray& warnings);

/** Names of the factory presets, in order. */
juce::StringArray factoryPresetNames();
} // namespace qrvrender
