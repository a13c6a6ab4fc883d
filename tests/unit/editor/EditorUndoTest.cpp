// Undo and redo over what a person does in the editor: each knob drag, run of arrow keys, typed
// value, preset load, A/B switch and band-handle drag is one step, and a step taken back brings
// the preset box's name back with the values. Actions follow each other faster than the
// parameter tree's timer, as quick hands do.

#include "support/EditorTestSupport.h"
#include "support/ImageChecks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

using namespace qrvtest;

namespace
{
// What a person sees after each action: every parameter value, the text in the preset box and the
// slot in use. Equality needs all three, so an undo that restores the values but not the name or
// the slot fails.
struct Snapshot
{
    // Filled in the order of parameterTable by snapshot().
    std::array<float, numParams> values{};
    juce::String presetName;
    SettingsSlot slot = SettingsSlot::a;

    bool operator== (const Snapshot& other) const
    {
        // The floats must match exactly, with no tolerance, so a value that undo brings back only
        // close to its old one counts as a difference.
        return std::equal (values.begin(), values.end(), other.values.begin(),
                           [] (float a, float b) { return juce::exactlyEqual (a, b); })
               && presetName == other.presetName && slot == other.slot;
    }
};

// Prints the name, slot letter and values, so a failed EXPECT_EQ shows both snapshots in full.
std::ostream& operator<< (std::ostream& out, const Snapshot& s)
{
    out << "[" << s.presetName << " | " << (s.slot == SettingsSlot::a ? "A" : "B") << " |";
    for (float v : s.values)
        out << " " << v;
    return out << "]";
}

using Action = std::function<void (QRVHmx07AudioProcessorEditor&)>;

// The drag notification brackets the gesture. The first setValue stops halfway: from 2 to 6 it
// goes through 4 and then 6. So a drag with more than one change must still come out as one undo
// step.
Action dragKnob (QRVKnob QRVHmx07AudioProcessorEditor::*knob, double to)
{
    return [knob, to] (QRVHmx07AudioProcessorEditor& e)
    {
        auto& slider = (e.*knob).slider;
        const juce::Slider::ScopedDragNotification drag (slider);
        slider.setValue (0.5 * (slider.getValue() + to), juce::sendNotificationSync);
        slider.setValue (to, juce::sendNotificationSync);
    };
}

// After the presses, finishKeySteps ends the run. Two runs in a row on the same knob must
// therefore be two steps, as in the "runs of keys" sequence.
Action arrowKeys (QRVKnob QRVHmx07AudioProcessorEditor::*knob, int presses)
{
    return [knob, presses] (QRVHmx07AudioProcessorEditor& e)
    {
        auto& slider = (e.*knob).slider;
        for (int i = 0; i < presses; ++i)
            slider.keyPressed (juce::KeyPress (juce::KeyPress::upKey));
        slider.finishKeySteps(); // the pause that ends the run
    };
}

// The text is set without a notification and then committed, as typing followed by Enter would do.
Action typeValue (QRVKnob QRVHmx07AudioProcessorEditor::*knob, const char* text)
{
    return [knob, text] (QRVHmx07AudioProcessorEditor& e)
    {
        (e.*knob).showTextField();
        (e.*knob).getTextField().setText (text, juce::dontSendNotification);
        (e.*knob).commitTextField();
    };
}

// A positive delta presses next; zero or a negative delta presses previous.
Action stepPreset (int delta)
{
    return [delta] (QRVHmx07AudioProcessorEditor& e)
    { (delta > 0 ? e.presetBar.nextButton : e.presetBar.prevButton).onClick(); };
}

// Asks for the other slot: index 1 when A is in use, 0 when B is.
Action switchSlot()
{
    return [] (QRVHmx07AudioProcessorEditor& e)
    { e.slotSelector.onChange (e.audioProcessor.getActiveSlot() == SettingsSlot::a ? 1 : 0); };
}

/** A press on the handle of `edge`, two moves and a release at `toHz`. */
Action dragHandle (BandHandles::Edge edge, float toHz)
{
    // The drag starts at the x of the cutoff's current value, so it lands on the handle wherever
    // earlier actions left it. Move, press, two drags and release all come at the plot's vertical
    // centre.
    return [edge, toHz] (QRVHmx07AudioProcessorEditor& e)
    {
        auto& display = e.spectrumDisplay;
        const auto plot = display.getPlotArea();
        const auto id = edge == BandHandles::low ? ParamIDs::lowCut : ParamIDs::highCut;
        const float from =
            (float) BandHandles::frequencyToX (plot, e.audioProcessor.apvts.getRawParameterValue (id)->load());
        const float to = (float) BandHandles::frequencyToX (plot, toHz);
        const float y = plot.getCentreY();
        display.mouseMove (mouseEventAt (display, from, y));
        display.mouseDown (mouseEventAt (display, from, y));
        display.mouseDrag (mouseEventAt (display, 0.5f * (from + to), y));
        display.mouseDrag (mouseEventAt (display, to, y));
        display.mouseUp (mouseEventAt (display, to, y));
    };
}

using E = QRVHmx07AudioProcessorEditor;
} // namespace

class EditorUndo : public EditorTest
{
protected:
    // Reads every parameter in table order, together with the preset box's text and the
    // processor's slot.
    Snapshot snapshot (E& editor)
    {
        Snapshot s;
        for (size_t i = 0; i < parameterTable.size(); ++i)
            s.values[i] = value (parameterTable[i].id.data());
        s.presetName = editor.presetBar.presetBox.getText();
        s.slot = processor.getActiveSlot();
        return s;
    }
};

// For each sequence: record a snapshot before and after every action, undo back to the start, then
// redo forward to the end, comparing each snapshot along the way.
TEST_F (EditorUndo, EachActionIsOneStepAndTakesThePresetNameBackWithTheValues)
{
    struct Sequence
    {
        const char* name;
        std::vector<Action> actions;
    };
    const Sequence sequences[] = {
        { "drag, then three preset steps",
          { dragKnob (&E::driveKnob, 6.0), stepPreset (1), stepPreset (1), stepPreset (1) } },
        { "presets between knob moves",
          { stepPreset (1), dragKnob (&E::mixKnob, 0.2), stepPreset (-1), typeValue (&E::toneKnob, "4 dB"),
            arrowKeys (&E::outputKnob, 3) } },
        { "handle drags around a preset",
          { dragHandle (BandHandles::low, 60.0f), stepPreset (1), dragHandle (BandHandles::high, 400.0f),
            dragHandle (BandHandles::low, 110.0f) } },
        { "A/B among the rest",
          { dragKnob (&E::driveKnob, 8.0), switchSlot(), stepPreset (1), switchSlot(),
            dragHandle (BandHandles::high, 200.0f), arrowKeys (&E::mixKnob, 5), switchSlot() } },
        { "runs of keys on two knobs",
          { arrowKeys (&E::driveKnob, 4), arrowKeys (&E::driveKnob, 2), arrowKeys (&E::toneKnob, 6) } },
    };

    for (const auto& sequence : sequences)
    {
        SCOPED_TRACE (sequence.name);
        auto editor = openEditor();
        ASSERT_NE (editor, nullptr);
        settle();
        // The history is cleared only after settling, so the first undo can take back nothing but
        // the first action.
        processor.undoManager.clearUndoHistory();

        std::vector<Snapshot> states{ snapshot (*editor) };
        for (const auto& action : sequence.actions)
        {
            action (*editor);
            states.push_back (snapshot (*editor));
            // An action that changed nothing would leave two equal snapshots, and the undo steps
            // would no longer line up with the actions.
            EXPECT_NE (states.back(), states[states.size() - 2]) << "each action changes something";
        }

        // With four actions, states holds five entries; undos for i = 4..1 are compared with
        // states[3]..states[0].
        for (size_t i = states.size() - 1; i > 0; --i)
        {
            ASSERT_TRUE (editor->presetBar.undoButton.onClick != nullptr);
            editor->presetBar.undoButton.onClick();
            EXPECT_EQ (snapshot (*editor), states[i - 1]) << "after undoing step " << i;
        }
        // Any extra step left over would mean some action made more than one.
        EXPECT_FALSE (processor.undoManager.canUndo()) << "one step per action, no more";

        for (size_t i = 1; i < states.size(); ++i)
        {
            editor->presetBar.redoButton.onClick();
            EXPECT_EQ (snapshot (*editor), states[i]) << "after redoing step " << i;
        }
        EXPECT_FALSE (processor.undoManager.canRedo());

        // Back to where it began, for the next sequence.
        while (processor.undoManager.undo())
        {
        }
        // Closes this editor before the next sequence opens a fresh one.
        editor.reset();
    }
}
