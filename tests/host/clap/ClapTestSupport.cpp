/*
 * Test helpers that drive the built CLAP plug-in through ClapTestHost and compare it with a VST3
 * loaded through qrvhosttest. makeRig creates an instance on a module loaded once and shared; each
 * rig has its own host, and when the rig is destroyed it checks that the host recorded no
 * wrong-thread calls. renderClap and renderVst3 play the same Script over the same test signal and
 * collect the stereo output. The Script holds settings applied before processing and timed
 * per-block parameter changes, both given as text. firstDifference compares two renders bit for
 * bit, and stateDifference plus the two VST3 state helpers support comparing saved states.
 */
#include "ClapTestSupport.h"
#include "plugin/ParameterModel.h"

#include <cstdlib>
#include <map>
#include <cstring>
#include <sstream>

#ifndef QRV_BUILT_CLAP_PLUGIN
#define QRV_BUILT_CLAP_PLUGIN ""
#endif

namespace qrvclaptest
{
// A non-empty QRV_TEST_CLAP_PLUGIN overrides the built path, and a relative value is resolved
// against the working directory. Otherwise the compile-time path is returned, which is empty when
// the build defined none.
std::string clapPluginPath()
{
    if (const char* path = std::getenv ("QRV_TEST_CLAP_PLUGIN"); path != nullptr && *path != 0)
        return juce::File::getCurrentWorkingDirectory().getChildFile (path).getFullPathName().toStdString();
    return QRV_BUILT_CLAP_PLUGIN;
}

// The function-local static loads the module once, on first use, and every rig shares it. A load
// failure is recorded on every call, not only the first.
qrvclap::ClapModule& sharedModule()
{
    static qrvclap::ClapModule module (clapPluginPath());
    EXPECT_TRUE (module.isLoaded()) << module.error();
    return module;
}

// host is a member and is constructed before this body runs, so the thread constructing the rig
// becomes the main thread.
ClapRig::ClapRig() { plugin = std::make_unique<qrvclap::PluginInstance> (sharedModule(), host, pluginId); }

ClapRig::~ClapRig()
{
    // The plug-in is destroyed first, so that calls it makes while being destroyed are included in
    // the report check.
    plugin.reset();
    EXPECT_EQ (host.reports(), "") << "calls at the wrong time or from the wrong thread";
}

// The string id goes through the parameter table to a display name, and the CLAP parameter is then
// found by that name. Either miss records a failure and returns CLAP_INVALID_ID, so the test
// continues.
clap_id ClapRig::idOf (const char* stringId)
{
    const auto* info = findParameterInfo (stringId);
    if (info == nullptr)
    {
        ADD_FAILURE() << "no parameter \"" << stringId << "\" in the table";
        return CLAP_INVALID_ID;
    }
    const auto found = plugin->paramNamed (std::string (info->name));
    if (! found)
    {
        ADD_FAILURE() << "the plug-in has no parameter named \"" << info->name << "\"";
        return CLAP_INVALID_ID;
    }
    return found->id;
}

// A refused text records a failure and yields 0.0, so the test keeps running.
double ClapRig::plainFromText (const char* stringId, const char* text)
{
    const auto value = plugin->textToValue (idOf (stringId), text);
    EXPECT_TRUE (value.has_value()) << stringId << " refused \"" << text << "\"";
    return value.value_or (0.0);
}

void ClapRig::onAudioThread (const std::function<void()>& body)
{
    // Between serving rounds this calls qrvtest::pumpMessages(1) instead of sleeping.
    host.runOnAudioThread (body, [] { qrvtest::pumpMessages (1); });
}

// On failure this returns null instead of a rig, so callers can stop early.
std::unique_ptr<ClapRig> makeRig()
{
    auto rig = std::make_unique<ClapRig>();
    EXPECT_TRUE (rig->plugin->isValid()) << "create_plugin or init failed for " << pluginId;
    if (! rig->plugin->isValid())
        return nullptr;
    return rig;
}

namespace
{
std::uint32_t totalFrames (const Script& script)
{
    std::uint32_t n = 0;
    for (const auto& b : script.blocks)
        n += b.frames;
    return n;
}

// Both channels reserve the total frame count, so appending each block on the audio thread does
// not reallocate.
void reserve (Render& r, const Script& script)
{
    r.left.reserve (totalFrames (script));
    r.right.reserve (totalFrames (script));
}
} // namespace

Render renderClap (const Script& script, bool inPlace)
{
    Render result;
    auto rig = makeRig();
    if (rig == nullptr)
    {
        result.problem = "no plug-in";
        return result;
    }
    auto& plugin = *rig->plugin;

    // operator[] on an id missing from the map, such as CLAP_INVALID_ID from a failed idOf,
    // inserts and passes a null cookie.
    std::map<clap_id, void*> cookies;
    for (const auto& p : plugin.paramInfos())
        cookies[p.id] = p.cookie;

    qrvclap::InputEvents before;
    // Every "before" change is at time 0 and is flushed while the plug-in is inactive, so it is
    // already in place when activate runs.
    for (const auto& c : script.before)
        before.setValue (0, rig->idOf (c.id), rig->plainFromText (c.id, c.text), cookies[rig->idOf (c.id)]);
    plugin.flushInactive (before);

    // Every block's events, made on the main thread.
    std::vector<std::unique_ptr<qrvclap::InputEvents>> events;
    // Events are built here on the main thread, because idOf and plainFromText call the params
    // extension. They are held by pointer, so each InputEvents keeps one address as the vector
    // grows.
    for (const auto& b : script.blocks)
    {
        events.push_back (std::make_unique<qrvclap::InputEvents>());
        for (const auto& c : b.changes)
            events.back()->setValue (c.time, rig->idOf (c.id), rig->plainFromText (c.id, c.text),
                                     cookies[rig->idOf (c.id)]);
    }

    // The buffers below are sized to maxBlock, so no block in the script may exceed it.
    if (! plugin.activate (script.sampleRate, 1, script.maxBlock))
    {
        result.problem = "activate failed";
        return result;
    }
    reserve (result, script);
    rig->onAudioThread (
        [&]
        {
            // If start_processing fails, the result carries only the problem. deactivate still
            // runs after the body returns.
            if (! plugin.startProcessing())
            {
                result.problem = "start_processing failed";
                return;
            }
            qrvhosttest::TestSignal signal (script.sampleRate);
            juce::AudioBuffer<float> input (2, (int) script.maxBlock), output (2, (int) script.maxBlock);
            for (size_t i = 0; i < script.blocks.size(); ++i)
            {
                const auto frames = script.blocks[i].frames;
                signal.fill (input, 0, (int) frames);
                // Whatever the plug-in does not write stands out.
                for (int ch = 0; ch < 2; ++ch)
                    juce::FloatVectorOperations::fill (output.getWritePointer (ch), 1234.5f, (int) frames);
                const auto status = plugin.process (input.getArrayOfReadPointers(), output.getArrayOfWritePointers(), 2,
                                                    frames, *events[i]);
                // Only the first failing block is named, but rendering continues and that block's
                // output is still appended.
                if (status == CLAP_PROCESS_ERROR && result.problem.empty())
                    result.problem = "process returned CLAP_PROCESS_ERROR in block " + std::to_string (i);
                result.left.insert (result.left.end(), output.getReadPointer (0), output.getReadPointer (0) + frames);
                result.right.insert (result.right.end(), output.getReadPointer (1), output.getReadPointer (1) + frames);
            }
            plugin.stopProcessing();
        });
    plugin.deactivate();
    return result;
}

Render renderVst3 (const Script& script)
{
    Render result;
    auto plugin = qrvhosttest::loadPrepared (script.sampleRate, (int) script.maxBlock);
    if (plugin == nullptr)
    {
        result.problem = "no VST3";
        return result;
    }
    auto normalised = [&] (const Change& c)
    { return qrvhosttest::parameter (*plugin, c.id).getValueForText (juce::String (c.text)); };

    // The settings before processing: the processor receives them with a block, then is prepared
    // again, so it starts from them as a freshly activated one does.
    if (! script.before.empty())
    {
        // Each value is the parameter's own text-to-normalised conversion, set before the silent
        // 64-frame block carries it to the processor.
        for (const auto& c : script.before)
            qrvhosttest::setNormalised (*plugin, c.id, normalised (c));
        qrvhosttest::runOnAudioThread (
            [&]
            {
                juce::AudioBuffer<float> silence (2, 64);
                silence.clear();
                juce::MidiBuffer midi;
                plugin->processBlock (silence, midi);
            });
        qrvhosttest::reprepare (*plugin, script.sampleRate, (int) script.maxBlock);
    }

    struct Setting
    {
        std::uint32_t time;
        juce::AudioProcessorParameter* parameter;
        float value;
    };
    // The parameter pointers and normalised values are worked out here, before the audio thread
    // starts.
    std::vector<std::vector<Setting>> settings;
    for (const auto& b : script.blocks)
    {
        settings.emplace_back();
        for (const auto& c : b.changes)
            settings.back().push_back ({ c.time, &qrvhosttest::parameter (*plugin, c.id), normalised (c) });
    }

    reserve (result, script);
    qrvhosttest::runOnAudioThread (
        [&]
        {
            qrvhosttest::TestSignal signal (script.sampleRate);
            juce::AudioBuffer<float> buffer (2, (int) script.maxBlock);
            juce::MidiBuffer midi;
            for (size_t i = 0; i < script.blocks.size(); ++i)
            {
                const auto frames = script.blocks[i].frames;
                signal.fill (buffer, 0, (int) frames);
                const auto& changes = settings[i];
                // A block is split at each change time. Example: 100 frames with changes at 0 and
                // 40 apply the first change and process [0,40), then apply the second and process
                // [40,100). Changes are taken in list order, and a change timed at or past the
                // block's end is not applied.
                std::uint32_t start = 0;
                size_t next = 0;
                while (start < frames)
                {
                    while (next < changes.size() && changes[next].time <= start)
                    {
                        changes[next].parameter->setValue (changes[next].value);
                        ++next;
                    }
                    const auto end = next < changes.size() ? std::min (changes[next].time, frames) : frames;
                    // part refers into buffer's channels starting at `start`, so processing
                    // happens in place and replaces the test signal that is then copied out.
                    juce::AudioBuffer<float> part (buffer.getArrayOfWritePointers(), 2, (int) start,
                                                   (int) (end - start));
                    plugin->processBlock (part, midi);
                    start = end;
                }
                result.left.insert (result.left.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + frames);
                result.right.insert (result.right.end(), buffer.getReadPointer (1), buffer.getReadPointer (1) + frames);
            }
        });
    return result;
}

// memcmp compares bit patterns, so 0.0 and -0.0 differ while identical NaNs match. The length
// message shows only the left sizes.
std::string firstDifference (const Render& a, const Render& b)
{
    if (! a.problem.empty() || ! b.problem.empty())
        return "render failed: " + a.problem + " / " + b.problem;
    if (a.left.size() != b.left.size() || a.right.size() != b.right.size())
        return "lengths differ: " + std::to_string (a.left.size()) + " and " + std::to_string (b.left.size());
    for (int ch = 0; ch < 2; ++ch)
    {
        const auto& x = ch == 0 ? a.left : a.right;
        const auto& y = ch == 0 ? b.left : b.right;
        for (size_t i = 0; i < x.size(); ++i)
            if (std::memcmp (&x[i], &y[i], sizeof (float)) != 0)
            {
                std::ostringstream out;
                out.precision (9);
                out << "channel " << ch << ", sample " << i << ": " << x[i] << " and " << y[i];
                return out.str();
            }
    }
    return {};
}

// The excerpt runs from 40 bytes before the first difference to 80 bytes after it, with
// non-printable bytes shown as '.'. A difference at byte 100 shows bytes 60 to 179. When one input
// is a prefix of the other, `at` is the shorter size.
std::string stateDifference (const std::vector<unsigned char>& a, const std::vector<unsigned char>& b)
{
    if (a == b)
        return {};
    size_t at = 0;
    while (at < a.size() && at < b.size() && a[at] == b[at])
        ++at;
    auto excerpt = [at] (const std::vector<unsigned char>& x)
    {
        const size_t from = at > 40 ? at - 40 : 0;
        std::string text;
        for (size_t i = from; i < std::min (x.size(), at + 80); ++i)
            text += x[i] >= 32 && x[i] < 127 ? (char) x[i] : '.';
        return text;
    };
    return "sizes " + std::to_string (a.size()) + " and " + std::to_string (b.size()) + ", first difference at byte "
           + std::to_string (at) + ":\n  " + excerpt (a) + "\n  " + excerpt (b);
}

// The component bytes go base64-encoded into an IComponent child of VST3PluginState, which
// copyXmlToBinary then wraps. vst3ComponentState undoes this.
juce::MemoryBlock vst3HostState (const std::vector<unsigned char>& componentState)
{
    juce::XmlElement head ("VST3PluginState");
    head.createNewChildElement ("IComponent")
        ->addTextElement (juce::MemoryBlock (componentState.data(), componentState.size()).toBase64Encoding());
    juce::MemoryBlock blob;
    juce::AudioProcessor::copyXmlToBinary (head, blob);
    return blob;
}

// This returns empty when the state is not that XML or has no IComponent child. The result of
// base64 decoding is ignored.
std::vector<unsigned char> vst3ComponentState (juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock hostState, component;
    plugin.getStateInformation (hostState);
    if (const auto head = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize()))
        if (const auto* element = head->getChildByName ("IComponent"))
            (void) component.fromBase64Encoding (element->getAllSubText());
    const auto* bytes = static_cast<const unsigned char*> (component.getData());
    return { bytes, bytes + component.getSize() };
}
} // namespace qrvclaptest
