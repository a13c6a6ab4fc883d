// Typed values: one table read by the three places a person types a value, the knobs' text
// fields, the host's parameter field and the renderer's --set. The fields hold a value to the
// range; the renderer refuses one outside it. Text that is no value changes no knob.

#include "editor/PluginEditor.h"
#include "plugin/PluginProcessor.h"
#include "render/ParameterSettings.h"
#include "support/EditorTestSupport.h"
#include "support/ImageChecks.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

using namespace qrvtest;

namespace
{
struct TypedCase
{
    const char* id;
    const char* text;
    std::optional<float> field; // what an editable field sets; nothing: no value, nothing changes
    bool inRange;               // the renderer takes it (as `field`); else it refuses it
};

const TypedCase typedCases[] = {
    { "mix", "50", 0.5f, true },
    { "mix", "50%", 0.5f, true },
    { "mix", " 50 % ", 0.5f, true },
    { "mix", "0.5", 0.5f, true },
    { "mix", "1", 1.0f, true },
    { "mix", "1%", 0.01f, true },
    { "mix", "100", 1.0f, true },
    { "mix", "12.5%", 0.125f, true },
    { "mix", "150", 1.0f, false },
    { "mix", "-20", 0.0f, false },
    { "mix", "abc", std::nullopt, false },
    { "mix", "", std::nullopt, false },
    { "mix", "nan%", std::nullopt, false },
    { "drive", "5", 5.0f, true },
    { "drive", "5x", 5.0f, true },
    { "drive", "5 X", 5.0f, true },
    { "drive", "10.5", 10.0f, false },
    { "drive", "1e400", std::nullopt, false },
    { "output", "-2dB", -2.0f, true },
    { "output", "-2 db", -2.0f, true },
    { "output",
      "\xe2\x88\x92"
      "3",
      -3.0f, true },
    { "output", "+4.5", 4.5f, true },
    { "output", "9 dB", 6.0f, false },
    { "tone", "-12", -12.0f, true },
    { "tone", "3 Hz", std::nullopt, false },
    { "presence", "7.25dB", 7.25f, true },
    { "presence", "inf", std::nullopt, false },
};

QRVKnob* knobFor (QRVHmx07AudioProcessorEditor& editor, const juce::String& id)
{
    if (id == ParamIDs::drive)
        return &editor.driveKnob;
    if (id == ParamIDs::mix)
        return &editor.mixKnob;
    if (id == ParamIDs::output)
        return &editor.outputKnob;
    if (id == ParamIDs::tone)
        return &editor.toneKnob;
    if (id == ParamIDs::presence)
        return &editor.presenceKnob;
    return nullptr;
}

juce::String describe (const TypedCase& c)
{
    return juce::String (c.id) + " \"" + juce::String::fromUTF8 (c.text) + "\"";
}
} // namespace

class TypedValue : public EditorTest
{
};

TEST_F (TypedValue, KnobFieldHostFieldAndRendererReadTheSameText)
{
    auto editor = openEditor();
    ASSERT_NE (editor, nullptr);

    for (const auto& c : typedCases)
    {
        const auto text = juce::String::fromUTF8 (c.text);
        const auto what = describe (c).toStdString();
        auto& parameter = param (c.id);

        // The knob's field: typed and confirmed with Return, one gesture.
        auto* knob = knobFor (*editor, c.id);
        ASSERT_NE (knob, nullptr) << what;
        const float before = parameter.convertFrom0to1 (0.37f);
        set (c.id, before);
        HostGestures host (processor);
        knob->showTextField();
        ASSERT_TRUE (knob->isTextFieldShowing()) << what;
        knob->getTextField().setText (text, juce::dontSendNotification);
        EXPECT_EQ (knob->commitTextField(), c.field.has_value()) << what;
        EXPECT_FALSE (knob->isTextFieldShowing()) << what;
        EXPECT_NEAR (value (c.id), c.field.value_or (before), 1.0e-3f) << what;
        if (c.field.has_value() && std::abs (*c.field - before) > 1.0e-3f)
        {
            EXPECT_EQ (host.begins.load(), 1) << what;
            EXPECT_EQ (host.ends.load(), 1) << what;
        }

        // The host's field: the same value; text that is no value gives a value inside the range.
        const float hostValue = parameter.convertFrom0to1 (parameter.getValueForText (text));
        if (c.field.has_value())
        {
            EXPECT_NEAR (hostValue, *c.field, 1.0e-3f) << what;
        }
        EXPECT_TRUE (std::isfinite (hostValue)) << what;

        // The renderer: the same value when it is in range, else a message naming the parameter.
        const auto assignment = qrvrender::parseAssignment (juce::String (c.id) + "=" + text);
        EXPECT_EQ (assignment.value.has_value(), c.inRange) << what << ": " << assignment.error;
        if (assignment.value.has_value() && c.field.has_value())
        {
            EXPECT_NEAR (assignment.value->second, *c.field, 1.0e-4f) << what;
        }
        if (! assignment.value.has_value())
        {
            EXPECT_TRUE (assignment.error.contains (c.id)) << what << ": " << assignment.error;
        }
    }
}

TEST_F (TypedValue, EscapeLeavesTheKnobAndDoubleClickOrReturnOpensTheField)
{
    auto editor = openEditor();
    ASSERT_NE (editor, nullptr);
    auto& knob = editor->mixKnob;
    set (ParamIDs::mix, 0.25f);

    knob.slider.mouseDoubleClick (mouseEventAt (knob.slider, 10.0f, 10.0f));
    ASSERT_TRUE (knob.isTextFieldShowing());
    EXPECT_EQ (knob.getTextField().getText(), "25%") << "the field starts with the value as shown";
    knob.getTextField().setText ("80", juce::dontSendNotification);
    EXPECT_TRUE (knob.getTextField().keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    pumpMessages (50); // the field reports its keys through the message queue
    EXPECT_FALSE (knob.isTextFieldShowing());
    EXPECT_NEAR (value (ParamIDs::mix), 0.25f, 1.0e-6f);

    EXPECT_TRUE (knob.slider.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_TRUE (knob.isTextFieldShowing());
    knob.getTextField().setText ("80", juce::dontSendNotification);
    EXPECT_TRUE (knob.getTextField().keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    pumpMessages (50);
    EXPECT_FALSE (knob.isTextFieldShowing());
    EXPECT_NEAR (value (ParamIDs::mix), 0.8f, 1.0e-4f);
}
