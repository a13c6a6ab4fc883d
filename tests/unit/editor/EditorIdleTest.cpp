// The refresh tick draws only what changed: with silence (audio running or not) nothing is
// redrawn once the displays have settled, and a hidden editor neither analyses nor draws.

#include "support/EditorTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace qrvtest;

class EditorIdle : public EditorTest
{
protected:
    /** One audio block of `amplitude` (a 110 Hz sine; 0: silence) through the processor. */
    void play (float amplitude)
    {
        juce::AudioBuffer<float> buffer (2, 512);
        for (int i = 0; i < 512; ++i)
        {
            const float v = amplitude * std::sin (phase);
            phase += juce::MathConstants<float>::twoPi * 110.0f / 48000.0f;
            buffer.setSample (0, i, v);
            buffer.setSample (1, i, v);
        }
        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);
    }

    /** Ticks with `blocksPerTick` audio blocks before each, until nothing is redrawn (at most 20 s). */
    bool settles (QRVHmx07AudioProcessorEditor& editor, int blocksPerTick)
    {
        for (int tick = 0; tick < 600; ++tick)
        {
            for (int b = 0; b < blocksPerTick; ++b)
                play (0.0f);
            editor.refresh (clockMs += 33);
            if (! editor.getLastRedraw().any())
                return true;
        }
        return false;
    }

    float phase = 0.0f;
    juce::uint32 clockMs = 1000;
};

TEST_F (EditorIdle, UnchangedDisplaysAskForNoRepaint)
{
    auto editor = openEditor();
    ASSERT_NE (editor, nullptr);

    // Sound first, so every display has something to let go of.
    for (int tick = 0; tick < 30; ++tick)
    {
        play (0.5f);
        play (0.5f);
        editor->refresh (clockMs += 33);
    }
    EXPECT_TRUE (editor->getLastRedraw().waveform);
    EXPECT_TRUE (editor->getLastRedraw().spectrum);

    // Silence while audio runs (the waveform keeps moving on, flat) and with no audio at all.
    for (const int blocksPerTick : { 3, 0 })
    {
        SCOPED_TRACE (blocksPerTick);
        ASSERT_TRUE (settles (*editor, blocksPerTick)) << "the displays come to rest in silence";
        for (int tick = 0; tick < 10; ++tick)
        {
            for (int b = 0; b < blocksPerTick; ++b)
                play (0.0f);
            editor->refresh (clockMs += 33);
            const auto redraw = editor->getLastRedraw();
            EXPECT_FALSE (redraw.curve || redraw.waveform || redraw.spectrum || redraw.meter || redraw.readouts)
                << "tick " << tick;
        }
    }

    // A change is drawn: sound again, then a new drive.
    play (0.5f);
    editor->refresh (clockMs += 33);
    EXPECT_TRUE (editor->getLastRedraw().waveform);
    EXPECT_TRUE (editor->getLastRedraw().meter);
    set (ParamIDs::drive, 6.0f);
    editor->refresh (clockMs += 33);
    EXPECT_TRUE (editor->getLastRedraw().curve);
}

TEST_F (EditorIdle, HiddenEditorRunsNoAnalysisAndDrawsNothing)
{
    auto editor = openEditor();
    ASSERT_NE (editor, nullptr);
    editor->setVisible (false);

    for (int i = 0; i < 8 && ! processor.analysisFeed.spectrum.isBlockReady(); ++i)
        play (0.5f);
    ASSERT_TRUE (processor.analysisFeed.spectrum.isBlockReady());
    const float meterBefore = editor->vuMeter.displayDb[0];

    editor->refresh (clockMs += 33);
    EXPECT_TRUE (processor.analysisFeed.spectrum.isBlockReady()) << "the block waits, unanalysed";
    EXPECT_FALSE (editor->getLastRedraw().any());
    EXPECT_EQ (editor->vuMeter.displayDb[0], meterBefore);

    editor->setVisible (true);
    editor->refresh (clockMs += 33);
    EXPECT_FALSE (processor.analysisFeed.spectrum.isBlockReady()) << "shown again, it catches up";
    EXPECT_TRUE (editor->getLastRedraw().meter);
}
