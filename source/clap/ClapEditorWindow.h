#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

/** The editor inside a host's X11 window: a plain component embedded into the host's window,
    holding the processor's editor scaled by the host's factor. Its size is fixed for each zoom
    setting: a new zoom chosen in the editor resizes it and asks the host (`onResize`) to follow.
    Main thread only. */
class ClapEditorWindow final : private juce::Component
{
public:
    ClapEditorWindow (juce::AudioProcessor& processor, std::function<void (int, int)> onResize);
    ~ClapEditorWindow() override;

    /** The host's scale for the editor; false when the display's own scale already applies
        (then the host's is ignored, as CLAP allows). */
    bool setHostScale (double scale);
    /** The window's size in pixels. */
    int pixelWidth() const noexcept { return getWidth(); }
    int pixelHeight() const noexcept { return getHeight(); }

    bool embedInto (unsigned long x11Window);
    void show();
    void hide();

private:
    void childBoundsChanged (juce::Component*) override;
    void fitToEditor();

    juce::AudioProcessor& processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    std::function<void (int, int)> onResize;
    bool fitting = false;
};
