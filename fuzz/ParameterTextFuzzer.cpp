// Text typed into a host's parameter field: every parameter's text-to-value conversion.
// The bytes are read as UTF-16 code units, the form in which a VST3 host passes the text
// (unpaired surrogates included).
#include "FuzzSupport.h"

#include <cmath>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    auto& p = qrvfuzz::processor();

    std::vector<juce::CharPointer_UTF16::CharType> units;
    units.reserve (size / 2 + 1);
    for (std::size_t i = 0; i + 1 < size; i += 2)
        units.push_back ((juce::CharPointer_UTF16::CharType) (data[i] | (data[i + 1] << 8)));
    units.push_back (0);
    const juce::String text (juce::CharPointer_UTF16 (units.data()));

    for (auto* parameter : p.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        const float value = ranged->getValueForText (text);
        if (! std::isfinite (value) || value < 0.0f || value > 1.0f)
            qrvfuzz::fail ("text gave a normalised value outside 0..1");

        // The value's own text reads back as the same value ("mix" shows whole percent without
        // its unit, so it reads its text back with "%": a bare "1" would be a fraction).
        const auto shown = ranged->getText (value, 0);
        const juce::String unit = ranged->getParameterID() == "mix" ? "%" : "";
        const float again = ranged->getValueForText (shown + unit);
        if (ranged->getText (again, 0) != shown)
            qrvfuzz::fail ("a value's own text does not read back as that value");

        // Numbers are cut to the length the host asks for.
        if (dynamic_cast<juce::AudioParameterFloat*> (ranged) != nullptr && ranged->getParameterID() != "mix"
            && ranged->getText (value, 3).length() > 3)
            qrvfuzz::fail ("text longer than the host asked for");
    }
    return 0;
}
