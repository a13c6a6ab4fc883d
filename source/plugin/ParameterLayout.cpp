#include "ParameterLayout.h"

#include <cmath>

juce::String mixValueToText (float value, int /*maximumStringLength*/)
{
    const float percent = value * 100.0f; // single precision on purpose: 0.135 shows 14
    return juce::String ((int) std::nearbyint (percent));
}

juce::AudioProcessorValueTreeState::ParameterLayout createQrvParameterLayout()
{
    using Range = juce::NormalisableRange<float>;
    using FloatAttributes = juce::AudioParameterFloatAttributes;

    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    auto addFloat = [&layout] (const char* id, const char* name, Range range, float def, FloatAttributes attributes) {
        layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, 1 }, name, range, def, attributes));
    };

    addFloat (ParamIDs::drive, "Drive", Range (1.0f, 10.0f, 0.0001f, 0.4f), 2.0f, FloatAttributes().withLabel ("x"));
    addFloat (ParamIDs::mix, "Mix", Range (0.0f, 1.0f, 0.0001f, 1.0f), 0.5f,
              FloatAttributes().withLabel ("%").withStringFromValueFunction (mixValueToText));
    addFloat (ParamIDs::lowFreq, "Low Cut", Range (40.0f, 150.0f, 0.01f, 0.5f), 80.0f, FloatAttributes().withLabel ("Hz"));
    addFloat (ParamIDs::highFreq, "High Cut", Range (150.0f, 500.0f, 0.01f, 0.5f), 250.0f, FloatAttributes().withLabel ("Hz"));
    layout.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { ParamIDs::mode, 1 }, "Mode",
                                                              juce::StringArray { "WARM", "GRIT", "CRUSH" }, 0));
    addFloat (ParamIDs::output, "Output", Range (-12.0f, 6.0f, 0.01f, 1.0f), 0.0f, FloatAttributes().withLabel ("dB"));
    addFloat (ParamIDs::tone, "Tone", Range (-12.0f, 12.0f, 0.01f, 1.0f), 0.0f, FloatAttributes().withLabel ("dB"));
    addFloat (ParamIDs::presence, "Presence", Range (-12.0f, 12.0f, 0.01f, 1.0f), 0.0f, FloatAttributes().withLabel ("dB"));
    layout.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { ParamIDs::oversampling, 1 }, "Oversampling",
                                                              juce::StringArray { "1X", "2X", "4X", "8X" }, 2));
    layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { ParamIDs::autoGain, 1 }, "Auto Gain", true));
    layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { ParamIDs::bypass, 1 }, "Bypass", false));

    return layout;
}

void removeUnreadableParamValues (juce::XmlElement& parametersXml)
{
    for (auto* child = parametersXml.getFirstChildElement(); child != nullptr;)
    {
        auto* next = child->getNextElement();
        if (child->hasTagName ("PARAM") && child->hasAttribute ("value")
            && std::isnan (child->getStringAttribute ("value").getFloatValue()))
            parametersXml.removeChildElement (child, true);
        child = next;
    }
}
