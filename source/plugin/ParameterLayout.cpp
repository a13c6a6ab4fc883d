#include "ParameterLayout.h"

#include <cmath>

juce::String mixValueToText (float value, int /*maximumStringLength*/)
{
    const float percent = value * 100.0f; // single precision on purpose: 0.135 shows 14
    return juce::String ((int) std::nearbyint (percent));
}

namespace
{
/** A skewed range whose value conversion also snaps to the step. The framework's parameter tree
    converts normalised values without snapping, which would leave e.g. the default drive one
    float step above 2.0 in the audio thread's value and in saved states. */
juce::NormalisableRange<float> makeRange (float minimum, float maximum, float step, float skew)
{
    auto snap = [step] (float start, float end, float v)
    {
        v = start + step * std::floor ((v - start) / step + 0.5f);
        return juce::jlimit (start, end, v);
    };
    auto from0To1 = [skew, snap] (float start, float end, float p)
    {
        if (! juce::exactlyEqual (skew, 1.0f) && p > 0.0f)
            p = std::exp (std::log (p) / skew);
        return snap (start, end, start + (end - start) * p);
    };
    auto to0To1 = [skew] (float start, float end, float v)
    {
        const float p = juce::jlimit (0.0f, 1.0f, (v - start) / (end - start));
        return ! juce::exactlyEqual (skew, 1.0f) && p > 0.0f ? std::exp (std::log (p) * skew) : p;
    };

    juce::NormalisableRange<float> range (minimum, maximum, from0To1, to0To1, snap);
    range.interval = step; // for the host's value texts and the editor's sliders
    range.skew = skew;
    return range;
}

/** Text typed in the host: the framework's number reading, except that "nan", which it reads as
    not-a-number, counts as no number (0) like any other text that is not one. A NaN would pass
    the range's clamping and reach the audio. */
float numberFromText (const juce::String& text)
{
    const float value = text.getFloatValue();
    return std::isnan (value) ? 0.0f : value;
}
} // namespace

float mixValueFromText (const juce::String& text)
{
    auto trimmed = text.trim();
    const bool percent = trimmed.endsWithChar ('%');
    if (percent)
        trimmed = trimmed.dropLastCharacters (1).trimEnd();

    const float number = numberFromText (trimmed);
    // "50" is a percentage, "0.5" a fraction: the fields that show "50 %" must take "50" back.
    return percent || number > 1.0f ? number / 100.0f : number;
}

juce::AudioProcessorValueTreeState::ParameterLayout createQrvParameterLayout()
{
    auto Range = [] (float minimum, float maximum, float step, float skew)
    { return makeRange (minimum, maximum, step, skew); };
    using FloatAttributes = juce::AudioParameterFloatAttributes;

    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    auto addFloat = [&layout] (const char* id, const char* name, juce::NormalisableRange<float> range, float def,
                               FloatAttributes attributes,
                               std::function<float (const juce::String&)> fromText = numberFromText)
    {
        layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID{ id, 1 }, name, range, def,
                                                                 attributes.withValueFromStringFunction (fromText)));
    };

    addFloat (ParamIDs::drive, "Drive", Range (1.0f, 10.0f, 0.0001f, 0.4f), 2.0f, FloatAttributes().withLabel ("x"));
    addFloat (ParamIDs::mix, "Mix", Range (0.0f, 1.0f, 0.0001f, 1.0f), 0.5f,
              FloatAttributes().withLabel ("%").withStringFromValueFunction (mixValueToText), mixValueFromText);
    addFloat (ParamIDs::lowCut, "Low Cut", Range (40.0f, 150.0f, 0.01f, 0.5f), 80.0f,
              FloatAttributes().withLabel ("Hz"));
    addFloat (ParamIDs::highCut, "High Cut", Range (150.0f, 500.0f, 0.01f, 0.5f), 250.0f,
              FloatAttributes().withLabel ("Hz"));
    layout.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID{ ParamIDs::mode, 1 }, "Mode",
                                                              juce::StringArray{ "WARM", "GRIT", "CRUSH" }, 0));
    addFloat (ParamIDs::output, "Output", Range (-12.0f, 6.0f, 0.01f, 1.0f), 0.0f, FloatAttributes().withLabel ("dB"));
    addFloat (ParamIDs::tone, "Tone", Range (-12.0f, 12.0f, 0.01f, 1.0f), 0.0f, FloatAttributes().withLabel ("dB"));
    addFloat (ParamIDs::presence, "Presence", Range (-12.0f, 12.0f, 0.01f, 1.0f), 0.0f,
              FloatAttributes().withLabel ("dB"));
    layout.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID{ ParamIDs::oversampling, 1 },
                                                              "Oversampling",
                                                              juce::StringArray{ "1X", "2X", "4X", "8X" }, 2));
    layout.add (
        std::make_unique<juce::AudioParameterBool> (juce::ParameterID{ ParamIDs::autoGain, 1 }, "Auto Gain", true));
    layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID{ ParamIDs::bypass, 1 }, "Bypass", false));

    return layout;
}
