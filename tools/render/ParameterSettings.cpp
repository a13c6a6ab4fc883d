#include "ParameterSettings.h"

#include "plugin/FactoryPresets.h"
#include "plugin/ParameterLayout.h"
#include "plugin/ParameterTreeOwner.h"
#include "state/StoredParameters.h"
#include "state/PresetManager.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <iostream>

namespace qrvrender
{
namespace
{
/** Strict decimal number: the whole text must be consumed. */
std::optional<float> parseNumber (const juce::String& text)
{
    const auto trimmed = text.trim();
    if (trimmed.isEmpty())
        return std::nullopt;

    const auto utf8 = trimmed.toStdString();
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod (utf8.c_str(), &end);
    if (end == utf8.c_str() || *end != '\0' || errno == ERANGE || ! std::isfinite (v))
        return std::nullopt;
    return (float) v;
}

juce::String trimNumber (float value)
{
    auto s = juce::String (value, 4);
    if (s.containsChar ('.'))
        s = s.trimCharactersAtEnd ("0").trimCharactersAtEnd (".");
    return s == "-0" ? juce::String ("0") : s;
}

bool isIntegral (float v) { return std::abs (v - std::round (v)) < 1.0e-4f; }
} // namespace

//==============================================================================
float ParameterSpec::toNormalised (float value) const
{
    switch (kind)
    {
        case Kind::choice:
            return choices.size() > 1 ? std::round (value) / (float) (choices.size() - 1) : 0.0f;
        case Kind::toggle:
            return value >= 0.5f ? 1.0f : 0.0f;
        case Kind::continuous:
        default:
            return range.convertTo0to1 (value);
    }
}

juce::String ParameterSpec::describeRange() const
{
    switch (kind)
    {
        case Kind::choice:
            return "one of " + choices.joinIntoString (", ");
        case Kind::toggle:
            return "on or off";
        case Kind::continuous:
        default:
            // The mix value is a fraction that the plug-in shows as a percentage.
            if (label == "%")
                return trimNumber (range.start) + " to " + trimNumber (range.end) + " (or "
                       + trimNumber (range.start * 100.0f) + "% to " + trimNumber (range.end * 100.0f) + "%)";
            return trimNumber (range.start) + " to " + trimNumber (range.end) + (label.isNotEmpty() ? " " + label : "");
    }
}

juce::String ParameterSpec::formatValue (float value) const
{
    switch (kind)
    {
        case Kind::choice:
        {
            const int index = (int) std::round (value);
            return juce::isPositiveAndBelow (index, choices.size()) ? choices[index] : trimNumber (value);
        }
        case Kind::toggle:
            return value >= 0.5f ? "on" : "off";
        case Kind::continuous:
        default:
            return trimNumber (value);
    }
}

//==============================================================================
ParameterTable::ParameterTable()
{
    ParameterTreeOwner holder;
    for (auto* parameter : holder.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        if (ranged == nullptr)
            continue;

        ParameterSpec spec;
        spec.id = ranged->getParameterID();
        spec.name = ranged->getName (64);
        spec.label = ranged->getLabel();
        spec.range = ranged->getNormalisableRange();
        spec.defaultValue = ranged->convertFrom0to1 (ranged->getDefaultValue());

        if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (ranged))
        {
            spec.kind = ParameterSpec::Kind::choice;
            spec.choices = choice->choices;
        }
        else if (dynamic_cast<juce::AudioParameterBool*> (ranged) != nullptr)
        {
            spec.kind = ParameterSpec::Kind::toggle;
        }
        specs.push_back (spec);
    }
}

const ParameterSpec* ParameterTable::find (const juce::String& id) const
{
    for (const auto& spec : specs)
        if (spec.id == id)
            return &spec;
    return nullptr;
}

juce::String ParameterTable::listIds() const
{
    juce::StringArray ids;
    for (const auto& spec : specs)
        ids.add (spec.id);
    return ids.joinIntoString (", ");
}

juce::String ParameterTable::validate (const ParameterSpec& spec, float value) const
{
    const auto rangeText = spec.name + " (" + spec.id + ") takes " + spec.describeRange();

    if (! std::isfinite (value))
        return "value of " + spec.id + " is not a finite number; " + rangeText;

    switch (spec.kind)
    {
        case ParameterSpec::Kind::choice:
            if (! isIntegral (value) || value < 0.0f || (int) std::round (value) >= spec.choices.size())
                return spec.id + "=" + trimNumber (value) + " is not a valid choice index (0 to "
                       + juce::String (spec.choices.size() - 1) + "); " + rangeText;
            return {};

        case ParameterSpec::Kind::toggle:
            if (value < 0.0f || value > 1.0f)
                return spec.id + "=" + trimNumber (value) + " is out of range (0 or 1); " + rangeText;
            return {};

        case ParameterSpec::Kind::continuous:
        default:
            if (value < spec.range.start || value > spec.range.end)
                return spec.id + "=" + trimNumber (value) + " is out of range; " + rangeText;
            return {};
    }
}

Checked<std::pair<juce::String, float>> ParameterTable::parseAssignment (const juce::String& text) const
{
    using Result = Checked<std::pair<juce::String, float>>;

    const int equals = text.indexOfChar ('=');
    if (equals <= 0)
        return Result::fail ("--set needs id=value (for example drive=5), got \"" + text + "\"");

    const auto id = text.substring (0, equals).trim();
    const auto valueText = text.substring (equals + 1).trim();

    const auto* spec = find (id);
    if (spec == nullptr)
        return Result::fail ("unknown parameter \"" + id + "\"; the parameters are " + listIds());

    const auto rangeText = spec->name + " (" + spec->id + ") takes " + spec->describeRange();
    if (valueText.isEmpty())
        return Result::fail ("no value given for " + id + "; " + rangeText);

    switch (spec->kind)
    {
        case ParameterSpec::Kind::choice:
        {
            for (int i = 0; i < spec->choices.size(); ++i)
                if (spec->choices[i].equalsIgnoreCase (valueText))
                    return Result::ok ({ id, (float) i });
            return Result::fail ("unknown choice \"" + valueText + "\" for " + id + "; " + rangeText);
        }

        case ParameterSpec::Kind::toggle:
        {
            const auto v = valueText.toLowerCase();
            if (v == "on" || v == "true" || v == "yes" || v == "1")
                return Result::ok ({ id, 1.0f });
            if (v == "off" || v == "false" || v == "no" || v == "0")
                return Result::ok ({ id, 0.0f });
            return Result::fail ("\"" + valueText + "\" is not a valid value for " + id + "; " + rangeText);
        }

        case ParameterSpec::Kind::continuous:
        default:
        {
            auto number = valueText;
            float scale = 1.0f;
            if (spec->label.isNotEmpty() && number.endsWithIgnoreCase (spec->label))
            {
                number = number.dropLastCharacters (spec->label.length());
                // The mix value is a fraction; "40%" means 0.4.
                if (spec->label == "%")
                    scale = 0.01f;
            }

            const auto parsed = parseNumber (number);
            if (! parsed)
                return Result::fail ("\"" + valueText + "\" is not a number for " + id + "; " + rangeText);

            const float value = *parsed * scale;
            if (auto error = validate (*spec, value); error.isNotEmpty())
                return Result::fail (error);
            return Result::ok ({ id, value });
        }
    }
}

//==============================================================================
juce::StringArray factoryPresetNames()
{
    juce::StringArray names;
    for (const auto& preset : factoryPresets())
        names.add (preset.name);
    return names;
}

Checked<ParameterValues> readPresetFile (const ParameterTable& table, const juce::File& file,
                                         juce::StringArray& warnings)
{
    using Result = Checked<ParameterValues>;
    const auto path = file.getFullPathName();

    if (! file.existsAsFile())
        return Result::fail ("preset file not found: " + path);

    // Preset files are a few hundred bytes; refuse to parse anything absurdly large.
    constexpr juce::int64 maximumPresetSize = 1 << 20;
    if (file.getSize() > maximumPresetSize)
        return Result::fail ("not a preset file (too large): " + path);

    // Read as the plug-in reads a preset file, so a file it refuses is refused here too, and a
    // damaged one cannot hang or crash the parser.
    ParameterTreeOwner holder;
    const auto stored = readStoredParameters (file.loadFileAsString(), holder.apvts);
    if (stored.refusal == StoredParameters::Refusal::otherRoot)
        return Result::fail ("not a QRV-HMX07 preset: " + path + " " + stored.error);
    if (stored.tree == nullptr)
        return Result::fail ("cannot read the preset file " + path + ": " + stored.error);

    for (const auto& tag : stored.strayElements)
        warnings.add ("ignoring the <" + tag + "> element in " + file.getFileName());
    for (const auto& id : stored.unusableValues)
    {
        if (table.find (id) == nullptr)
            warnings.add ("ignoring the unknown parameter \"" + id + "\" in " + file.getFileName());
        else
            return Result::fail ("broken preset file " + path + ": the value of " + id + " is not a number");
    }

    ParameterValues values;
    for (auto* element : stored.tree->getChildIterator())
    {
        if (! element->hasTagName ("PARAM"))
        {
            warnings.add ("ignoring the <" + element->getTagName() + "> element in " + file.getFileName());
            continue;
        }

        const auto id = element->getStringAttribute ("id");
        if (id.isEmpty())
            return Result::fail ("broken preset file " + path + ": a PARAM element has no id");
        // Parameters the file does not set keep their defaults, as in the plug-in.
        if (stored.added.contains (id))
            continue;

        const auto* spec = table.find (id);
        if (spec == nullptr)
        {
            warnings.add ("ignoring the unknown parameter \"" + id + "\" in " + file.getFileName());
            continue;
        }

        if (! element->hasAttribute ("value"))
            return Result::fail ("broken preset file " + path + ": " + id + " has no value");

        const auto valueText = element->getStringAttribute ("value");
        const auto parsed = parseNumber (valueText);
        if (! parsed)
            return Result::fail ("broken preset file " + path + ": the value \"" + valueText + "\" of " + id
                                 + " is not a number");

        if (auto error = table.validate (*spec, *parsed); error.isNotEmpty())
            return Result::fail ("broken preset file " + path + ": " + error);

        if (values.count (id) != 0)
        {
            warnings.add (id + " appears twice in " + file.getFileName() + "; using the first");
            continue;
        }
        values[id] = *parsed;
    }

    if (values.empty())
        return Result::fail ("the preset file " + path + " sets no parameter");

    return Result::ok (std::move (values));
}

Checked<ParameterValues> resolvePreset (const ParameterTable& table, const juce::String& preset)
{
    using Result = Checked<ParameterValues>;
    juce::StringArray warnings;

    auto withWarnings = [&warnings] (Result result)
    {
        for (const auto& w : warnings)
            std::cerr << "qrv-render: warning: " << w << std::endl;
        return result;
    };

    const auto name = preset.trim();
    if (name.isEmpty())
        return Result::fail ("--preset needs a preset name or a .qrvpreset file");

    const auto cwd = juce::File::getCurrentWorkingDirectory();
    const bool looksLikePath = name.containsAnyOf ("/\\") || name.endsWithIgnoreCase (PresetManager::fileExtension);
    if (looksLikePath)
        return withWarnings (readPresetFile (table, cwd.getChildFile (name), warnings));

    for (const auto& factory : factoryPresets())
    {
        // "03. Tape Grit" also answers to "tape grit".
        const auto shortName = factory.name.fromFirstOccurrenceOf (". ", false, false);
        if (! factory.name.equalsIgnoreCase (name) && ! shortName.equalsIgnoreCase (name))
            continue;

        ParameterValues values;
        for (const auto& [id, value] : factory.values)
        {
            const auto* spec = table.find (id);
            if (spec == nullptr)
                return Result::fail ("factory preset \"" + factory.name + "\" names an unknown parameter " + id);
            if (auto error = table.validate (*spec, value); error.isNotEmpty())
                return Result::fail ("factory preset \"" + factory.name + "\": " + error);
            values[id] = value;
        }
        return Result::ok (std::move (values));
    }

    if (cwd.getChildFile (name).existsAsFile())
        return withWarnings (readPresetFile (table, cwd.getChildFile (name), warnings));

    // A plain name may be one of the user's own presets; it must stay inside the preset folder.
    const auto folder = PresetManager::getDefaultPresetFolder();
    if (folder != juce::File() && PresetManager::isUsableName (name))
    {
        const auto file = folder.getChildFile (name + PresetManager::fileExtension);
        if (file.existsAsFile())
            return withWarnings (readPresetFile (table, file, warnings));
    }

    return Result::fail ("unknown preset \"" + name + "\": not a factory preset ("
                         + factoryPresetNames().joinIntoString (", ")
                         + "), not a file and not in the user preset folder "
                         + (folder != juce::File() ? folder.getFullPathName() : juce::String ("(none)")));
}
} // namespace qrvrender
