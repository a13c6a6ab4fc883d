// The tests' CLAP host itself: it tells the main thread from the audio thread, and reports the
// calls a plug-in makes from the wrong thread or at the wrong moment; the other CLAP tests rely
// on that to find none.
#include "ClapTestSupport.h"

#include <gtest/gtest.h>

TEST (HostClapThreadCheck, TheHostReportsCallsFromTheWrongThreadAndAtTheWrongMoment)
{
    qrvclap::ClapTestHost host;
    const auto* h = host.clapHost();
    const auto* threads = static_cast<const clap_host_thread_check_t*> (h->get_extension (h, CLAP_EXT_THREAD_CHECK));
    const auto* latency = static_cast<const clap_host_latency_t*> (h->get_extension (h, CLAP_EXT_LATENCY));
    const auto* params = static_cast<const clap_host_params_t*> (h->get_extension (h, CLAP_EXT_PARAMS));
    const auto* state = static_cast<const clap_host_state_t*> (h->get_extension (h, CLAP_EXT_STATE));
    ASSERT_NE (threads, nullptr);
    ASSERT_NE (latency, nullptr);
    ASSERT_NE (params, nullptr);
    ASSERT_NE (state, nullptr);

    // Right: main-thread calls on the main thread, thread-safe ones anywhere.
    EXPECT_TRUE (threads->is_main_thread (h));
    EXPECT_FALSE (threads->is_audio_thread (h));
    latency->changed (h);
    params->rescan (h, CLAP_PARAM_RESCAN_VALUES);
    params->request_flush (h);
    state->mark_dirty (h);
    bool onAudio = false, mainOnAudio = true;
    host.runOnAudioThread (
        [&]
        {
            onAudio = threads->is_audio_thread (h);
            mainOnAudio = threads->is_main_thread (h);
            h->request_restart (h);
            h->request_callback (h);
        });
    EXPECT_TRUE (onAudio);
    EXPECT_FALSE (mainOnAudio);
    EXPECT_EQ (host.reports(), "");
    EXPECT_EQ (host.requests().restart, 1);
    EXPECT_EQ (host.requests().latencyChanged, 1);

    // Wrong: main-thread calls from the audio thread or another thread, request_flush from the
    // audio thread, a latency change or a full rescan while active.
    host.runOnAudioThread (
        [&]
        {
            latency->changed (h);
            state->mark_dirty (h);
            params->request_flush (h);
        });
    std::thread other ([&] { params->rescan (h, CLAP_PARAM_RESCAN_VALUES); });
    other.join();
    host.setActive (true);
    latency->changed (h);
    params->rescan (h, CLAP_PARAM_RESCAN_ALL);
    host.setActive (false);

    const auto reports = host.reports();
    for (const char* expected :
         { "clap_host_latency.changed from the audio thread", "clap_host_state.mark_dirty from the audio thread",
           "clap_host_params.request_flush from the audio thread",
           "clap_host_params.rescan from a thread that is not the main thread",
           "clap_host_latency.changed while active", "clap_host_params.rescan(CLAP_PARAM_RESCAN_ALL) while active" })
        EXPECT_NE (reports.find (expected), std::string::npos) << "not reported: " << expected << "\n" << reports;
}
