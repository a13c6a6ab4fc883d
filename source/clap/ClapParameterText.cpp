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
    auto typed = text.trim();
    if (info.percent && ! typed.endsWithChar ('%'))
    {
        // A bare number above 1 is a percentage, as the VST3 reads it.
        if (const auto number = ParameterText::parseNumber (typed); number && *number > 1.0f)
            typed << "%";
    }

    juce::String error;
    if (const auto value = ParameterText::parse (info, typed, error))
        return (double) *value;
    return std::nullopt;
}
