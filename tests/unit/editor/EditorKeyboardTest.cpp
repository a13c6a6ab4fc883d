// The editor from the keyboard: focus order, knob steps, Home and End, Return on the two
// switches, arrows on the oversampling choice; and what assistive technologies are told.

#include "support/EditorTestSupport.h"

#include <vector>

using namespace qrvtest;

namespace
{
// Drives the editor from the keyboard and through accessibility handlers, then reads back the
// processor's parameters with value(id) to see what each key or action changed. The helpers press
// keys straight into a control's keyPressed, so no window or real focus is needed. They also list
// the focusable components in Tab order and build accessibility handlers on their own.
// HostGestures counts the begin and end gestures a host would see, and the processor's undoManager
// shows how runs of keys group into undo steps. The fixture supplies the editor, set(), settle()
// and value().
juce::KeyPress key (int code, juce::ModifierKeys mods = {}) { return juce::KeyPress (code, mods, 0); }
// Shift is the fine-step modifier: each press table below pairs a shifted arrow with the control's
// fineStep.
const juce::ModifierKeys shift (juce::ModifierKeys::shiftModifier);

/** The controls that take keyboard focus, in the order Tab visits them. */
std::vector<juce::Component*> focusOrder (QRVHmx07AudioProcessorEditor& editor)
{
    // Only components that want keyboard focus are kept, so anything the traverser visits but Tab
    // cannot land on is left out of the comparison.
    std::vector<juce::Component*> order;
    for (auto* c : editor.createKeyboardFocusTraverser()->getAllComponents (&editor))
        if (c->getWantsKeyboardFocus())
            order.push_back (c);
    return order;
}

/** The handler the framework would create for `component` (no window needed). */
std::unique_ptr<juce::AccessibilityHandler> accessibilityOf (juce::Component& component)
{
    // The caller owns the returned handler, which is separate from any handler a window would
    // attach to the component.
    return component.createAccessibilityHandler();
}
} // namespace

// An empty fixture; it only groups the keyboard tests under their own name over EditorTest.
class EditorKeyboard : public EditorTest
{
};

TEST_F (EditorKeyboard, EveryControlTakesFocusInVisualOrder)
{
    auto editor = openEditor();
    ASSERT_NE (editor, nullptr);
    auto& e = *editor;
    auto& bar = e.presetBar;

    // The 26 controls run from the preset bar along the top, down through the band edges and their
    // fields, to the knobs and the listen selector.
    const std::vector<juce::Component*> expected{
        &bar.presetBox,
        &bar.prevButton,
        &bar.nextButton,
        &bar.saveButton,
        &bar.deleteButton,
        &bar.undoButton,
        &bar.redoButton,
        &e.oversamplingSelector,
        &e.latencySwitch,
        &e.slotSelector,
        &e.copyButton,
        &e.powerButton,
        &e.modeBox,
        &e.autoGainSwitch,
        &e.viewBox,
        &e.spectrumDisplay.lowCutControl,
        &e.spectrumDisplay.highCutControl,
        &e.lowCutField,
        &e.highCutField,
        &e.driveKnob.slider,
        &e.toneKnob.slider,
        &e.mixKnob.slider,
        &e.outputKnob.slider,
        &e.presenceKnob.slider,
        &e.compareButton,
        &e.listenSelector,
    };
    const auto order = focusOrder (e);
    // The sizes are compared first so that order[i] below stays in range.
    ASSERT_EQ (order.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ (order[i], expected[i]) << "position " << i << ": " << order[i]->getTitle();
    // The editor is its own focus container, so Tab cycles among these controls.
    EXPECT_TRUE (e.isKeyboardFocusContainer());
}

TEST_F (EditorKeyboard, ArrowsStepEachKnobHomeAndEndGoToItsEnds)
{
    auto editor = openEditor();
    ASSERT_NE (editor, nullptr);
    HostGestures host (processor);

    struct Case
    {
        QRVKnob* knob;
        const char* id;
        // The start values are set explicitly, so every case begins from a known point and not
        // from a default.
        float start, step, fineStep, minimum, maximum;
    };
    // Worked example for drive: from 2.0, Up gives 2.1, Right 2.2, Shift+Down 2.19, Left 2.09,
    // Shift+Up 2.1 and Down 2.0, ending where it began.
    const Case cases[] = {
        { &editor->driveKnob, "drive", 2.0f, 0.1f, 0.01f, 1.0f, 10.0f },
        { &editor->toneKnob, "tone", 0.0f, 0.5f, 0.05f, -12.0f, 12.0f },
        { &editor->mixKnob, "mix", 0.5f, 0.01f, 0.001f, 0.0f, 1.0f },
        { &editor->outputKnob, "output", 0.0f, 0.5f, 0.05f, -12.0f, 6.0f },
        { &editor->presenceKnob, "presence", 0.0f, 0.5f, 0.05f, -12.0f, 12.0f },
    };
    for (const auto& c : cases)
    {
        auto& slider = c.knob->slider;
        set (c.id, c.start);
        settle();
        // Clearing the history here means the three undos below count only this knob's key runs.
        processor.undoManager.clearUndoHistory();
        const int begins = host.begins.load();

        const std::pair<juce::KeyPress, float> presses[] = {
            { key (juce::KeyPress::upKey), c.start + c.step },
            { key (juce::KeyPress::rightKey), c.start + 2 * c.step },
            { key (juce::KeyPress::downKey, shift), c.start + 2 * c.step - c.fineStep },
            { key (juce::KeyPress::leftKey), c.start + c.step - c.fineStep },
            { key (juce::KeyPress::upKey, shift), c.start + c.step },
            { key (juce::KeyPress::downKey), c.start },
        };
        for (const auto& [press, expected] : presses)
        {
            ASSERT_TRUE (slider.keyPressed (press)) << c.id;
            EXPECT_NEAR (value (c.id), expected, 1e-4f) << c.id << " after " << press.getTextDescription();
            settle();
        }
        // Six presses with a settle() between each still make a single begin gesture, until
        // finishKeySteps closes the run.
        EXPECT_EQ (host.begins.load(), begins + 1) << c.id << ": keys without a pause are one gesture";
        EXPECT_TRUE (slider.isInKeySteps()) << c.id;
        slider.finishKeySteps(); // the pause
        // Once the run is closed, every begin has a matching end.
        EXPECT_EQ (host.ends.load(), host.begins.load());

        // End, then Up, form the second run; the Up at the maximum is clamped and changes nothing.
        ASSERT_TRUE (slider.keyPressed (key (juce::KeyPress::endKey)));
        EXPECT_FLOAT_EQ (value (c.id), c.maximum) << c.id;
        ASSERT_TRUE (slider.keyPressed (key (juce::KeyPress::upKey)));
        EXPECT_FLOAT_EQ (value (c.id), c.maximum) << c.id << " stays at its end";
        settle();
        slider.finishKeySteps();
        // Home after finishKeySteps is a third, separate run.
        ASSERT_TRUE (slider.keyPressed (key (juce::KeyPress::homeKey)));
        EXPECT_FLOAT_EQ (value (c.id), c.minimum) << c.id;
        slider.finishKeySteps();

        // Each run of keys is one undo step.
        ASSERT_TRUE (processor.undoManager.undo());
        // The first undo reverts the Home run and returns to the maximum; the second reverts the
        // End run and returns to start.
        EXPECT_FLOAT_EQ (value (c.id), c.maximum) << c.id;
        ASSERT_TRUE (processor.undoManager.undo());
        EXPECT_NEAR (value (c.id), c.start, 1e-4f) << c.id;
        ASSERT_TRUE (processor.undoManager.undo());
        // The arrow run still left an undo step even though its net change was zero.
        EXPECT_NEAR (value (c.id), c.start, 1e-4f) << c.id << ": the first run ended where it began";
        EXPECT_FALSE (processor.undoManager.canUndo()) << c.id;

        // Other keys are left to the host and the panel.
        EXPECT_FALSE (slider.keyPressed (key ('a')));
        // Arrows with Ctrl are not consumed; only unmodified or shifted arrows step the knob.
        EXPECT_FALSE (slider.keyPressed (key (juce::KeyPress::upKey, juce::ModifierKeys::ctrlModifier)));
        EXPECT_FALSE (slider.keyPressed (key (juce::KeyPress::spaceKey)));
    }
}

TEST_F (EditorKeyboard, ArrowsStepEachBandEdgeWhichHidesWithTheBand)
{
    auto editor = openEditor();
    ASSERT_NE (editor, nullptr);
    auto& display = editor->spectrumDisplay;
    HostGestures host (processor);

    struct Case
    {
        BandEdgeControl* control;
        const char* id;
        float start, step, fineStep, minimum, maximum;
    };
    // For the low edge: from 80, Up gives 81, Shift+Right 81.1, Left 80.1 and Shift+Down 80.0. The
    // starting values are whatever the parameters hold when the loop reaches them.
    const Case cases[] = {
        { &display.lowCutControl, "low_freq", 80.0f, 1.0f, 0.1f, 40.0f, 150.0f },
        { &display.highCutControl, "high_freq", 250.0f, 5.0f, 0.5f, 150.0f, 500.0f },
    };
    for (const auto& c : cases)
    {
        // The band edges set no start value. High starts untouched at 250, because only low_freq
        // is moved in the first pass.
        settle();
        processor.undoManager.clearUndoHistory();
        const int begins = host.begins.load();
        const std::pair<juce::KeyPress, float> presses[] = {
            { key (juce::KeyPress::upKey), c.start + c.step },
            { key (juce::KeyPress::rightKey, shift), c.start + c.step + c.fineStep },
            { key (juce::KeyPress::leftKey), c.start + c.fineStep },
            { key (juce::KeyPress::downKey, shift), c.start },
        };
        for (const auto& [press, expected] : presses)
        {
            ASSERT_TRUE (c.control->keyPressed (press)) << c.id;
            EXPECT_NEAR (value (c.id), expected, 1e-3f) << c.id << " after " << press.getTextDescription();
            settle();
        }
        // Unlike the knobs, each band-edge key is its own gesture: four presses give four begins.
        EXPECT_EQ (host.begins.load(), begins + 4) << c.id << ": one gesture per key";
        EXPECT_EQ (host.ends.load(), host.begins.load());

        ASSERT_TRUE (c.control->keyPressed (key (juce::KeyPress::endKey)));
        EXPECT_FLOAT_EQ (value (c.id), c.maximum);
        settle();
        ASSERT_TRUE (c.control->keyPressed (key (juce::KeyPress::homeKey)));
        EXPECT_FLOAT_EQ (value (c.id), c.minimum);
        settle();
        // One undo after Home gives back the maximum, so Home was an undo step of its own.
        ASSERT_TRUE (processor.undoManager.undo());
        EXPECT_FLOAT_EQ (value (c.id), c.maximum) << "each key is its own undo step";
        EXPECT_FALSE (c.control->keyPressed (key ('a')));

        // The control sits over its handle, wherever automation puts it.
        set (c.id, c.minimum + 0.5f * (c.maximum - c.minimum));
        const float x = BandHandles::frequencyToX (display.getPlotArea(), value (c.id));
        EXPECT_NEAR ((float) c.control->getBounds().getCentreX(), x, 1.0f) << c.id;
    }

    // Only while the band is shown.
    EXPECT_TRUE (display.lowCutControl.isVisible());
    // View id 2 hides the band. Its controls must also drop out of the Tab order, so no focusable
    // component may have the display as parent.
    editor->viewBox.setSelectedId (2, juce::sendNotificationSync);
    EXPECT_FALSE (display.lowCutControl.isVisible());
    EXPECT_FALSE (display.highCutControl.isVisible());
    for (auto* c : focusOrder (*editor))
        EXPECT_NE (c->getParentComponent(), &display);
    // Going back to view id 1 shows the edges again.
    editor->viewBox.setSelectedId (1, juce::sendNotificationSync);
    EXPECT_TRUE (display.highCutControl.isVisible());
}

TEST_F (EditorKeyboard, ReturnTogglesPowerAndAutoGainOtherKeysDoNot)
{
    auto editor = openEditor();
    ASSERT_NE (editor, nullptr);

    // The expected initial values are bypass 0 and auto_gain 1. Return flips each to 1 − initial
    // and back again.
    const std::tuple<juce::Component*, const char*, float> cases[] = {
        { &editor->powerButton, "bypass", 0.0f },
        { &editor->autoGainSwitch, "auto_gain", 1.0f },
    };
    for (const auto& [control, id, initial] : cases)
    {
        EXPECT_FLOAT_EQ (value (id), initial);
        // Space and letters are refused and leave the value alone; only Return toggles.
        EXPECT_FALSE (control->keyPressed (key (juce::KeyPress::spaceKey))) << id;
        EXPECT_FALSE (control->keyPressed (key ('x'))) << id;
        EXPECT_FLOAT_EQ (value (id), initial) << id;
        EXPECT_TRUE (control->keyPressed (key (juce::KeyPress::returnKey))) << id;
        EXPECT_FLOAT_EQ (value (id), 1.0f - initial) << id;
        EXPECT_TRUE (control->keyPressed (key (juce::KeyPress::returnKey))) << id;
        EXPECT_FLOAT_EQ (value (id), initial) << id;
    }
}

TEST_F (EditorKeyboard, ArrowsMoveTheOversamplingChoice)
{
    auto editor = openEditor();
    ASSERT_NE (editor, nullptr);
    auto& selector = editor->oversamplingSelector;

    // The expectations assume the choice starts below index 3. Right moves to 3 and a second Right
    // stays clamped there; Left gives 2; Home gives 0 and a further Left stays at 0; End gives 3.
    const std::pair<juce::KeyPress, float> presses[] = {
        { key (juce::KeyPress::rightKey), 3.0f }, { key (juce::KeyPress::rightKey), 3.0f },
        { key (juce::KeyPress::leftKey), 2.0f },  { key (juce::KeyPress::homeKey), 0.0f },
        { key (juce::KeyPress::leftKey), 0.0f },  { key (juce::KeyPress::endKey), 3.0f },
    };
    for (const auto& [press, expected] : presses)
    {
        EXPECT_TRUE (selector.keyPressed (press));
        EXPECT_FLOAT_EQ (value ("oversampling"), expected) << press.getTextDescription();
        // The selector's selectedIndex must follow the parameter index on every press.
        EXPECT_EQ (selector.selectedIndex, (int) expected);
    }
    // Return is not taken by the oversampling selector, unlike the two switches.
    EXPECT_FALSE (selector.keyPressed (key (juce::KeyPress::returnKey)));
}

TEST_F (EditorKeyboard, ControlsTellAssistiveTechnologiesTheirTitlesValuesAndRoles)
{
    auto editor = openEditor();
    ASSERT_NE (editor, nullptr);

    // Knobs: sliders titled with their captions, valued in their own texts.
    const std::tuple<QRVKnob*, const char*, const char*> knobs[] = {
        { &editor->driveKnob, "Drive", "2.0x" },
        { &editor->toneKnob, "Tone", "+0.0 dB" },
        { &editor->mixKnob, "Mix", "50%" },
        { &editor->outputKnob, "Output", "+0.0 dB" },
        { &editor->presenceKnob, "Presence", "+0.0 dB" },
    };
    // The value strings are each knob's own display text at the default parameters: 2.0x, +0.0 dB
    // and 50%.
    for (const auto& [knob, title, text] : knobs)
    {
        auto handler = accessibilityOf (knob->slider);
        ASSERT_NE (handler, nullptr);
        EXPECT_EQ (handler->getRole(), juce::AccessibilityRole::slider) << title;
        EXPECT_EQ (handler->getTitle(), title);
        ASSERT_NE (handler->getValueInterface(), nullptr);
        EXPECT_EQ (handler->getValueInterface()->getCurrentValueAsString(), text) << title;
    }

    // The two switches: toggle buttons whose checked state is the lit state; pressing toggles.
    const std::tuple<juce::Component*, const char*, const char*, bool> toggles[] = {
        { &editor->powerButton, "Power", "bypass", true },
        { &editor->autoGainSwitch, "Auto Gain", "auto_gain", true },
    };
    for (const auto& [control, title, id, lit] : toggles)
    {
        auto handler = accessibilityOf (*control);
        ASSERT_NE (handler, nullptr);
        EXPECT_EQ (handler->getRole(), juce::AccessibilityRole::toggleButton) << title;
        EXPECT_EQ (handler->getTitle(), title);
        EXPECT_TRUE (handler->getCurrentState().isCheckable()) << title;
        // Both switches are expected to report checked before anything is pressed.
        EXPECT_EQ (handler->getCurrentState().isChecked(), lit) << title;

        const float before = value (id);
        // The press action and the toggle action each flip the parameter, so after both it is back
        // where it started.
        EXPECT_TRUE (handler->getActions().invoke (juce::AccessibilityActionType::press)) << title;
        EXPECT_FLOAT_EQ (value (id), 1.0f - before) << title;
        EXPECT_EQ (handler->getCurrentState().isChecked(), ! lit) << title;
        EXPECT_TRUE (handler->getActions().invoke (juce::AccessibilityActionType::toggle)) << title;
        EXPECT_FLOAT_EQ (value (id), before) << title;
    }

    // The oversampling choice reads and takes its segment's text.
    auto oversampling = accessibilityOf (editor->oversamplingSelector);
    EXPECT_EQ (oversampling->getTitle(), "Oversampling");
    ASSERT_NE (oversampling->getValueInterface(), nullptr);
    // Text works both ways: "4X" is read out, and "8X" sets parameter index 3.
    EXPECT_EQ (oversampling->getValueInterface()->getCurrentValueAsString(), "4X");
    oversampling->getValueInterface()->setValueAsString ("8X");
    EXPECT_FLOAT_EQ (value ("oversampling"), 3.0f);
    // A string that matches no segment is ignored, and the index stays at 3.
    oversampling->getValueInterface()->setValueAsString ("16X");
    EXPECT_FLOAT_EQ (value ("oversampling"), 3.0f) << "not a choice";

    // The band edges: sliders in Hz.
    for (auto* edge : { &editor->spectrumDisplay.lowCutControl, &editor->spectrumDisplay.highCutControl })
    {
        auto handler = accessibilityOf (*edge);
        EXPECT_EQ (handler->getRole(), juce::AccessibilityRole::slider);
        ASSERT_NE (handler->getValueInterface(), nullptr);
        EXPECT_EQ (handler->getTitle(), edge == &editor->spectrumDisplay.lowCutControl ? "Low Cut" : "High Cut");
    }
    auto low = accessibilityOf (editor->spectrumDisplay.lowCutControl);
    // A fresh editor holds low_freq at 80 Hz. The handler's range of 40 to 150 Hz matches the Home
    // and End ends tested above.
    EXPECT_DOUBLE_EQ (low->getValueInterface()->getCurrentValue(), 80.0);
    EXPECT_EQ (low->getValueInterface()->getRange().getMinimumValue(), 40.0);
    EXPECT_EQ (low->getValueInterface()->getRange().getMaximumValue(), 150.0);
    // setValue writes the parameter in Hz directly, without any 0–1 normalisation.
    low->getValueInterface()->setValue (100.0);
    EXPECT_FLOAT_EQ (value ("low_freq"), 100.0f);

    // The combo boxes and the analyzer are checked only for their titles; no handler is built for
    // them here.
    EXPECT_EQ (editor->modeBox.getTitle(), "Mode");
    EXPECT_EQ (editor->viewBox.getTitle(), "View");
    EXPECT_EQ (editor->spectrumDisplay.getTitle(), "Analyzer");
}
