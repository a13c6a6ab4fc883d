/*
 * Turns command-line parameter settings into values the render applies: single id=value
 * assignments, and presets given by factory name, file path or user preset name. Every route
 * checks ids against parameterTable through findParameterInfo and values through ParameterText.
 * Each returns a Checked holding either the values or a message for the user. Preset files go
 * through the same stored-parameter reader the plug-in uses, against a parameter tree owned for
 * the call. Their harmless oddities become warnings, which resolvePreset prints to standard error
 * before returning.
 */
#include "ParameterSettings.h"

#include "plugin/FactoryPresets.h"
#include "plugin/ParameterText.h"
#include "plugin/ParameterTreeOwner.h"
#include "state/StoredParameters.h"
#include "state/PresetManager.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <iostream>

namespace qrvrender
{
// Ids in parameterTable order, joined for error messages.
juce::String listParameterIds()
{
    juce::StringArray ids;
    for (const auto& info : parameterTable)
        ids.add (ParameterText::idOf (info));
    return ids.joinIntoString (", ");
}

Checked<std::pair<juce::String, float>> parseAssignment (const juce::String& text)
{
    using Result = Checked<std::pair<juce::String, float>>;

    // Splits at the first '=', so the value text may itself contain '='. An '=' at index 0 or none
    // at all (-1) means there is no id.
    const int equals = text.indexOfChar ('=');
    if (equals <= 0)
        return Result::fail ("--set needs id=value (for example drive=5), got \"" + text + "\"");

    // The id is trimmed; the value text after '=' is passed to ParameterText::parse as it stands.
    const auto id = text.substring (0, equals).trim();
    const auto* info = findParameterInfo (id.toStdString());
    if (info == nullptr)
        return Result::fail ("unknown parameter \"" + id + "\"; the parameters are " + listParameterIds());

    juce::String error;
    const auto value = ParameterText::parse (*info, text.substring (equals + 1), error);
    if (! value)
        return Result::fail (error);
    return Result::ok ({ id, *value });
}

//==============================================================================
juce::StringArray factoryPresetNames()
{
    juce::StringArray names;
    for (const auto& preset : factoryPresets())
        names.add (preset.name);
    return names;
}

Checked<ParameterAssignments> readPresetFile (const juce::File& file, juce::StringArray& warnings)
{
    using Result = Checked<ParameterAssignments>;
    const auto path = file.getFullPathName();

    if (! file.existsAsFile())
        return Result::fail ("preset file not found: " + path);

    // Preset files are a few hundred bytes; refuse to parse anything absurdly large.
    constexpr juce::int64 maximumPresetSize = 1 << 20;
    // 1 << 20 bytes is 1 MiB; a larger file is refused before it is loaded into memory.
    if (file.getSize() > maximumPresetSize)
        return Result::fail ("not a preset file (too large): " + path);

    // Read as the plug-in reads a preset file, so a file it refuses is refused here too, and a
    // damaged one cannot hang or crash the parser.
    ParameterTreeOwner holder;
    // readStoredParameters needs a parameter tree to check against; the holder supplies one for
    // this call only.
    const auto stored = readStoredParameters (file.loadFileAsString(), holder.apvts);
    // A file with a different root element is refused as no preset at all; any other refusal
    // leaves the tree null.
    if (stored.refusal == StoredParameters::Refusal::otherRoot)
        return Result::fail ("not a QRV-HMX07 preset: " + path + " " + stored.error);
    if (stored.tree == nullptr)
        return Result::fail ("cannot read the preset file " + path + ": " + stored.error);

    for (const auto& tag : stored.strayElements)
        warnings.add ("ignoring the <" + tag + "> element in " + file.getFileName());
    // An unreadable value for an unknown id only warns, but for a known id it fails the whole
    // file.
    for (const auto& id : stored.unusableValues)
    {
        if (findParameterInfo (id.toStdString()) == nullptr)
            warnings.add ("ignoring the unknown parameter \"" + id + "\" in " + file.getFileName());
        else
            return Result::fail ("broken preset file " + path + ": the value of " + id + " is not a number");
    }

    ParameterAssignments values;
    // Children are read in file order, so for a duplicated id the first occurrence wins.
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

        const auto* info = findParameterInfo (id.toStdString());
        if (info == nullptr)
        {
            warnings.add ("ignoring the unknown parameter \"" + id + "\" in " + file.getFileName());
            continue;
        }

        if (! element->hasAttribute ("value"))
            return Result::fail ("broken preset file " + path + ": " + id + " has no value");

        const auto valueText = element->getStringAttribute ("value");
        const auto parsed = ParameterText::parseNumber (valueText);
        if (! parsed)
            return Result::fail ("broken preset file " + path + ": the value \"" + valueText + "\" of " + id
                                 + " is not a number");

        // validate checks the number against the parameter's range and returns an empty string
        // when it fits.
        if (auto error = ParameterText::validate (*info, *parsed); error.isNotEmpty())
            return Result::fail ("broken preset file " + path + ": " + error);

        if (values.count (id) != 0)
        {
            warnings.add (id + " appears twice in " + file.getFileName() + "; using the first");
            continue;
        }
        values[id] = *parsed;
    }

    // A file with no usable PARAM is refused, so a successful preset always sets at least one
    // parameter.
    if (values.empty())
        return Result::fail ("the preset file " + path + " sets no parameter");

    return Result::ok (std::move (values));
}

Checked<ParameterAssignments> resolvePreset (const juce::String& preset)
{
    using Result = Checked<ParameterAssignments>;
    juce::StringArray warnings;

    // Warnings are printed only on the file routes, just before the result is returned, whether it
    // succeeded or failed.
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
    // A separator or the preset extension makes the name a path, tried relative to the working
    // directory with no fallback to factory names.
    const bool looksLikePath = name.containsAnyOf ("/\\") || name.endsWithIgnoreCase (PresetManager::fileExtension);
    if (looksLikePath)
        return withWarnings (readPresetFile (cwd.getChildFile (name), warnings));

    for (const auto& factory : factoryPresets())
    {
        // "03. Tape Grit" also answers to "tape grit".
        const auto shortName = factory.name.fromFirstOccurrenceOf (". ", false, false);
        if (! factory.name.equalsIgnoreCase (name) && ! shortName.equalsIgnoreCase (name))
            continue;

        ParameterAssignments values;
        for (const auto& [id, value] : factory.values)
        {
            // Factory values are validated like file values, so an out-of-range table entry fails
            // instead of reaching the plug-in.
            const auto* info = findParameterInfo (id.toStdString());
            if (info == nullptr)
                return Result::fail ("factory preset \"" + factory.name + "\" names an unknown parameter " + id);
            if (auto error = ParameterText::validate (*info, value); error.isNotEmpty())
                return Result::fail ("factory preset \"" + factory.name + "\": " + error);
            values[id] = value;
        }
        return Result::ok (std::move (values));
    }

    // An existing file in the working directory is checked after the factory names, so a factory
    // preset wins over a file of the same name.
    if (cwd.getChildFile (name).existsAsFile())
        return withWarnings (readPresetFile (cwd.getChildFile (name), warnings));

    // A plain name may be one of the user's own presets; it must stay inside the preset folder.
    const auto folder = PresetManager::getDefaultPresetFolder();
    // An empty File means there is no preset folder; isUsableName is checked before the name
    // becomes a path.
    if (folder != juce::File() && PresetManager::isUsableName (name))
    {
        const auto file = PresetManager::getPresetFile (folder, name);
        if (file.existsAsFile())
            return withWarnings (readPresetFile (file, warnings));
    }

    return Result::fail ("unknown preset \"" + name + "\": not a factory preset ("
                         + factoryPresetNames().joinIntoString (", ")
                         + "), not a file and not in the user preset folder "
                         + (folder != juce::File() ? folder.getFullPathName() : juce::String ("(none)")));
}
} // namespace qrvrender
