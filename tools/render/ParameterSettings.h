#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <map>
#include <optional>
#include <vector>

namespace qrvrender
{
/** What the renderer knows about one plug-in parameter, taken from the plug-in's own layout. */
struct ParameterSpec
{
    enum class Kind
    {
        continuous,
        choice,
        toggle
    };

    juce::String id;
    juce::String name;
    juce::String label;
    Kind kind = Kind::continuous;
    juce::NormalisableRange<float> range;
    juce::StringArray choices;
    float defaultValue = 0.0f;

    /** Position 0..1 that the host sends for `value` in the parameter's own units. */
    float toNormalised (float value) const;
    /** "1 to 10 x", "one of WARM, GRIT, CRUSH", "on or off". */
    juce::String describeRange() const;
    /** A value in own units as a person would type it ("5", "GRIT", "on"). */
    juce::String formatValue (float value) const;
};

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

/** The plug-in's eleven parameters in host order, with their ranges. */
class ParameterTable
{
public:
    ParameterTable();

    const std::vector<ParameterSpec>& getSpecs() const noexcept { return specs; }
    const ParameterSpec* find (const juce::String& id) const;
    juce::String listIds() const;

    /** Parses one "--set id=value" argument. Values are in the parameter's own units; a float may
        carry its unit ("-2dB", "80Hz"), mix also takes percent ("40%"); choices take their names
        (any case); switches take on/off, true/false, yes/no or 1/0. */
    Checked<std::pair<juce::String, float>> parseAssignment (const juce::String& text) const;

    /** Checks a value in own units (as stored in preset files: choices as their index). */
    juce::String validate (const ParameterSpec& spec, float value) const;

private:
    std::vector<ParameterSpec> specs;
};

/** Parameter values keyed by id, in own units. */
using ParameterValues = std::map<juce::String, float>;

/** Resolves --preset: a factory preset name ("03. Tape Grit", also "tape grit"), a path to a
    .qrvpreset file, or the name of a preset in the user's preset folder. */
Checked<ParameterValues> resolvePreset (const ParameterTable& table, const juce::String& preset);

/** Reads and validates a .qrvpreset file (XML: PARAMETERS root with PARAM id/value children). */
Checked<ParameterValues> readPresetFile (const ParameterTable& table, const juce::File& file,
                                         juce::StringArray& warnings);

/** Names of the factory presets, in order. */
juce::StringArray factoryPresetNames();
} // namespace qrvrender
