#pragma once

// The host side of the tests' small CLAP host: the clap_host a plug-in instance is created with.
// It offers thread-check, latency, params, state and timer-support, records every request the
// plug-in makes, and reports each call the plug-in makes from a thread its header does not allow
// (or at a moment its header does not allow). Plain C++ on the CLAP headers: no framework code.

#include <clap/entry.h>
#include <clap/ext/latency.h>
#include <clap/ext/params.h>
#include <clap/ext/state.h>
#include <clap/ext/thread-check.h>
#include <clap/ext/timer-support.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace qrvclap
{
/** What the plug-in asked of the host, counted since the host was made (or clearRequests()). */
struct HostRequests
{
    int restart = 0;        ///< host->request_restart
    int process = 0;        ///< host->request_process
    int callback = 0;       ///< host->request_callback
    int latencyChanged = 0; ///< host_latency.changed
    int paramsRescan = 0;   ///< host_params.rescan
    std::uint32_t paramsRescanFlags = 0;
    int paramsClear = 0;  ///< host_params.clear
    int requestFlush = 0; ///< host_params.request_flush
    int markDirty = 0;    ///< host_state.mark_dirty
};

class ClapTestHost
{
public:
    /** The calling thread becomes the main thread. */
    ClapTestHost();
    ~ClapTestHost();
    ClapTestHost (const ClapTestHost&) = delete;
    ClapTestHost& operator= (const ClapTestHost&) = delete;

    const clap_host_t* clapHost() const noexcept { return &host; }

    // Thread roles -----------------------------------------------------------------------------
    bool isMainThread() const noexcept;
    bool isAudioThread() const noexcept;

    /** Runs `body` on a new thread marked as the audio thread (one at a time) while the calling
        main thread serves the plug-in's main-thread requests and calls `idle` (e.g. the test
        program's message loop); returns when `body` has finished. */
    void runOnAudioThread (const std::function<void()>& body, const std::function<void()>& idle = {});

    /** Main thread: calls plugin->on_main_thread if the plug-in asked for it, and every due
        timer. Does nothing before the plug-in is attached. */
    void serveMainThread();

    /** Serves the main thread for about this long (calling `idle` between rounds). */
    void serveMainThreadFor (std::chrono::milliseconds duration, const std::function<void()>& idle = {});

    // The plug-in instance, as the host's state machine sees it (set by PluginInstance) ---------
    void attach (const clap_plugin_t* plugin) noexcept;
    void setCreating (bool creating) noexcept { creatingPlugin.store (creating); }
    void setActive (bool active) noexcept { pluginActive.store (active); }
    void setProcessing (bool processing) noexcept { pluginProcessing.store (processing); }
    bool isActive() const noexcept { return pluginActive.load(); }
    bool isProcessing() const noexcept { return pluginProcessing.load(); }

    // What happened ---------------------------------------------------------------------------
    HostRequests requests() const noexcept;
    void clearRequests() noexcept;
    /** True once, after the plug-in requested a restart (clears the request). */
    bool takeRestartRequest() noexcept { return restartPending.exchange (false); }

    /** Records a call made at the wrong time or from the wrong thread: `who` made the call
        `call`, `problem` says what was wrong. Lock- and allocation-free; string literals only. */
    void report (const char* who, const char* call, const char* problem) noexcept;
    /** Every report so far, one per line; empty when there is none. Allocates. */
    std::string reports() const;

    /** Host: true when the calling thread is the one `call` needs (reports it otherwise). */
    bool expectMainThread (const char* call) noexcept;
    bool expectAudioThread (const char* call) noexcept;

private:
    static ClapTestHost& of (const clap_host_t* h) noexcept;
    void pluginCall (const char* call, bool needsMainThread, bool forbidsAudioThread = false) noexcept;

    static const void* getExtension (const clap_host_t*, const char* id);
    static void requestRestart (const clap_host_t*);
    static void requestProcess (const clap_host_t*);
    static void requestCallback (const clap_host_t*);
    static bool threadIsMain (const clap_host_t*);
    static bool threadIsAudio (const clap_host_t*);
    static void latencyChanged (const clap_host_t*);
    static void paramsRescan (const clap_host_t*, clap_param_rescan_flags);
    static void paramsClear (const clap_host_t*, clap_id, clap_param_clear_flags);
    static void paramsRequestFlush (const clap_host_t*);
    static void stateMarkDirty (const clap_host_t*);
    static bool registerTimer (const clap_host_t*, std::uint32_t periodMs, clap_id* timerId);
    static bool unregisterTimer (const clap_host_t*, clap_id timerId);

    clap_host_t host{};
    const std::thread::id mainThread;
    std::atomic<std::thread::id> audioThread{};

    std::atomic<const clap_plugin_t*> plugin{ nullptr };
    const clap_plugin_timer_support_t* pluginTimers = nullptr;
    std::atomic<bool> creatingPlugin{ false }, pluginActive{ false }, pluginProcessing{ false };

    std::atomic<int> restarts{ 0 }, processRequests{ 0 }, callbacks{ 0 }, latencyChanges{ 0 }, rescans{ 0 },
        clears{ 0 }, flushRequests{ 0 }, dirtyMarks{ 0 };
    std::atomic<std::uint32_t> rescanFlags{ 0 };
    std::atomic<bool> callbackPending{ false }, restartPending{ false };

    struct Timer
    {
        clap_id id = CLAP_INVALID_ID;
        std::chrono::milliseconds period{};
        std::chrono::steady_clock::time_point due{};
    };
    std::vector<Timer> timers; // main thread only
    clap_id nextTimerId = 1;

    struct Report
    {
        const char* who;
        const char* call;
        const char* problem;
    };
    static constexpr int maxReports = 64;
    std::array<Report, maxReports> reportLog{};
    std::atomic<int> numReports{ 0 };

    static const clap_host_thread_check_t threadCheckExtension;
    static const clap_host_latency_t latencyExtension;
    static const clap_host_params_t paramsExtension;
    static const clap_host_state_t stateExtension;
    static const clap_host_timer_support_t timerExtension;
};
} // namespace qrvclap
