#pragma once

// A processor with its editor for the editor's own tests, a listener that counts what reaches
// the host, and a private user folder for the settings the editor remembers.

#include "editor/PluginEditor.h"
#include "plugin/PluginProcessor.h"
#include "support/ParameterChange.h"

#include <atomic>
#include <cstdlib>
#include <memory>

#include <gtest/gtest.h>

namespace qrvtest
{
/** Counts gestures and value changes that reach the host from `processor` while it exists: it
    listens from its construction and stops in its destructor, also when an assertion ends the
    test early. */
struct HostGestures : juce::AudioProcessorListener
{
    explicit HostGestures (juce::AudioProcessor& processorToWatch)
        : watched (processorToWatch)
    {
        watched.addListener (this);
    }
    ~HostGestures() override { watched.removeListener (this); }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { ++changes; }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++begins; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override { ++ends; }

    std::atomic<int> changes{ 0 }, begins{ 0 }, ends{ 0 };

private:
    juce::AudioProcessor& watched;
};

/** Points HOME at a new empty folder for its lifetime, so settings written by the editor stay
    inside it (ctest runs test processes in parallel). */
class PrivateHome
{
public:
    PrivateHome()
        : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                      .getNonexistentChildFile ("qrv-editor-home-", "", false))
    {
        (void) folder.createDirectory();
        if (const char* home = std::getenv ("HOME"))
            previous = home;
        ::setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
    }

    ~PrivateHome()
    {
        if (previous.isNotEmpty())
            ::setenv ("HOME", previous.toRawUTF8(), 1);
        else
            ::unsetenv ("HOME");
        (void) folder.deleteRecursively();
    }

    const juce::File folder;

private:
    juce::String previous;
};

/** A prepared processor and a way to open its editor, as the host does. */
class EditorTest : public testing::Test
{
protected:
    void SetUp() override { processor.prepareToPlay (48000.0, 512); }

    std::unique_ptr<QRVHmx07AudioProcessorEditor> openEditor()
    {
        auto* created = processor.createEditor();
        auto* editor = dynamic_cast<QRVHmx07AudioProcessorEditor*> (created);
        EXPECT_NE (editor, nullptr) << "createEditor makes the plug-in's own window";
        if (editor == nullptr)
            delete created;
        else
            editor->setVisible (true); // as the host shows it
        return std::unique_ptr<QRVHmx07AudioProcessorEditor> (editor);
    }

    juce::RangedAudioParameter& param (const char* id) { return *processor.apvts.getParameter (id); }
    float value (const char* id) { return processor.apvts.getRawParameterValue (id)->load(); }
    void set (const char* id, float v) { setParameter (processor, id, v); }

    /** What the tree's timer does between two user actions: moves parameter changes into the
        tree, where the undo manager records them. */
    void settle() { (void) processor.apvts.copyState(); }

    PrivateHome home;
    juce::ScopedJuceInitialiser_GUI gui;
    QRVHmx07AudioProcessor processor;
};
} // namespace qrvtest
