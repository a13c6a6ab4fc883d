#include "CpuMode.h"

#include "BassLine.h"
#include "common/CpuClock.h"
#include "common/WindowManagerAtoms.h"
#include "editor/PluginEditor.h"
#include "plugin/PluginProcessor.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace juce::detail
{
// JUCE's own per-platform message step, what runDispatchLoop uses (the plug-in's framework
// build has no runDispatchLoopUntil: modal loops are off).
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce::detail

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

/** Plays the bass line through the processor at real-time pace, as an audio device would. */
class AudioPlayer : public juce::Thread
{
public:
    explicit AudioPlayer (QRVHmx07AudioProcessor& p)
        : Thread ("qrv audio")
        , processor (p)
        , bass (sampleRate)
    {
    }

    void run() override
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        const double blockMs = 1000.0 * blockSize / sampleRate;
        double due = juce::Time::getMillisecondCounterHiRes();
        const double started = cpuclock::threadSeconds();
        while (! threadShouldExit())
        {
            bass.render (buffer, blockSize);
            processor.processBlock (buffer, midi);
            due += blockMs;
            const double wait = due - juce::Time::getMillisecondCounterHiRes();
            if (wait > 0.0)
                juce::Thread::sleep ((int) wait);
        }
        cpuSeconds = cpuclock::threadSeconds() - started;
    }

    std::atomic<double> cpuSeconds{ 0.0 };

private:
    QRVHmx07AudioProcessor& processor;
    BassLine bass;
};

struct Figures
{
    double process = 0.0, messageThread = 0.0; // percent of one core
};

/** Runs the message loop for about `milliseconds`, waiting for messages as an application does
    (the editor's own timer brings one every tick). */
void runMessageLoop (int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
    while (juce::Time::getMillisecondCounter() < end)
        juce::detail::dispatchNextMessageOnSystemQueue (false);
}

/** Runs the message loop for `seconds` after a second to settle; the CPU used meanwhile. */
Figures measure (double seconds)
{
    runMessageLoop (1000);
    const double wallStart = juce::Time::getMillisecondCounterHiRes();
    const double processStart = cpuclock::processSeconds();
    const double threadStart = cpuclock::threadSeconds();
    runMessageLoop ((int) (seconds * 1000.0));
    const double wall = (juce::Time::getMillisecondCounterHiRes() - wallStart) / 1000.0;
    return { 100.0 * (cpuclock::processSeconds() - processStart) / wall,
             100.0 * (cpuclock::threadSeconds() - threadStart) / wall };
}
} // namespace

int measureEditorCpu (double seconds)
{
    const char* display = std::getenv ("DISPLAY");
    if (display == nullptr || *display == 0)
    {
        std::fputs ("--cpu needs an X display (for example: xvfb-run -a qrv-screenshot --cpu)\n", stderr);
        return 1;
    }
    const WindowManagerAtoms atoms (display);
    const juce::ScopedJuceInitialiser_GUI gui;

    QRVHmx07AudioProcessor processor;
    processor.setPlayConfigDetails (2, 2, sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);

    std::unique_ptr<QRVHmx07AudioProcessorEditor> editor (
        dynamic_cast<QRVHmx07AudioProcessorEditor*> (processor.createEditorIfNeeded()));
    if (editor == nullptr)
    {
        std::fputs ("the processor made no editor\n", stderr);
        return 1;
    }
    editor->setZoom (100, false);
    editor->setVisible (true);
    editor->addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);

    std::printf ("editor CPU, %% of one core over %.0f s (%s); X server not included\n", seconds,
                 cpuclock::cpuModel().c_str());
    const auto report = [] (const char* what, Figures f)
    { std::printf ("  %-24s process %5.2f %%   message thread %5.2f %%\n", what, f.process, f.messageThread); };

    for (const bool playing : { false, true })
    {
        AudioPlayer player (processor);
        if (playing)
            player.startThread (juce::Thread::Priority::highest);

        for (const int zoom : { 100, 200 })
        {
            editor->setZoom (zoom, false);
            editor->setVisible (true);
            const auto f = measure (seconds);
            report ((juce::String (playing ? "bass line, " : "idle, ") + juce::String (zoom) + " %").toRawUTF8(), f);
        }
        editor->setZoom (100, false);
        editor->setVisible (false); // unmaps the window
        report (playing ? "bass line, unmapped" : "idle, unmapped", measure (seconds));
        editor->setVisible (true);

        if (playing)
        {
            player.stopThread (2000);
            std::printf ("  (the audio thread's own processing: %.2f s of CPU)\n", player.cpuSeconds.load());
        }
    }

    // The process's floor: the same loop with no editor at all.
    processor.editorBeingDeleted (editor.get());
    editor.reset();
    report ("no editor (floor)", measure (seconds));

    // What the framework itself costs for a window of the editor's size that draws nothing: its
    // peer runs a timer at the display's refresh rate for as long as the window exists, mapped or
    // not, which no component can stop. Subtracted from the editor's rows, the editor's own share.
    juce::Component emptyWindow;
    emptyWindow.setSize (QRVHmx07AudioProcessorEditor::editorWidth, QRVHmx07AudioProcessorEditor::editorHeight);
    emptyWindow.setVisible (true);
    emptyWindow.addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
    report ("empty window, mapped", measure (seconds));
    emptyWindow.setVisible (false);
    report ("empty window, unmapped", measure (seconds));
    emptyWindow.removeFromDesktop();
    return 0;
}
