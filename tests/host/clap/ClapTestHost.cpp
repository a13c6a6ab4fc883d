/*
 * Implements the host object a plug-in instance is created with. The constructor fills the
 * clap_host_t with static callbacks and sets host_data to this object; each callback finds the
 * object again through of(), checks thread and moment with pluginCall, then bumps an atomic
 * counter that requests() reads back. The main thread is the constructing thread, and the audio
 * thread is whichever thread runOnAudioThread has marked, so isAudioThread holds only while a body
 * runs. serveMainThread delivers pending on_main_thread calls and due timers, and needs attach()
 * first so the plug-in's timer extension is known. Wrong-thread calls go into a fixed report log
 * that reports() turns into text.
 */
#include "ClapTestHost.h"

#include <algorithm>
#include <cstring>
#include <sstream>

namespace qrvclap
{
// The tables are static and shared by every host object. The callbacks find their host through the
// clap_host_t they receive, not through the table.
const clap_host_thread_check_t ClapTestHost::threadCheckExtension{ &ClapTestHost::threadIsMain,
                                                                   &ClapTestHost::threadIsAudio };
const clap_host_latency_t ClapTestHost::latencyExtension{ &ClapTestHost::latencyChanged };
const clap_host_params_t ClapTestHost::paramsExtension{ &ClapTestHost::paramsRescan, &ClapTestHost::paramsClear,
                                                        &ClapTestHost::paramsRequestFlush };
const clap_host_state_t ClapTestHost::stateExtension{ &ClapTestHost::stateMarkDirty };
const clap_host_timer_support_t ClapTestHost::timerExtension{ &ClapTestHost::registerTimer,
                                                              &ClapTestHost::unregisterTimer };

// mainThread is fixed here, so the object must be constructed on the thread that will later call
// serveMainThread and the other main-thread members.
ClapTestHost::ClapTestHost()
    : mainThread (std::this_thread::get_id())
{
    host.clap_version = CLAP_VERSION;
    // of() casts host_data back to this object, so the clap_host_t has to live inside it. Copying
    // is deleted, which keeps that pointer valid.
    host.host_data = this;
    host.name = "qrv-clap-test-host";
    host.vendor = "Tovrinel Audio";
    host.url = "https://tovrinel.audio";
    host.version = "1.0.0";
    host.get_extension = &getExtension;
    host.request_restart = &requestRestart;
    host.request_process = &requestProcess;
    host.request_callback = &requestCallback;
    // timers is only touched on the main thread. With this reserve, the first 16 registrations do
    // not reallocate.
    timers.reserve (16);
}

ClapTestHost::~ClapTestHost() = default;

// This relies on host_data having been set to this in the constructor. A clap_host_t from anywhere
// else would be misread.
ClapTestHost& ClapTestHost::of (const clap_host_t* h) noexcept { return *static_cast<ClapTestHost*> (h->host_data); }

bool ClapTestHost::isMainThread() const noexcept { return std::this_thread::get_id() == mainThread; }

// audioThread holds a default std::thread::id when no body is running. A default id never equals a
// running thread's id, so this is false outside runOnAudioThread.
bool ClapTestHost::isAudioThread() const noexcept { return std::this_thread::get_id() == audioThread.load(); }

void ClapTestHost::runOnAudioThread (const std::function<void()>& body, const std::function<void()>& idle)
{
    // Only the main thread may start a body, because it has to keep serving main-thread work until
    // the body ends.
    if (! expectMainThread ("runOnAudioThread"))
        return;
    std::atomic<bool> done{ false };
    // The lambda captures body, done and this by reference. All of them outlive the thread,
    // because join happens before the function returns.
    std::thread audio (
        [&]
        {
            audioThread.store (std::this_thread::get_id());
            body();
            audioThread.store (std::thread::id{});
            done.store (true);
        });
    // While body runs, requests the plug-in makes from the audio thread are answered here on the
    // main thread, instead of waiting until body has finished.
    while (! done.load())
    {
        serveMainThread();
        if (idle)
            idle();
        else
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    audio.join();
    // One more round after join catches a callback requested at the very end of body, after the
    // loop had already seen done.
    serveMainThread();
}

// The timer extension is queried once, here. Passing null detaches the plug-in and drops its
// timers, so later serveMainThread calls return early.
void ClapTestHost::attach (const clap_plugin_t* p) noexcept
{
    plugin.store (p);
    pluginTimers = p != nullptr
                       ? static_cast<const clap_plugin_timer_support_t*> (p->get_extension (p, CLAP_EXT_TIMER_SUPPORT))
                       : nullptr;
    if (p == nullptr)
        timers.clear();
}

void ClapTestHost::serveMainThread()
{
    if (! expectMainThread ("serveMainThread"))
        return;
    const auto* p = plugin.load();
    if (p == nullptr)
        return;
    // exchange takes and clears the flag in one step. Several request_callback calls between two
    // rounds therefore give one on_main_thread call, and a request made inside on_main_thread
    // waits for the next round.
    if (callbackPending.exchange (false))
        p->on_main_thread (p);

    if (pluginTimers == nullptr || pluginTimers->on_timer == nullptr)
        return;
    // The whole round uses one `now`. A timer fires when due <= now and is re-armed at now +
    // period, so missed periods are not made up. Example: a 10 ms timer served 25 ms after
    // registering fires once, and its next due time is 35 ms.
    const auto now = std::chrono::steady_clock::now();
    // By id, since a timer may be unregistered from inside on_timer.
    std::vector<clap_id> due;
    for (const auto& t : timers)
        if (t.due <= now)
            due.push_back (t.id);
    for (const auto id : due)
    {
        auto it = std::find_if (timers.begin(), timers.end(), [id] (const Timer& t) { return t.id == id; });
        if (it == timers.end())
            continue;
        // Each id is looked up again, so a timer removed by an earlier on_timer in this round is
        // skipped. A timer registered during the round is not in `due` and waits for the next
        // round.
        it->due = now + it->period;
        pluginTimers->on_timer (p, id);
    }
}

void ClapTestHost::serveMainThreadFor (std::chrono::milliseconds duration, const std::function<void()>& idle)
{
    // The do-while serves at least one round, even for a zero duration.
    const auto end = std::chrono::steady_clock::now() + duration;
    do
    {
        serveMainThread();
        if (idle)
            idle();
        else
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
    } while (std::chrono::steady_clock::now() < end);
}

// The counters are loaded one at a time. A snapshot taken while the audio thread is calling in can
// therefore mix two moments.
HostRequests ClapTestHost::requests() const noexcept
{
    HostRequests r;
    r.restart = restarts.load();
    r.process = processRequests.load();
    r.callback = callbacks.load();
    r.latencyChanged = latencyChanges.load();
    r.paramsRescan = rescans.load();
    r.paramsRescanFlags = rescanFlags.load();
    r.paramsClear = clears.load();
    r.requestFlush = flushRequests.load();
    r.markDirty = dirtyMarks.load();
    return r;
}

void ClapTestHost::clearRequests() noexcept
{
    // rescanFlags is a flag set and restartPending is a latch, so they are reset apart from the
    // int counters. callbackPending is left as it is, so a pending on_main_thread still runs.
    for (auto* counter :
         { &restarts, &processRequests, &callbacks, &latencyChanges, &rescans, &clears, &flushRequests, &dirtyMarks })
        counter->store (0);
    rescanFlags.store (0);
    restartPending.store (false);
}

void ClapTestHost::report (const char* who, const char* call, const char* problem) noexcept
{
    // fetch_add gives each caller its own slot without a lock. Past maxReports (64) only the count
    // grows, so 70 reports show as 64 lines plus "(and 6 more)".
    const int index = numReports.fetch_add (1);
    if (index < maxReports)
        reportLog[(size_t) index] = { who, call, problem };
}

std::string ClapTestHost::reports() const
{
    std::ostringstream out;
    const int n = numReports.load();
    for (int i = 0; i < std::min (n, maxReports); ++i)
        out << reportLog[(size_t) i].who << " called " << reportLog[(size_t) i].call << " "
            << reportLog[(size_t) i].problem << "\n";
    if (n > maxReports)
        out << "(and " << (n - maxReports) << " more)\n";
    return out.str();
}

bool ClapTestHost::expectMainThread (const char* call) noexcept
{
    if (isMainThread())
        return true;
    report ("the host", call, "off the main thread");
    return false;
}

bool ClapTestHost::expectAudioThread (const char* call) noexcept
{
    if (isAudioThread())
        return true;
    report ("the host", call, "off the audio thread");
    return false;
}

// Each check reports on its own, so one call can add several lines. For example, a
// main-thread-only callback made from the audio thread inside create_plugin adds two.
void ClapTestHost::pluginCall (const char* call, bool needsMainThread, bool forbidsAudioThread) noexcept
{
    if (creatingPlugin.load())
        report ("the plug-in", call, "inside create_plugin (no host callbacks are allowed there)");
    if (needsMainThread && ! isMainThread())
        report ("the plug-in", call,
                isAudioThread() ? "from the audio thread (needs the main thread)"
                                : "from a thread that is not the main thread");
    if (forbidsAudioThread && isAudioThread())
        report ("the plug-in", call, "from the audio thread (not allowed there)");
}

// get_extension is allowed on any thread, but it is still reported inside create_plugin. A null id
// and any unlisted id both return null.
const void* ClapTestHost::getExtension (const clap_host_t* h, const char* id)
{
    auto& self = of (h);
    self.pluginCall ("clap_host.get_extension", false);
    if (id == nullptr)
        return nullptr;
    if (std::strcmp (id, CLAP_EXT_THREAD_CHECK) == 0)
        return &threadCheckExtension;
    if (std::strcmp (id, CLAP_EXT_LATENCY) == 0)
        return &latencyExtension;
    if (std::strcmp (id, CLAP_EXT_PARAMS) == 0)
        return &paramsExtension;
    if (std::strcmp (id, CLAP_EXT_STATE) == 0)
        return &stateExtension;
    if (std::strcmp (id, CLAP_EXT_TIMER_SUPPORT) == 0)
        return &timerExtension;
    return nullptr;
}

// restarts counts every request. restartPending only latches until takeRestartRequest or
// clearRequests clears it.
void ClapTestHost::requestRestart (const clap_host_t* h)
{
    auto& self = of (h);
    self.pluginCall ("clap_host.request_restart", false);
    ++self.restarts;
    self.restartPending.store (true);
}

void ClapTestHost::requestProcess (const clap_host_t* h)
{
    auto& self = of (h);
    self.pluginCall ("clap_host.request_process", false);
    ++self.processRequests;
}

void ClapTestHost::requestCallback (const clap_host_t* h)
{
    auto& self = of (h);
    self.pluginCall ("clap_host.request_callback", false);
    ++self.callbacks;
    self.callbackPending.store (true);
}

bool ClapTestHost::threadIsMain (const clap_host_t* h) { return of (h).isMainThread(); }

bool ClapTestHost::threadIsAudio (const clap_host_t* h) { return of (h).isAudioThread(); }

// A change while active is reported but still counted.
void ClapTestHost::latencyChanged (const clap_host_t* h)
{
    auto& self = of (h);
    self.pluginCall ("clap_host_latency.changed", true);
    if (self.pluginActive.load())
        self.report ("the plug-in", "clap_host_latency.changed",
                     "while active (latency may only change while deactivated; request a restart)");
    ++self.latencyChanges;
}

void ClapTestHost::paramsRescan (const clap_host_t* h, clap_param_rescan_flags flags)
{
    auto& self = of (h);
    self.pluginCall ("clap_host_params.rescan", true);
    // Only CLAP_PARAM_RESCAN_ALL is checked against the active state. fetch_or keeps the union of
    // all flags since the last clear, so a rescan with one flag followed by a rescan with another
    // leaves both bits set.
    if ((flags & CLAP_PARAM_RESCAN_ALL) != 0 && self.pluginActive.load())
        self.report ("the plug-in", "clap_host_params.rescan(CLAP_PARAM_RESCAN_ALL)", "while active");
    ++self.rescans;
    self.rescanFlags.fetch_or (flags);
}

void ClapTestHost::paramsClear (const clap_host_t* h, clap_id, clap_param_clear_flags)
{
    auto& self = of (h);
    self.pluginCall ("clap_host_params.clear", true);
    ++self.clears;
}

void ClapTestHost::paramsRequestFlush (const clap_host_t* h)
{
    auto& self = of (h);
    // request_flush may come from any thread except the audio thread.
    self.pluginCall ("clap_host_params.request_flush", false, true);
    ++self.flushRequests;
}

void ClapTestHost::stateMarkDirty (const clap_host_t* h)
{
    auto& self = of (h);
    self.pluginCall ("clap_host_state.mark_dirty", true);
    ++self.dirtyMarks;
}

// A null timerId, or a call off the main thread, returns false without registering; the thread
// problem has already been reported by pluginCall. Periods are raised to at least 10 ms, so 1 ms
// becomes 10 and 30 stays 30. Ids start at 1 and only increase.
bool ClapTestHost::registerTimer (const clap_host_t* h, std::uint32_t periodMs, clap_id* timerId)
{
    auto& self = of (h);
    self.pluginCall ("clap_host_timer_support.register_timer", true);
    if (timerId == nullptr || ! self.isMainThread())
        return false;
    const auto period = std::chrono::milliseconds (std::max<std::uint32_t> (periodMs, 10));
    self.timers.push_back ({ self.nextTimerId, period, std::chrono::steady_clock::now() + period });
    *timerId = self.nextTimerId++;
    return true;
}

// This returns false for an id that is not registered, including one already removed.
bool ClapTestHost::unregisterTimer (const clap_host_t* h, clap_id timerId)
{
    auto& self = of (h);
    self.pluginCall ("clap_host_timer_support.unregister_timer", true);
    if (! self.isMainThread())
        return false;
    const auto it =
        std::find_if (self.timers.begin(), self.timers.end(), [timerId] (const Timer& t) { return t.id == timerId; });
    if (it == self.timers.end())
        return false;
    self.timers.erase (it);
    return true;
}
} // namespace qrvclap
