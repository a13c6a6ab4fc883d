#include "ClapParameterText.h"

#include "plugin/ParameterText.h"

juce::String ClapParameterText::toText (const ParameterInfo& info, double value)
{
    if (info.kind != ParameterInfo::Kind::continuous)
        return ParameterText::format (info, (float) value);
    if (info.percent)
        return ParameterText::readout (info, value);

    const auto unit = ParameterText::unitOf (info);
    return ParameterText::format (info, (float) value) + (unit.isEmpty() ? juce::String() : " " + unit);
}

std::optional<double> ClapParameterText::fromText (const ParameterInfo& info, const juce::String& text)
{
    // The plug-in's one reader of typed values; a value outside the range is refused rather than
    // held to it, so a host can tell the user.
    juce::String error;
    if (const auto value = ParameterText::parse (info, text, error))
        return (double) *value;
    return std::nullopt;
}
