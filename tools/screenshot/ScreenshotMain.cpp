// qrv-screenshot [output folder]
// qrv-screenshot --cpu [seconds]   (the editor's CPU cost on an X display; see CpuMode.h)
//
// Pictures of the real editor: builds the plug-in's processor and editor in this process (no
// window, no display needed), plays a few seconds of a generated bass line through the processor
// at two factory presets (the second on slot B, comparing and listening to the band, to show those
// states lit) while driving the editor's refresh tick on the audio clock, and writes
// PNG files of the whole editor at 75 %, 100 % and 200 % zoom (<name>-75.png, <name>.png,
// <name>-200.png). Prints
// the editor's paint times at both zooms and its tick time. The person's remembered zoom is
// neither used nor changed.

#include "BassLine.h"
#include "CpuMode.h"
#include "common/PngFile.h"
#include "editor/PluginEditor.h"
#include "plugin/PluginProcessor.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr double playSeconds = 4.0;

struct Shot
{
    const char* preset; // factory preset name
    int viewId;         // 1 spectrum, 2 harmonics
    const char* fileStem;
    SettingsSlot slot;
    bool comparing;
    ListenMode listen;
};

const Shot shots[] = {
    { "03. Tape Grit", 1, "editor-tape-grit", SettingsSlot::a, false, ListenMode::out },
    { "04. Console Crush", 2, "editor-console-crush", SettingsSlot::b, true, ListenMode::band },
};

int indexOfPreset (const PresetManager& manager, const juce::String& name)
{
    for (int i = 0; i < manager.getEntries().size(); ++i)
        if (manager.getEntries().getReference (i).isFactory && manager.getEntries().getReference (i).name == name)
            return i;
    return -1;
}

/** Median of the given timings, in milliseconds. */
double median (std::vector<double> values)
{
    std::sort (values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

/** Milliseconds that one call of `body` takes, as the median of `runs` runs. */
template <typename Body>
double timeMs (int runs, Body&& body)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i)
    {
        const auto start = juce::Time::getHighResolutionTicks();
        body();
        times.push_back (juce::Time::highResolutionTicksToSeconds (juce::Time::getHighResolutionTicks() - start)
                         * 1000.0);
    }
    return median (times);
}

/** Plays the bass line through the processor for `seconds`, ticking the editor every 33 ms of
    audio time, and returns the simulated millisecond clock. */
juce::uint32 play (QRVHmx07AudioProcessor& processor, QRVHmx07AudioProcessorEditor& editor, BassLine& bass,
                   double seconds, juce::uint32 clockMs)
{
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    const auto totalBlocks = (int) (seconds * sampleRate / blockSize);
    double untilTickMs = 0.0;

    for (int block = 0; block < totalBlocks; ++block)
    {
        bass.render (buffer, blockSize);
        processor.processBlock (buffer, midi);

        untilTickMs -= 1000.0 * blockSize / sampleRate;
        if (untilTickMs <= 0.0)
        {
            clockMs += (juce::uint32) QRVHmx07AudioProcessorEditor::refreshIntervalMs;
            editor.refresh (clockMs);
            untilTickMs += QRVHmx07AudioProcessorEditor::refreshIntervalMs;
        }
    }
    return clockMs;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc > 1 && juce::String (argv[1]) == "--cpu")
        return measureEditorCpu (argc > 2 ? juce::jmax (1.0, juce::String (argv[2]).getDoubleValue()) : 10.0);

    const juce::ScopedJuceInitialiser_GUI gui;

    const auto outputFolder =
        juce::File::getCurrentWorkingDirectory().getChildFile (argc > 1 ? argv[1] : "screenshots");
    if (! outputFolder.createDirectory())
    {
        std::fprintf (stderr, "cannot create %s\n", outputFolder.getFullPathName().toRawUTF8());
        return 1;
    }

    QRVHmx07AudioProcessor processor;
    processor.setPlayConfigDetails (2, 2, sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);

    BassLine bass (sampleRate);
    juce::uint32 clockMs = 1000;
    bool ok = true;

    for (const auto& shot : shots)
    {
        const int presetIndex = indexOfPreset (processor.presetManager, shot.preset);
        if (presetIndex < 0)
        {
            std::fprintf (stderr, "no factory preset \"%s\"\n", shot.preset);
            return 1;
        }
        processor.selectSlot (shot.slot);
        processor.setComparing (shot.comparing);
        processor.setListenMode (shot.listen);
        processor.presetManager.loadPreset (presetIndex);

        // A new editor, as when the host opens the window, showing the preset just loaded.
        std::unique_ptr<QRVHmx07AudioProcessorEditor> editor (
            dynamic_cast<QRVHmx07AudioProcessorEditor*> (processor.createEditorIfNeeded()));
        if (editor == nullptr)
        {
            std::fputs ("the processor made no editor\n", stderr);
            return 1;
        }
        editor->setVisible (true); // as the host shows it: a hidden editor draws nothing new
        editor->setZoom (100, false);
        editor->viewBox.setSelectedId (shot.viewId, juce::sendNotificationSync);

        clockMs = play (processor, *editor, bass, playSeconds, clockMs);

        for (const int zoom : { 75, 100, 200 })
        {
            editor->setZoom (zoom, false);
            const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
            const auto file = outputFolder.getChildFile (
                juce::String (shot.fileStem) + (zoom != 100 ? "-" + juce::String (zoom) : juce::String()) + ".png");
            if (! pngfile::write (image, file))
            {
                std::fprintf (stderr, "cannot write %s\n", file.getFullPathName().toRawUTF8());
                ok = false;
                continue;
            }
            std::printf ("%s: %d x %d, %lld bytes (%s, %s view)\n", file.getFullPathName().toRawUTF8(),
                         image.getWidth(), image.getHeight(), (long long) file.getSize(), shot.preset,
                         shot.viewId == 1 ? "spectrum" : "harmonics");
        }
        editor->setZoom (100, false);

        // What one frame costs on the message thread.
        const auto paintMs = [&editor] (int zoom)
        {
            editor->setZoom (zoom, false);
            juce::Image image (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true);
            const double ms = timeMs (30,
                                      [&]
                                      {
                                          juce::Graphics g (image);
                                          editor->paintEntireComponent (g, true);
                                      });
            editor->setZoom (100, false);
            return ms;
        };
        // The tick alone (spectrum analysis included): four audio blocks before each one give it a
        // fresh 2048-sample block to analyse.
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        std::vector<double> tickTimes;
        for (int run = 0; run < 30; ++run)
        {
            for (int i = 0; i < 4; ++i)
            {
                bass.render (buffer, blockSize);
                processor.processBlock (buffer, midi);
            }
            tickTimes.push_back (timeMs (1, [&] { editor->refresh (clockMs += 33); }));
        }
        std::printf (
            "  whole-editor paint: %.2f ms at 100 %%, %.2f ms at 200 %%; refresh tick: %.3f ms (medians of 30)\n",
            paintMs (100), paintMs (200), median (tickTimes));

        processor.editorBeingDeleted (editor.get());
    }

    return ok ? 0 : 1;
}
