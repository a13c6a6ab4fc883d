#pragma once

// Event lists for the tests' CLAP host: what the host sends (parameter values at sample
// positions) and what the plug-in sends back. Both are filled or sized on the main thread, so
// nothing allocates while the plug-in processes.

#include <clap/events.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace qrvclap
{
/** Parameter value events for one process or flush call, kept sorted by time. */
class InputEvents
{
public:
    InputEvents()
    {
        list.ctx = this;
        list.size = [] (const clap_input_events_t* l) -> std::uint32_t
        { return (std::uint32_t) static_cast<const InputEvents*> (l->ctx)->events.size(); };
        list.get = [] (const clap_input_events_t* l, std::uint32_t index) -> const clap_event_header_t*
        {
            const auto& stored = static_cast<const InputEvents*> (l->ctx)->events;
            return index < stored.size() ? &stored[index].header : nullptr;
        };
    }
    InputEvents (const InputEvents&) = delete;
    InputEvents& operator= (const InputEvents&) = delete;

    /** A value (in the parameter's own units) taking effect at sample `time` of the block. */
    void setValue (std::uint32_t time, clap_id paramId, double value, void* cookie = nullptr)
    {
        clap_event_param_value_t e{};
        e.header.size = sizeof (e);
        e.header.time = time;
        e.header.space_id = CLAP_CORE_EVENT_SPACE_ID;
        e.header.type = CLAP_EVENT_PARAM_VALUE;
        e.header.flags = 0;
        e.param_id = paramId;
        e.cookie = cookie;
        e.note_id = -1;
        e.port_index = -1;
        e.channel = -1;
        e.key = -1;
        e.value = value;
        // After every event at the same time or earlier: the order they were given in is kept.
        const auto at =
            std::upper_bound (events.begin(), events.end(), time,
                              [] (std::uint32_t t, const clap_event_param_value_t& x) { return t < x.header.time; });
        events.insert (at, e);
    }

    void clear() noexcept { events.clear(); }
    bool empty() const noexcept { return events.empty(); }
    const clap_input_events_t* clapList() const noexcept { return &list; }

private:
    clap_input_events_t list{};
    std::vector<clap_event_param_value_t> events;
};

/** Collects the events the plug-in pushes, up to a capacity fixed on the main thread. */
class OutputEvents
{
public:
    static constexpr std::size_t maxEventSize = 128;

    explicit OutputEvents (std::size_t capacity = 1024)
    {
        storage.resize (capacity);
        list.ctx = this;
        list.try_push = [] (const clap_output_events_t* l, const clap_event_header_t* event) -> bool
        {
            auto& self = *static_cast<OutputEvents*> (l->ctx);
            if (event == nullptr || event->size < sizeof (clap_event_header_t) || event->size > maxEventSize
                || self.count >= self.storage.size())
            {
                ++self.refused;
                return false;
            }
            std::memcpy (self.storage[self.count++].bytes, event, event->size);
            return true;
        };
    }
    OutputEvents (const OutputEvents&) = delete;
    OutputEvents& operator= (const OutputEvents&) = delete;

    const clap_output_events_t* clapList() const noexcept { return &list; }
    void clear() noexcept { count = 0, refused = 0; }
    std::size_t size() const noexcept { return count; }
    std::size_t refusedPushes() const noexcept { return refused; }
    const clap_event_header_t& operator[] (std::size_t index) const noexcept
    {
        return *reinterpret_cast<const clap_event_header_t*> (storage[index].bytes);
    }

private:
    struct Slot
    {
        alignas (8) unsigned char bytes[maxEventSize];
    };
    clap_output_events_t list{};
    std::vector<Slot> storage;
    std::size_t count = 0, refused = 0;
};
} // namespace qrvclap
