#pragma once

#include <array>
#include <span>
#include <string_view>

/** String ids of the host parameters. They are also the keys of the saved state and the preset
    files, and the VST3 parameter ids are hashes of them: never rename one (the band edges kept
    their first ids, "low_freq" and "high_freq"). */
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
enum class Param
{
    drive,
    mix,
    lowCut,
    highCut,
    mode,
    output,
    tone,
    presence,
    oversampling,
    autoGain,
    bypass
};
inline constexpr int numParams = 11;

/** What one host parameter is. Values are in the parameter's own units: a choice is its index,
    a switch 0 or 1. */
struct ParameterInfo
{
    enum class Kind
    {
        continuous,
        choice,
        toggle
    };

    std::string_view id{};
    std::string_view name{};
    Kind kind = Kind::continuous;
    // Continuous parameters: the range, the step values snap to (minimum + k * step), and the
    // skew of the host's position, ((v - minimum) / (maximum - minimum)) ^ skew.
    float minimum = 0.0f;
    float maximum = 1.0f;
    float step = 0.0f;
    float skew = 1.0f;
    float defaultValue = 0.0f;
    // The host's label; "%" for a fraction shown and typed as a percentage (`percent`).
    std::string_view unit{};
    bool percent = false;
    // Choices: the names, in index order.
    std::span<const char* const> choices{};
    // The editor's readout: decimals, a sign on positive values ("+1.5"), what follows the number.
    int readoutDecimals = 1;
    bool readoutSigned = false;
    std::string_view readoutSuffix{};

    /** The ends of the values it takes, in own units, whatever its kind. */
    constexpr float lowest() const noexcept { return kind == Kind::continuous ? minimum : 0.0f; }
    constexpr float highest() const noexcept
    {
        return kind == Kind::continuous ? maximum : kind == Kind::choice ? (float) choices.size() - 1.0f : 1.0f;
    }
};

namespace ParameterChoices
{
inline constexpr const char* modes[]{ "WARM", "GRIT", "CRUSH" };
inline constexpr const char* oversampling[]{ "1X", "2X", "4X", "8X" };
} // namespace ParameterChoices

/** Every fact about the host parameters, in host order: the host layout, the processor's
    snapshot, the editor's names and readouts, presets and the renderer all read it from here. */
inline constexpr std::array<ParameterInfo, numParams> parameterTable{ {
    { .id = ParamIDs::drive,
      .name = "Drive",
      .minimum = 1.0f,
      .maximum = 10.0f,
      .step = 0.0001f,
      .skew = 0.4f,
      .defaultValue = 2.0f,
      .unit = "x",
      .readoutSuffix = "x" },
    { .id = ParamIDs::mix,
      .name = "Mix",
      .minimum = 0.0f,
      .maximum = 1.0f,
      .step = 0.0001f,
      .defaultValue = 0.5f,
      .unit = "%",
      .percent = true,
      .readoutDecimals = 0,
      .readoutSuffix = "%" },
    { .id = ParamIDs::lowCut,
      .name = "Low Cut",
      .minimum = 40.0f,
      .maximum = 150.0f,
      .step = 0.01f,
      .skew = 0.5f,
      .defaultValue = 80.0f,
      .unit = "Hz" },
    { .id = ParamIDs::highCut,
      .name = "High Cut",
      .minimum = 150.0f,
      .maximum = 500.0f,
      .step = 0.01f,
      .skew = 0.5f,
      .defaultValue = 250.0f,
      .unit = "Hz" },
    { .id = ParamIDs::mode,
      .name = "Mode",
      .kind = ParameterInfo::Kind::choice,
      .defaultValue = 0.0f,
      .choices = ParameterChoices::modes },
    { .id = ParamIDs::output,
      .name = "Output",
      .minimum = -12.0f,
      .maximum = 6.0f,
      .step = 0.01f,
      .defaultValue = 0.0f,
      .unit = "dB",
      .readoutSigned = true },
    { .id = ParamIDs::tone,
      .name = "Tone",
      .minimum = -12.0f,
      .maximum = 12.0f,
      .step = 0.01f,
      .defaultValue = 0.0f,
      .unit = "dB",
      .readoutSigned = true },
    { .id = ParamIDs::presence,
      .name = "Presence",
      .minimum = -12.0f,
      .maximum = 12.0f,
      .step = 0.01f,
      .defaultValue = 0.0f,
      .unit = "dB",
      .readoutSigned = true },
    { .id = ParamIDs::oversampling,
      .name = "Oversampling",
      .kind = ParameterInfo::Kind::choice,
      .defaultValue = 2.0f,
      .choices = ParameterChoices::oversampling },
    { .id = ParamIDs::autoGain, .name = "Auto Gain", .kind = ParameterInfo::Kind::toggle, .defaultValue = 1.0f },
    { .id = ParamIDs::bypass, .name = "Bypass", .kind = ParameterInfo::Kind::toggle, .defaultValue = 0.0f },
} };

constexpr const ParameterInfo& parameterInfo (Param p) noexcept { return parameterTable[(size_t) p]; }

static_assert (parameterInfo (Param::drive).id == ParamIDs::drive && parameterInfo (Param::mix).id == ParamIDs::mix
                   && parameterInfo (Param::lowCut).id == ParamIDs::lowCut
                   && parameterInfo (Param::highCut).id == ParamIDs::highCut
                   && parameterInfo (Param::mode).id == ParamIDs::mode
                   && parameterInfo (Param::output).id == ParamIDs::output
                   && parameterInfo (Param::tone).id == ParamIDs::tone
                   && parameterInfo (Param::presence).id == ParamIDs::presence
                   && parameterInfo (Param::oversampling).id == ParamIDs::oversampling
                   && parameterInfo (Param::autoGain).id == ParamIDs::autoGain
                   && parameterInfo (Param::bypass).id == ParamIDs::bypass,
               "Param lists the parameters in the table's order");

/** The parameter with this id, or null. */
constexpr const ParameterInfo* findParameterInfo (std::string_view id) noexcept
{
    for (const auto& info : parameterTable)
        if (info.id == id)
            return &info;
    return nullptr;
}

/** Each parameter's value in own units, in host order. */
using ParameterValues = std::array<float, numParams>;

constexpr ParameterValues defaultParameterValues() noexcept
{
    ParameterValues values{};
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = parameterTable[i].defaultValue;
    return values;
}

constexpr float valueOf (const ParameterValues& values, Param p) noexcept { return values[(size_t) p]; }
