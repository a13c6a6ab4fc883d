#include "ParameterLayout.h"

#include "ParameterText.h"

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

/** Text typed in the host's field, read as the editor's fields and the renderer read it
    (ParameterText::read), held to the range. Text that is no value gives 0, which the range then
    clamps: the field must give some value, and never a NaN. */
std::function<float (const juce::String&)> valueFromText (const ParameterInfo& info)
{
    return [&info] (const juce::String& text) { return ParameterText::readClamped (info, text).value_or (0.0f); };
}
} // namespace

juce::NormalisableRange<float> normalisableRangeOf (const ParameterInfo& info)
{
    return makeRange (info.minimum, info.maximum, info.step, info.skew);
}

juce::AudioProcessorValueTreeState::ParameterLayout createQrvParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    for (const auto& info : parameterTable)
    {
        const juce::ParameterID id{ juce::String (info.id.data(), info.id.size()), 1 };
        const juce::String name (info.name.data(), info.name.size());

        switch (info.kind)
        {
            case ParameterInfo::Kind::choice:
            {
                juce::StringArray choices;
                for (const auto* choice : info.choices)
                    choices.add (choice);
                layout.add (std::make_unique<juce::AudioParameterChoice> (id, name, choices, (int) info.defaultValue));
                break;
            }
            case ParameterInfo::Kind::toggle:
                layout.add (std::make_unique<juce::AudioParameterBool> (id, name, info.defaultValue >= 0.5f));
                break;
            case ParameterInfo::Kind::continuous:
            {
                auto attributes =
                    juce::AudioParameterFloatAttributes().withLabel (juce::String (info.unit.data(), info.unit.size()));
                attributes = attributes.withValueFromStringFunction (valueFromText (info));
                if (info.percent)
                    attributes = attributes.withStringFromValueFunction (mixValueToText);
                layout.add (std::make_unique<juce::AudioParameterFloat> (id, name, normalisableRangeOf (info),
                                                                         info.defaultValue, attributes));
                break;
            }
        }
    }
    return layout;
}
