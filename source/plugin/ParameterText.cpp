/*
 * Converts between parameter values in their own units and text, driven entirely by ParameterInfo.
 * read turns typed text into a value according to the parameter's kind, and readClamped holds that
 * value to the parameter's ends. parse wraps read with error messages that name the parameter and
 * describe its range, and validate checks a value against that range. format, readout and
 * describeRange produce text, while toNormalised gives the host's 0..1 position using the same
 * snapped, skewed range as the host layout. No function keeps state.
 */
#include "ParameterText.h"

#include "ParameterLayout.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace
{
// Four decimals, then trailing zeros and the dot are dropped: 2.5 becomes "2.5000" and then "2.5",
// and 10 becomes "10". Text without a dot is left alone, so "100" never loses its zeros. A tiny
// negative such as -0.00001 becomes "-0", which is shown as "0".
juce::String trimNumber (float value)
{
    auto s = juce::String (value, 4);
    if (s.containsChar ('.'))
        s = s.trimCharactersAtEnd ("0").trimCharactersAtEnd (".");
    return s == "-0" ? juce::String ("0") : s;
}

// The 1e-4 tolerance lets 2.00005 count as the whole number 2.
bool isIntegral (float v) { return std::abs (v - std::round (v)) < 1.0e-4f; }

juce::String toString (std::string_view text) { return juce::String (text.data(), text.size()); }

using Kind = ParameterInfo::Kind;
} // namespace

std::optional<float> ParameterText::parseNumber (const juce::String& text)
{
    const auto trimmed = text.trim();
    if (trimmed.isEmpty())
        return std::nullopt;

    const auto utf8 = trimmed.toStdString();
    char* end = nullptr;
    // strtod only sets errno on failure, so it is cleared first to make the ERANGE test
    // meaningful.
    errno = 0;
    const double v = std::strtod (utf8.c_str(), &end);
    // The whole text must be consumed, so "12abc" is rejected, as are overflowing values and "inf"
    // or "nan" literals.
    if (end == utf8.c_str() || *end != '\0' || errno == ERANGE || ! std::isfinite (v))
        return std::nullopt;
    return (float) v;
}

juce::String ParameterText::idOf (const ParameterInfo& info) { return toString (info.id); }
juce::String ParameterText::nameOf (const ParameterInfo& info) { return toString (info.name); }
juce::String ParameterText::unitOf (const ParameterInfo& info) { return toString (info.unit); }

juce::StringArray ParameterText::choicesOf (const ParameterInfo& info)
{
    juce::StringArray names;
    for (const auto* choice : info.choices)
        names.add (choice);
    return names;
}

float ParameterText::toNormalised (const ParameterInfo& info, float value)
{
    switch (info.kind)
    {
        case Kind::choice:
            // The rounded index is divided by the last index: with 4 oversampling choices, index 2
            // gives 2/3. A single choice always maps to 0.
            return info.choices.size() > 1 ? std::round (value) / (float) (info.choices.size() - 1) : 0.0f;
        case Kind::toggle:
            return value >= 0.5f ? 1.0f : 0.0f;
        case Kind::continuous:
        default:
            // With drive (1..10, skew 0.4), the value 2 gives (1/9)^0.4, which is about 0.415.
            return normalisableRangeOf (info).convertTo0to1 (value);
    }
}

juce::String ParameterText::describeRange (const ParameterInfo& info)
{
    switch (info.kind)
    {
        case Kind::choice:
            return "one of " + choicesOf (info).joinIntoString (", ");
        case Kind::toggle:
            return "on or off";
        case Kind::continuous:
        default:
            if (info.percent)
                return trimNumber (info.minimum) + " to " + trimNumber (info.maximum) + " (or "
                       + trimNumber (info.minimum * 100.0f) + "% to " + trimNumber (info.maximum * 100.0f) + "%)";
            // For output this gives "-12 to 6 dB"; for a percent parameter such as mix, it gives
            // "0 to 1 (or 0% to 100%)".
            return trimNumber (info.minimum) + " to " + trimNumber (info.maximum)
                   + (info.unit.empty() ? juce::String() : " " + unitOf (info));
    }
}

juce::String ParameterText::format (const ParameterInfo& info, float value)
{
    switch (info.kind)
    {
        case Kind::choice:
        {
            const auto index = (size_t) std::max (0.0f, std::round (value));
            // A rounded index that is negative or past the end is shown as a number: mode 5 gives
            // "5".
            return std::round (value) >= 0.0f && index < info.choices.size() ? juce::String (info.choices[index])
                                                                             : trimNumber (value);
        }
        case Kind::toggle:
            return value >= 0.5f ? "on" : "off";
        case Kind::continuous:
        default:
            return trimNumber (value);
    }
}

juce::String ParameterText::validate (const ParameterInfo& info, float value)
{
    const auto id = idOf (info);
    const auto rangeText = nameOf (info) + " (" + id + ") takes " + describeRange (info);

    // This check comes first because NaN compares false everywhere and would slip past every range
    // test below.
    if (! std::isfinite (value))
        return "value of " + id + " is not a finite number; " + rangeText;

    switch (info.kind)
    {
        case Kind::choice:
            // An index must be whole within 1e-4, non-negative and below the choice count, so
            // 1.00003 passes and 1.5 fails.
            if (! isIntegral (value) || value < 0.0f || (size_t) std::round (value) >= info.choices.size())
                return id + "=" + trimNumber (value) + " is not a valid choice index (0 to "
                       + juce::String ((int) info.choices.size() - 1) + "); " + rangeText;
            return {};

        case Kind::toggle:
            // Any value from 0 to 1 passes here, not only 0 and 1.
            if (value < 0.0f || value > 1.0f)
                return id + "=" + trimNumber (value) + " is out of range (0 or 1); " + rangeText;
            return {};

        case Kind::continuous:
        default:
            if (value < info.minimum || value > info.maximum)
                return id + "=" + trimNumber (value) + " is out of range; " + rangeText;
            return {};
    }
}

std::optional<float> ParameterText::read (const ParameterInfo& info, const juce::String& text)
{
    // A typographic minus ("\u2212") reads as the hyphen people mean by it.
    const auto valueText = text.replace (juce::String::charToString ((juce::juce_wchar) 0x2212), "-").trim();
    if (valueText.isEmpty())
        return std::nullopt;

    switch (info.kind)
    {
        case Kind::choice:
            // Only whole names match, ignoring case: "grit" gives 1, while an index typed as "1"
            // is not accepted.
            for (size_t i = 0; i < info.choices.size(); ++i)
                if (valueText.equalsIgnoreCase (info.choices[i]))
                    return (float) i;
            return std::nullopt;

        case Kind::toggle:
        {
            const auto v = valueText.toLowerCase();
            // Only these exact words count, so "1.0" is rejected.
            if (v == "on" || v == "true" || v == "yes" || v == "1")
                return 1.0f;
            if (v == "off" || v == "false" || v == "no" || v == "0")
                return 0.0f;
            return std::nullopt;
        }

        case Kind::continuous:
        default:
        {
            auto number = valueText;
            const auto unit = unitOf (info);
            // The unit is optional and matched ignoring case: "250hz" and "250 Hz" both read as
            // 250, since parseNumber trims the space left behind.
            const bool withUnit = unit.isNotEmpty() && number.endsWithIgnoreCase (unit);
            if (withUnit)
                number = number.dropLastCharacters (unit.length());

            const auto parsed = parseNumber (number);
            if (! parsed)
                return std::nullopt;

            // A fraction shown in percent: "40%" and "40" mean 0.4, "0.4" is the fraction itself.
            if (info.percent && (withUnit || *parsed > 1.0f))
                return *parsed / 100.0f;
            return *parsed;
        }
    }
}

std::optional<float> ParameterText::readClamped (const ParameterInfo& info, const juce::String& text)
{
    const auto value = read (info, text);
    if (! value)
        return std::nullopt;
    // A continuous value is clamped but not snapped to its step: "20x" for drive gives 10.
    const float held = juce::jlimit (info.lowest(), info.highest(), *value);
    return info.kind == Kind::continuous ? held : std::round (held);
}

std::optional<float> ParameterText::parse (const ParameterInfo& info, const juce::String& text, juce::String& error)
{
    const auto id = idOf (info);
    const auto rangeText = nameOf (info) + " (" + id + ") takes " + describeRange (info);
    // Trimmed here for the empty check and the messages; read trims again after replacing the
    // minus.
    const auto valueText = text.trim();
    if (valueText.isEmpty())
    {
        error = "no value given for " + id + "; " + rangeText;
        return std::nullopt;
    }

    const auto value = read (info, valueText);
    if (! value)
    {
        switch (info.kind)
        {
            case Kind::choice:
                error = "unknown choice \"" + valueText + "\" for " + id + "; " + rangeText;
                break;
            case Kind::toggle:
                error = "\"" + valueText + "\" is not a valid value for " + id + "; " + rangeText;
                break;
            case Kind::continuous:
            default:
                error = "\"" + valueText + "\" is not a number for " + id + "; " + rangeText;
                break;
        }
        return std::nullopt;
    }

    // validate's own message is set aside for this shorter one: drive "12" gives "\"12\" is out of
    // range for drive; Drive (drive) takes 1 to 10 x".
    if (auto problem = validate (info, *value); problem.isNotEmpty())
    {
        error = "\"" + valueText + "\" is out of range for " + id + "; " + rangeText;
        return std::nullopt;
    }
    return value;
}

juce::String ParameterText::readout (const ParameterInfo& info, double value)
{
    // A percent value is shown in whole percent followed by its suffix, so 0.5 gives "50%".
    if (info.percent)
        return juce::String (juce::roundToInt (value * 100)) + toString (info.readoutSuffix);
    const auto number = juce::String (value, info.readoutDecimals);
    // Without a suffix of its own, the unit follows the number: "+1.5 dB".
    const auto suffix = ! info.readoutSuffix.empty() ? toString (info.readoutSuffix)
                        : info.unit.empty()          ? juce::String()
                                                     : " " + unitOf (info);
    // With readoutSigned, zero also gets a sign: output 0 shows as "+0.0 dB".
    return (info.readoutSigned && value >= 0.0 ? "+" : "") + number + suffix;
}
