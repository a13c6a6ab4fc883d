/*
 * Adapts the JUCE processor to the CLAP plug-in API. Static extension tables and the lambdas set
 * in the constructor turn each C callback into a member call, finding the instance through
 * plugin_data. Parameter events from the host are applied between audio slices inside process(),
 * or in flush() while inactive. The editor's changes travel the other way through a lock-free
 * queue, which sendQueuedChanges empties into the host's output events. A latency change seen on
 * the audio thread reaches onMainThread() through atomics and host.request_callback. JUCE's
 * message loop runs from the host's timer and after GUI calls.
 */
#include "ClapPlugin.h"

#include "ClapParameterIds.h"
#include "ClapParameterText.h"
#include "ClapStreams.h"
#include "plugin/ParameterText.h"
#include "plugin/PluginProcessor.h"

#include <clap/ext/gui.h>

#include <cstdio>
#include <cstring>
#include <optional>

namespace juce::detail
{
// The framework's Linux message loop, one round: dispatches what is pending (timers, async
// updates, X11 events) and returns false when nothing was.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce::detail

namespace
{
// The constructor sets plugin_data to this, so every callback gets the instance back from it.
ClapPlugin& self (const clap_plugin_t* p) { return *static_cast<ClapPlugin*> (p->plugin_data); }

template <typename Extension>
const Extension* hostExtension (const clap_host_t& host, const char* id)
{
    // A host may leave get_extension null. This gives nullptr then, and callers check each
    // extension before use.
    return host.get_extension != nullptr ? static_cast<const Extension*> (host.get_extension (&host, id)) : nullptr;
}

// Copies at most size-1 bytes and always terminates the result. If the cut would land on a
// continuation byte (10xxxxxx), n steps back to a lead byte. For example, "é" (two bytes) with
// size 2 gives n=1, the second byte is a continuation byte, so n becomes 0 and the result is
// empty.
void copyText (char* destination, std::size_t size, const juce::String& text)
{
    if (size == 0)
        return;
    const auto utf8 = text.toRawUTF8();
    std::size_t n = std::min (std::strlen (utf8), size - 1);
    // Never cut a UTF-8 sequence in half.
    while (n > 0 && n < std::strlen (utf8) && (static_cast<unsigned char> (utf8[n]) & 0xc0) == 0x80)
        --n;
    std::memcpy (destination, utf8, n);
    destination[n] = '\0';
}

// The timer period asked of the host: about sixty message-loop rounds a second.
constexpr std::uint32_t pumpIntervalMs = 16;
} // namespace

//==============================================================================
// The extensions' tables: each entry forwards to the instance.

const clap_plugin_params_t ClapPlugin::paramsExtension{
    [] (const clap_plugin_t*) -> std::uint32_t { return (std::uint32_t) numParams; },
    [] (const clap_plugin_t* p, std::uint32_t index, clap_param_info_t* info)
    { return info != nullptr && self (p).getParameterInfo (index, *info); },
    [] (const clap_plugin_t* p, clap_id id, double* value)
    { return value != nullptr && self (p).getParameterValue (id, *value); },
    [] (const clap_plugin_t* p, clap_id id, double value, char* display, std::uint32_t size)
    { return display != nullptr && self (p).valueToText (id, value, display, size); },
    [] (const clap_plugin_t* p, clap_id id, const char* display, double* value)
    { return display != nullptr && value != nullptr && self (p).textToValue (id, display, *value); },
    [] (const clap_plugin_t* p, const clap_input_events_t* in, const clap_output_events_t* out)
    { self (p).flush (in, out); },
};

// Both entries refuse a null stream before calling the instance.
const clap_plugin_state_t ClapPlugin::stateExtension{
    [] (const clap_plugin_t* p, const clap_ostream_t* stream)
    { return stream != nullptr && self (p).saveState (*stream); },
    [] (const clap_plugin_t* p, const clap_istream_t* stream)
    { return stream != nullptr && self (p).loadState (*stream); },
};

const clap_plugin_latency_t ClapPlugin::latencyExtension{
    [] (const clap_plugin_t* p) { return self (p).latency(); },
};

const clap_plugin_timer_support_t ClapPlugin::timerExtension{
    [] (const clap_plugin_t* p, clap_id) { self (p).pumpMessages(); },
};

// The GUI table follows clap_plugin_gui_t's member order: is_api_supported, get_preferred_api,
// create, destroy, set_scale, get_size, can_resize, get_resize_hints, adjust_size, set_size,
// set_parent, set_transient, suggest_title, show, hide.
const clap_plugin_gui_t ClapPlugin::guiExtension{
    [] (const clap_plugin_t* p, const char* api, bool floating) { return self (p).guiSupported (api, floating); },
    [] (const clap_plugin_t*, const char** api, bool* floating)
    {
        if (api == nullptr || floating == nullptr)
            return false;
        *api = CLAP_WINDOW_API_X11;
        *floating = false;
        return true;
    },
    [] (const clap_plugin_t* p, const char* api, bool floating) { return self (p).guiCreate (api, floating); },
    [] (const clap_plugin_t* p) { self (p).guiDestroy(); },
    [] (const clap_plugin_t* p, double scale) { return self (p).guiSetScale (scale); },
    [] (const clap_plugin_t* p, std::uint32_t* width, std::uint32_t* height)
    { return width != nullptr && height != nullptr && self (p).guiGetSize (*width, *height); },
    [] (const clap_plugin_t*) { return false; }, // can_resize: the size follows the zoom setting
    [] (const clap_plugin_t*, clap_gui_resize_hints_t*) { return false; },
    [] (const clap_plugin_t* p, std::uint32_t* width, std::uint32_t* height)
    { return width != nullptr && height != nullptr && self (p).guiGetSize (*width, *height); },
    [] (const clap_plugin_t* p, std::uint32_t width, std::uint32_t height)
    {
        // set_size succeeds only when the host asks for the size the window already has, because
        // only the zoom setting changes it.
        std::uint32_t w = 0, h = 0;
        return self (p).guiGetSize (w, h) && w == width && h == height;
    },
    [] (const clap_plugin_t* p, const clap_window_t* window)
    { return window != nullptr && self (p).guiSetParent (*window); },
    [] (const clap_plugin_t*, const clap_window_t*) { return false; }, // set_transient: not floating
    [] (const clap_plugin_t*, const char*) {},
    [] (const clap_plugin_t* p) { return self (p).guiShow(); },
    [] (const clap_plugin_t* p) { return self (p).guiHide(); },
};

//==============================================================================
ClapPlugin::ClapPlugin (const clap_host_t& h, const clap_plugin_descriptor_t& descriptor)
    : host (h)
{
    plugin.desc = &descriptor;
    plugin.plugin_data = this;
    plugin.init = [] (const clap_plugin_t* p) { return self (p).init(); };
    // After destroy the host must not use this clap_plugin_t again, because the object that owns
    // it is deleted.
    plugin.destroy = [] (const clap_plugin_t* p) { delete &self (p); };
    plugin.activate = [] (const clap_plugin_t* p, double rate, std::uint32_t minFrames, std::uint32_t maxFrames)
    { return self (p).activate (rate, minFrames, maxFrames); };
    plugin.deactivate = [] (const clap_plugin_t* p) { self (p).deactivate(); };
    // Starting and stopping processing need nothing: process() works whenever the plug-in is
    // active.
    plugin.start_processing = [] (const clap_plugin_t*) { return true; };
    plugin.stop_processing = [] (const clap_plugin_t*) {};
    plugin.reset = [] (const clap_plugin_t* p) { self (p).reset(); };
    plugin.process = [] (const clap_plugin_t* p, const clap_process_t* process)
    { return process != nullptr ? self (p).process (*process) : CLAP_PROCESS_ERROR; };
    plugin.get_extension = [] (const clap_plugin_t* p, const char* id)
    { return id != nullptr ? self (p).getExtension (id) : nullptr; };
    plugin.on_main_thread = [] (const clap_plugin_t* p) { self (p).onMainThread(); };
}

// Teardown order matters. The editor goes first because it uses the processor. Listeners are
// removed before the processor is freed so that no callback reaches a dead object. Pending
// messages are dispatched while JUCE is still initialised, and JUCE is shut down last.
ClapPlugin::~ClapPlugin()
{
    // The check's result is ignored: destruction goes on anyway, and only the message is printed.
    onMainThreadCheck ("clap_plugin.destroy");
    editorWindow.reset();
    if (pumpTimer != CLAP_INVALID_ID && hostTimers != nullptr && hostTimers->unregister_timer != nullptr)
        hostTimers->unregister_timer (&host, pumpTimer);

    if (processor != nullptr)
    {
        processor->apvts.state.removeListener (this);
        processor->removeListener (this);
        if (active)
            processor->releaseResources();
        processor.reset();
    }
    pumpMessages();
    juceInitialiser.reset();
}

bool ClapPlugin::init()
{
    // The thread-check extension is fetched first so that init itself can be checked.
    hostThreadCheck = hostExtension<clap_host_thread_check_t> (host, CLAP_EXT_THREAD_CHECK);
    if (! onMainThreadCheck ("clap_plugin.init"))
        return false;

    hostParams = hostExtension<clap_host_params_t> (host, CLAP_EXT_PARAMS);
    hostLatency = hostExtension<clap_host_latency_t> (host, CLAP_EXT_LATENCY);
    hostState = hostExtension<clap_host_state_t> (host, CLAP_EXT_STATE);
    hostTimers = hostExtension<clap_host_timer_support_t> (host, CLAP_EXT_TIMER_SUPPORT);
    hostGui = hostExtension<clap_host_gui_t> (host, CLAP_EXT_GUI);

    juceInitialiser = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
    // The host's main thread becomes JUCE's message thread, and its id is kept in mainThread.
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
    mainThread = juce::Thread::getCurrentThreadId();

    processor = std::make_unique<QRVHmx07AudioProcessor>();
    const auto& all = processor->getParameters();
    // Each table entry is bound to the tree's parameter of the same id. init fails if one is
    // missing or not in the processor's own list, because later code indexes `parameters` without
    // null checks.
    for (size_t i = 0; i < parameterTable.size(); ++i)
    {
        parameters[i] = processor->apvts.getParameter (ParameterText::idOf (parameterTable[i]));
        if (parameters[i] == nullptr || ! all.contains (parameters[i]))
            return false;
    }

    processor->addListener (this);
    processor->apvts.state.addListener (this);

    // Without a host timer, pumpTimer stays invalid, and guiSupported then refuses any GUI.
    if (hostTimers != nullptr && hostTimers->register_timer != nullptr)
        if (! hostTimers->register_timer (&host, pumpIntervalMs, &pumpTimer))
            pumpTimer = CLAP_INVALID_ID;
    return true;
}

// A host without the thread-check extension has every call accepted.
bool ClapPlugin::onMainThreadCheck (const char* call) const
{
    if (hostThreadCheck == nullptr || hostThreadCheck->is_main_thread == nullptr
        || hostThreadCheck->is_main_thread (&host))
        return true;
    std::fprintf (stderr, "QRV-HMX07: %s called from a thread other than the host's main thread; refused\n", call);
    return false;
}

void ClapPlugin::pumpMessages()
{
    if (juceInitialiser == nullptr)
        return;
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
    // At most 1000 pending messages are dispatched per round, so a steady stream of messages
    // cannot hold the host's thread indefinitely. After JUCE is shut down the function returns at
    // once.
    for (int i = 0; i < 1000 && juce::detail::dispatchNextMessageOnSystemQueue (true); ++i)
    {
    }
}

void ClapPlugin::onMainThread()
{
    if (! onMainThreadCheck ("clap_plugin.on_main_thread"))
        return;

    // exchange() reads and clears the flag in one step, so each latency change posted from the
    // audio thread is handled once.
    if (latencyChangePending.exchange (false))
    {
        // The latency may only change while the plug-in is deactivated: the host restarts it,
        // and activate() reports the new latency.
        if (active)
            host.request_restart (&host);
        else if (hostLatency != nullptr && hostLatency->changed != nullptr)
            hostLatency->changed (&host);
    }
    pumpMessages();
}

//==============================================================================
bool ClapPlugin::activate (double sampleRate, std::uint32_t, std::uint32_t maxFrames)
{
    // A second activate, a missing processor, a rate that is not positive (NaN included), zero
    // frames, or more frames than an int can hold are all refused.
    if (! onMainThreadCheck ("clap_plugin.activate") || active || processor == nullptr)
        return false;
    if (! (sampleRate > 0.0) || maxFrames == 0 || maxFrames > (std::uint32_t) std::numeric_limits<int>::max())
        return false;

    processor->setRateAndBufferSizeDetails (sampleRate, (int) maxFrames);
    processor->prepareToPlay (sampleRate, (int) maxFrames);
    // slice owns no samples: it is pointed at the host's buffers for each slice. monoScratch is
    // sized now so the mono path allocates nothing on the audio thread.
    slice.setSize (2, 0);
    monoScratch.setSize (2, (int) maxFrames);
    active = true;
    // A change still pending from before activation is dropped, because the latency read just
    // below is what the host is told.
    latencyChangePending = false;

    // A negative latency from the processor counts as 0. reportedLatency holds the value the host
    // last heard, so changed() is called only when that value differs.
    currentLatency = std::max (0, processor->getLatencySamples());
    const auto newLatency = (std::uint32_t) currentLatency.load();
    if (newLatency != reportedLatency)
    {
        reportedLatency = newLatency;
        if (hostLatency != nullptr && hostLatency->changed != nullptr)
            hostLatency->changed (&host);
    }
    return true;
}

void ClapPlugin::deactivate()
{
    if (! onMainThreadCheck ("clap_plugin.deactivate") || ! active)
        return;
    // releaseResources runs only after activate succeeded, so the two stay paired.
    processor->releaseResources();
    active = false;
}

void ClapPlugin::reset()
{
    if (processor != nullptr)
        processor->reset();
}

const void* ClapPlugin::getExtension (const char* id) const
{
    // id is never null here: the get_extension lambda has already checked it.
    if (std::strcmp (id, CLAP_EXT_PARAMS) == 0)
        return &paramsExtension;
    if (std::strcmp (id, CLAP_EXT_STATE) == 0)
        return &stateExtension;
    if (std::strcmp (id, CLAP_EXT_LATENCY) == 0)
        return &latencyExtension;
    if (std::strcmp (id, CLAP_EXT_TIMER_SUPPORT) == 0)
        return &timerExtension;
    if (std::strcmp (id, CLAP_EXT_AUDIO_PORTS) == 0)
        return &ClapAudioPorts::extension;
    if (std::strcmp (id, CLAP_EXT_GUI) == 0)
        return &guiExtension;
    return nullptr;
}

//==============================================================================
clap_process_status ClapPlugin::process (const clap_process_t& p)
{
    // Processing while inactive is an error, because the processor is not prepared.
    if (! active)
        return CLAP_PROCESS_ERROR;

    // A host that processes on its main thread (offline): the values it sends are not the editor's.
    std::optional<juce::ScopedValueSetter<bool>> applying;
    // On the main thread the flag stays set for the whole call, so the parameter listener does not
    // echo the host's own values back to it.
    if (isOnMainThread())
        applying.emplace (applyingOnMainThread, true);

    // Changes the editor made since the last block go out before the incoming events are applied.
    sendQueuedChanges (p.out_events);

    const std::uint32_t numEvents = p.in_events != nullptr ? p.in_events->size (p.in_events) : 0;
    std::uint32_t next = 0;
    std::uint32_t done = 0;

    // Each slice ends at the next event's sample, so a value takes effect exactly where it sits.
    while (done < p.frames_count)
    {
        // Events at or before `done` are applied before the next slice. For example, with 64
        // frames and events at 0, 10, 10 and 64: the event at 0 is applied and 0..10 runs; both
        // events at 10 are applied and 10..64 runs; the event at 64 is applied after the loop.
        while (next < numEvents)
        {
            const auto* event = p.in_events->get (p.in_events, next);
            // A null event is skipped but still counted, so the loop cannot stall on it.
            if (event != nullptr && event->time > done)
                break;
            if (event != nullptr)
                applyEvent (*event);
            ++next;
        }

        // Any event left here has time greater than done, so end > done and each slice has at
        // least one frame.
        std::uint32_t end = p.frames_count;
        if (next < numEvents)
            if (const auto* event = p.in_events->get (p.in_events, next); event != nullptr)
                end = std::min (end, event->time);

        runSlice (p, done, end - done);
        done = end;
    }

    for (; next < numEvents; ++next) // events at or past the block's end
        if (const auto* event = p.in_events->get (p.in_events, next); event != nullptr)
            applyEvent (*event);

    return CLAP_PROCESS_CONTINUE;
}

// The input is copied into the output first, and the processor then works in place on the output
// buffers. Output channels with no input channel, and any channels past the second, are zeroed.
// memmove allows overlapping buffers, and the copy is skipped when the host pairs the two in
// place.
void ClapPlugin::runSlice (const clap_process_t& p, std::uint32_t start, std::uint32_t length)
{
    if (length == 0 || p.audio_outputs_count == 0 || p.audio_outputs == nullptr)
        return;

    const auto& out = p.audio_outputs[0];
    const clap_audio_buffer_t* in = p.audio_inputs_count > 0 ? p.audio_inputs : nullptr;
    if (out.data32 == nullptr)
        return;

    // The processor is prepared for stereo, so at most two channels are processed.
    const auto numChannels = std::min<std::uint32_t> (out.channel_count, 2);
    std::array<float*, 2> channels{};
    for (std::uint32_t ch = 0; ch < out.channel_count; ++ch)
    {
        float* destination = out.data32[ch] + start;
        const float* source =
            in != nullptr && in->data32 != nullptr && ch < in->channel_count ? in->data32[ch] + start : nullptr;
        if (ch >= numChannels || source == nullptr)
            std::fill (destination, destination + length, 0.0f);
        else if (source != destination)
            std::memmove (destination, source, length * sizeof (float));
        if (ch < numChannels)
            channels[ch] = destination;
    }

    if (numChannels == 2)
    {
        // In stereo the processor works directly on the host's output pointers, with no copy.
        slice.setDataToReferTo (channels.data(), 2, (int) length);
        processor->processBlock (slice, noMidi);
        return;
    }
    if (numChannels == 0)
        return;

    // One channel: the processor runs stereo (its prepared layout) on two copies of it.
    for (std::uint32_t done = 0; done < length;)
    {
        // A single channel is processed in chunks no longer than monoScratch (maxFrames). For
        // example, 100 frames with maxFrames 64 become 64 and then 36. Only the left result is
        // copied back.
        const auto n = std::min<std::uint32_t> (length - done, (std::uint32_t) monoScratch.getNumSamples());
        float* mono = channels[0] + done;
        monoScratch.copyFrom (0, 0, mono, (int) n);
        monoScratch.copyFrom (1, 0, mono, (int) n);
        slice.setDataToReferTo (monoScratch.getArrayOfWritePointers(), 2, (int) n);
        processor->processBlock (slice, noMidi);
        std::memcpy (mono, monoScratch.getReadPointer (0), n * sizeof (float));
        done += n;
    }
}

void ClapPlugin::applyEvent (const clap_event_header_t& event)
{
    // Only core parameter-value events are used, and only if they are large enough to read as one.
    // Events with unknown ids are ignored below.
    if (event.space_id != CLAP_CORE_EVENT_SPACE_ID || event.type != CLAP_EVENT_PARAM_VALUE
        || event.size < sizeof (clap_event_param_value_t))
        return;

    const auto& change = reinterpret_cast<const clap_event_param_value_t&> (event);
    if (const int index = ClapParameterIds::indexOf (change.param_id); index >= 0)
        setFromHost (index, change.value);
}

void ClapPlugin::setFromHost (int index, double plainValue)
{
    if (! std::isfinite (plainValue))
        return;

    const auto& info = parameterTable[(size_t) index];
    auto* parameter = parameters[(size_t) index];
    const auto plain = (float) juce::jlimit ((double) info.lowest(), (double) info.highest(), plainValue);
    const float normalised = parameter->convertTo0to1 (plain);

    // The parameter's own listeners (the parameter tree, the editor) hear of it; our
    // processor listener knows it from the thread or the flag and sends nothing back.
    parameter->setValue (normalised);
    parameter->sendValueChangedMessageToListeners (normalised);
}

void ClapPlugin::flush (const clap_input_events_t* in, const clap_output_events_t* out)
{
    // The host calls flush from the audio thread while active and from the main thread otherwise,
    // so the thread check applies only in the second case.
    const bool fromMainThread = ! active;
    if (processor == nullptr || (fromMainThread && ! onMainThreadCheck ("clap_plugin_params.flush")))
        return;

    std::optional<juce::ScopedValueSetter<bool>> applying;
    if (fromMainThread)
        applying.emplace (applyingOnMainThread, true);
    if (in != nullptr)
        for (std::uint32_t i = 0, n = in->size (in); i < n; ++i)
            if (const auto* event = in->get (in, i); event != nullptr)
                applyEvent (*event);

    sendQueuedChanges (out);
}

//==============================================================================
void ClapPlugin::queueChange (std::uint16_t type, int index, float plainValue)
{
    // A single-writer, single-reader FIFO: changes are written here and read in sendQueuedChanges,
    // so neither side takes a lock.
    const auto scope = queueFifo.write (1);
    if (scope.blockSize1 > 0)
        queue[(size_t) scope.startIndex1] = { type, index, plainValue };
    else if (scope.blockSize2 > 0)
        queue[(size_t) scope.startIndex2] = { type, index, plainValue };
    // A full queue drops the change: the host reads the value again on the next rescan.

    if (hostParams != nullptr && hostParams->request_flush != nullptr)
        hostParams->request_flush (&host);
    else
        host.request_process (&host);
}

void ClapPlugin::sendQueuedChanges (const clap_output_events_t* out)
{
    if (out == nullptr || out->try_push == nullptr)
        return; // kept for a call with somewhere to send them

    // Everything ready is sent in one go. Events whose push fails are lost.
    const auto scope = queueFifo.read (queueFifo.getNumReady());
    auto send = [out] (const QueuedChange& change)
    {
        const auto id = ClapParameterIds::idOf (parameterTable[(size_t) change.index]);
        if (change.type == CLAP_EVENT_PARAM_VALUE)
        {
            clap_event_param_value_t event{};
            // The header fields are size, time, space id, type and flags: time 0 puts each change
            // at the start of the block.
            event.header = { sizeof (event), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0 };
            event.param_id = id;
            // -1 is CLAP's wildcard, so the value applies to the parameter as a whole, not to one
            // note, port, channel or key.
            event.note_id = -1;
            event.port_index = -1;
            event.channel = -1;
            event.key = -1;
            event.value = (double) change.value;
            out->try_push (out, &event.header);
        }
        else
        {
            clap_event_param_gesture_t event{};
            event.header = { sizeof (event), 0, CLAP_CORE_EVENT_SPACE_ID, change.type, 0 };
            event.param_id = id;
            out->try_push (out, &event.header);
        }
    };
    for (int i = 0; i < scope.blockSize1; ++i)
        send (queue[(size_t) (scope.startIndex1 + i)]);
    for (int i = 0; i < scope.blockSize2; ++i)
        send (queue[(size_t) (scope.startIndex2 + i)]);
}

namespace
{
// Matches the processor's parameter at processorIndex to its table index by pointer. Gives -1 for
// an index out of range or a parameter the table does not hold.
int tableIndexOf (const std::array<juce::RangedAudioParameter*, numParams>& parameters,
                  const juce::Array<juce::AudioProcessorParameter*>& all, int processorIndex)
{
    if (! juce::isPositiveAndBelow (processorIndex, all.size()))
        return -1;
    for (size_t i = 0; i < parameters.size(); ++i)
        if (parameters[i] == all[processorIndex])
            return (int) i;
    return -1;
}
} // namespace

void ClapPlugin::audioProcessorParameterChanged (juce::AudioProcessor*, int processorIndex, float normalised)
{
    // Only the editor's changes (message thread, not while we apply the host's) go to the host.
    if (applyingOnMainThread || ! isOnMainThread())
        return;
    const int index = tableIndexOf (parameters, processor->getParameters(), processorIndex);
    if (index >= 0)
        queueChange (CLAP_EVENT_PARAM_VALUE, index, parameters[(size_t) index]->convertFrom0to1 (normalised));
}

void ClapPlugin::audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int processorIndex)
{
    if (const int index = tableIndexOf (parameters, processor->getParameters(), processorIndex); index >= 0)
        queueChange (CLAP_EVENT_PARAM_GESTURE_BEGIN, index, 0.0f);
}

void ClapPlugin::audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int processorIndex)
{
    if (const int index = tableIndexOf (parameters, processor->getParameters(), processorIndex); index >= 0)
        queueChange (CLAP_EVENT_PARAM_GESTURE_END, index, 0.0f);
}

void ClapPlugin::audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details)
{
    // Only while active: activate() reads the latency itself.
    if (details.latencyChanged && active)
    {
        // Usually on the audio thread, inside process(): only atomics and a thread-safe request.
        currentLatency = std::max (0, processor->getLatencySamples());
        latencyChangePending = true;
        host.request_callback (&host);
    }
    // mark_dirty is called only from the main thread and only for state outside the parameters.
    if (details.nonParameterStateChanged && isOnMainThread() && hostState != nullptr
        && hostState->mark_dirty != nullptr)
        hostState->mark_dirty (&host);
}

//==============================================================================
bool ClapPlugin::getParameterInfo (std::uint32_t index, clap_param_info_t& info) const
{
    // index is the position in parameterTable, while the id handed out is its string id's hash.
    if (index >= (std::uint32_t) numParams)
        return false;

    const auto& p = parameterTable[index];
    info = {};
    info.id = ClapParameterIds::idOf (p);
    info.flags = CLAP_PARAM_IS_AUTOMATABLE;
    // Any kind other than continuous is stepped. The bypass parameter is flagged so the host can
    // use it as its bypass switch.
    if (p.kind != ParameterInfo::Kind::continuous)
        info.flags |= CLAP_PARAM_IS_STEPPED;
    if (p.id == ParamIDs::bypass)
        info.flags |= CLAP_PARAM_IS_BYPASS;
    info.cookie = nullptr;
    copyText (info.name, sizeof (info.name), ParameterText::nameOf (p));
    copyText (info.module, sizeof (info.module), {});
    info.min_value = p.lowest();
    info.max_value = p.highest();
    info.default_value = p.defaultValue;
    return true;
}

bool ClapPlugin::getParameterValue (clap_id id, double& value) const
{
    // The value is read back as a plain value in the parameter's own units, from its normalised
    // value.
    const int index = ClapParameterIds::indexOf (id);
    if (index < 0 || processor == nullptr || ! onMainThreadCheck ("clap_plugin_params.get_value"))
        return false;
    auto* parameter = parameters[(size_t) index];
    value = (double) parameter->convertFrom0to1 (parameter->getValue());
    return true;
}

bool ClapPlugin::valueToText (clap_id id, double value, char* display, std::uint32_t size) const
{
    const int index = ClapParameterIds::indexOf (id);
    // A zero-length buffer or a non-finite value is refused. The text is cut to the buffer by
    // copyText, on a UTF-8 boundary.
    if (index < 0 || size == 0 || ! std::isfinite (value) || ! onMainThreadCheck ("clap_plugin_params.value_to_text"))
        return false;
    copyText (display, size, ClapParameterText::toText (parameterTable[(size_t) index], value));
    return true;
}

bool ClapPlugin::textToValue (clap_id id, const char* display, double& value) const
{
    // A value outside the range makes fromText return nothing, and that is reported as a failure.
    const int index = ClapParameterIds::indexOf (id);
    if (index < 0 || ! onMainThreadCheck ("clap_plugin_params.text_to_value"))
        return false;
    const auto parsed = ClapParameterText::fromText (parameterTable[(size_t) index], juce::String::fromUTF8 (display));
    if (! parsed)
        return false;
    value = *parsed;
    return true;
}

//==============================================================================
bool ClapPlugin::saveState (const clap_ostream_t& stream)
{
    // An empty blob counts as a failed save.
    if (processor == nullptr || ! onMainThreadCheck ("clap_plugin_state.save"))
        return false;
    juce::MemoryBlock blob;
    processor->getStateInformation (blob);
    return blob.getSize() > 0 && ClapStreams::writeAll (stream, blob.getData(), blob.getSize());
}

bool ClapPlugin::loadState (const clap_istream_t& stream)
{
    if (processor == nullptr || ! onMainThreadCheck ("clap_plugin_state.load"))
        return false;

    // All of the stream first: a stream that fails half-way changes nothing.
    juce::MemoryBlock blob;
    // Blobs larger than an int can hold are refused, because setStateInformation takes an int
    // size.
    if (! ClapStreams::readAll (stream, blob) || blob.getSize() == 0
        || blob.getSize() > (size_t) std::numeric_limits<int>::max())
        return false;

    // The processor applies a valid state whole and refuses anything else unchanged; it
    // replaces the parameter tree exactly when it accepts one.
    stateReplaced = false;
    {
        // Values applied while loading are not sent back to the host as edits.
        const juce::ScopedValueSetter<bool> applying (applyingOnMainThread, true);
        processor->setStateInformation (blob.getData(), (int) blob.getSize());
    }
    const bool accepted = stateReplaced;
    stateReplaced = false;

    // After a successful load the host is asked to read every parameter value again.
    if (accepted && hostParams != nullptr && hostParams->rescan != nullptr)
        hostParams->rescan (&host, CLAP_PARAM_RESCAN_VALUES);
    return accepted;
}

std::uint32_t ClapPlugin::latency() const
{
    // Called from another thread, it returns the value last reported to the host, not the live
    // one.
    if (! onMainThreadCheck ("clap_plugin_latency.get"))
        return reportedLatency;
    return (std::uint32_t) currentLatency.load();
}

//==============================================================================
bool ClapPlugin::guiSupported (const char* api, bool floating) const
{
    // Embedded in an X11 window only; the editor needs the host's timer to receive its events.
    return api != nullptr && std::strcmp (api, CLAP_WINDOW_API_X11) == 0 && ! floating && pumpTimer != CLAP_INVALID_ID
           && processor != nullptr;
}

bool ClapPlugin::guiCreate (const char* api, bool floating)
{
    // Only one editor window exists at a time: a second create is refused while the first lives.
    if (! onMainThreadCheck ("clap_plugin_gui.create") || ! guiSupported (api, floating) || editorWindow != nullptr)
        return false;

    editorWindow = std::make_unique<ClapEditorWindow> (*processor,
                                                       [this] (int width, int height)
                                                       {
                                                           // The window's size requests go to the host only if
                                                           // it offers request_resize.
                                                           if (hostGui != nullptr && hostGui->request_resize != nullptr)
                                                               hostGui->request_resize (&host, (std::uint32_t) width,
                                                                                        (std::uint32_t) height);
                                                       });
    return true;
}

void ClapPlugin::guiDestroy()
{
    if (! onMainThreadCheck ("clap_plugin_gui.destroy"))
        return;
    editorWindow.reset();
    // Messages left by the destroyed editor are dispatched now instead of waiting for the next
    // timer tick.
    pumpMessages();
}

bool ClapPlugin::guiSetScale (double scale)
{
    return onMainThreadCheck ("clap_plugin_gui.set_scale") && editorWindow != nullptr
           && editorWindow->setHostScale (scale);
}

bool ClapPlugin::guiGetSize (std::uint32_t& width, std::uint32_t& height) const
{
    if (! onMainThreadCheck ("clap_plugin_gui.get_size") || editorWindow == nullptr)
        return false;
    width = (std::uint32_t) editorWindow->pixelWidth();
    height = (std::uint32_t) editorWindow->pixelHeight();
    // A zero width or height counts as no size.
    return width > 0 && height > 0;
}

bool ClapPlugin::guiSetParent (const clap_window_t& window)
{
    // Only an X11 parent window is accepted, matching what guiSupported offers.
    if (! onMainThreadCheck ("clap_plugin_gui.set_parent") || editorWindow == nullptr || window.api == nullptr
        || std::strcmp (window.api, CLAP_WINDOW_API_X11) != 0)
        return false;
    const bool embedded = editorWindow->embedInto (window.x11);
    // Pumping right away lets pending messages run before the host carries on, X11 events from the
    // embedding among them.
    pumpMessages();
    return embedded;
}

bool ClapPlugin::guiShow()
{
    if (! onMainThreadCheck ("clap_plugin_gui.show") || editorWindow == nullptr)
        return false;
    editorWindow->show();
    // The same pump after showing, so the window is drawn without waiting for the timer.
    pumpMessages();
    return true;
}

bool ClapPlugin::guiHide()
{
    if (! onMainThreadCheck ("clap_plugin_gui.hide") || editorWindow == nullptr)
        return false;
    editorWindow->hide();
    // The same pump after hiding.
    pumpMessages();
    return true;
}
