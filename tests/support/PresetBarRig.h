#pragma once

// A preset bar over its own preset store and preset folder, for the bar's tests with and without
// a display.

#include "editor/PresetBar.h"
#include "editor/QRVLookAndFeel.h"
#include "plugin/FactoryPresets.h"

#include <gtest/gtest.h>

#include <memory>

namespace qrvtest
{
/** A new empty preset folder (unique: ctest runs test processes in parallel), removed with the rig,
    and the store and bar that open() builds over it. */
class PresetBarRig
{
public:
    PresetBarRig (juce::AudioProcessorValueTreeState& treeToUse, juce::UndoManager& undoToUse)
        : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                      .getChildFile ("qrv-preset-bar-" + juce::Uuid().toString()))
        , apvts (treeToUse)
        , undoManager (undoToUse)
    {
        EXPECT_TRUE (folder.createDirectory());
    }

    ~PresetBarRig()
    {
        close();
        (void) folder.deleteRecursively();
    }

    /** A new store over `presetFolder` as it is now, and a new bar over that store. */
    void open (const juce::File& presetFolder)
    {
        bar.reset();
        manager = std::make_unique<PresetManager> (apvts, factoryPresets(), presetFolder, &historyLock);
        openBar();
    }
    void open() { open (folder); }

    /** A new bar over the same store, as when the editor is opened again. */
    void openBar()
    {
        bar.reset();
        bar = std::make_unique<PresetBar> (*manager, undoManager, historyLock, &lookAndFeel);
    }

    void close()
    {
        bar.reset();
        manager.reset();
    }

    const juce::File folder;
    juce::CriticalSection historyLock;
    QRVLookAndFeel lookAndFeel;
    std::unique_ptr<PresetManager> manager;
    std::unique_ptr<PresetBar> bar;

private:
    juce::AudioProcessorValueTreeState& apvts;
    juce::UndoManager& undoManager;
};
} // namespace qrvtest
