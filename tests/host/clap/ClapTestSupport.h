#pragma once

// What the CLAP host-level tests share: the .clap under test, an instance with its own host,
// the parameters by their string ids, and renders of the same input and automation through the
// CLAP and through the VST3 (JUCE's hosting), for sample-for-sample comparison.

#include "ClapPlugin.h"
#include "host/HostTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace qrvclaptest
{
inline constexpr const char* pluginId = "audio.tovrinel.qrv-hmx07";

/** The .clap under test: the one named by QRV_TEST_CLAP_PLUGIN, else the freshly built one. */
std::string clapPluginPath();

/** The module, loaded and initialised once for the whole test program (clap_entry.init may be
    called only once); a test failure when it cannot be loaded. */
qrvclap::ClapModule& sharedModule();

/** A plug-in instance with a host of its own, created on the calling (main) thread. */
struct ClapRig
{
    qrvclap::ClapTestHost host;
    std::unique_ptr<qrvclap::PluginInstance> plugin;

    ClapRig();
    /** Fails the test if the host saw a call at the wrong time or from the wrong thread. */
    ~ClapRig();
    /** The CLAP id of the parameter with this string id (by its name in the plug-in's list). */
    clap_id idOf (const char* stringId);
    /** The plug-in's own reading of this text as the parameter's plain value (fails if none). */
    double plainFromText (const char* stringId, const char* text);
    /** Runs `body` on an audio thread while the main thread serves the plug-in and the
        message loop. */
    void onAudioThread (const std::function<void()>& body);
};

/** A fresh rig whose plug-in was made and initialised (the test fails and returns null if not). */
std::unique_ptr<ClapRig> makeRig();

/** A parameter change, as text the plug-in reads (e.g. "6.5", "CRUSH", "30" for Mix), at a
    sample position inside its block. */
struct Change
{
    std::uint32_t time;
    const char* id;
    const char* text;
};

struct Block
{
    std::uint32_t frames;
    std::vector<Change> changes;
};

/** A render: settings made before processing starts (CLAP: flushed while inactive; VST3: set
    before the processor is prepared), then the blocks in order, on the test signal. */
struct Script
{
    double sampleRate = 48000.0;
    std::uint32_t maxBlock = 1024;
    std::vector<Change> before;
    std::vector<Block> blocks;
};

/** The output, channel after channel (two channels), and a description of what went wrong. */
struct Render
{
    std::vector<float> left, right;
    std::string problem;
};

/** The CLAP render, with separate input and output buffers or (`inPlace`, which the plug-in's
    ports allow) one buffer for both; parameter events carry the cookies get_info gave. */
Render renderClap (const Script& script, bool inPlace = false);

/** The same through the VST3: a block is split at its changes' positions, each change set
    between the parts (a block boundary at its sample). */
Render renderVst3 (const Script& script);

/** Empty when the two renders are equal bit for bit; else where they first differ. */
std::string firstDifference (const Render& a, const Render& b);

/** Empty when two states are the same bytes; else both as text from a little before where they
    first differ. */
std::string stateDifference (const std::vector<unsigned char>& a, const std::vector<unsigned char>& b);

/** A host state for JUCE's VST3 hosting (setStateInformation) holding this component state. */
juce::MemoryBlock vst3HostState (const std::vector<unsigned char>& componentState);

/** The VST3's component state, out of the host state JUCE's hosting saves. */
std::vector<unsigned char> vst3ComponentState (juce::AudioPluginInstance& plugin);
} // namespace qrvclaptest
