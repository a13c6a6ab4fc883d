#pragma once

// Runs the message loop from a test, as a host's message thread does between its own work:
// parameter changes made off the message thread, timers, repaints and modal windows arrive this
// way.

#include <juce_events/juce_events.h>

namespace juce::detail
{
// JUCE's own per-platform message step (what runDispatchLoop uses; declared in its
// implementation only). Modal loops are off in our builds.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce::detail

namespace qrvtest
{
/** Dispatches queued messages on the calling thread for about `milliseconds`. */
inline void pumpMessages (int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
    do
    {
        if (! juce::detail::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
    } while (juce::Time::getMillisecondCounter() < end);
}

/** Pumps messages until `condition` holds or about two seconds have passed; the condition's
    last answer. */
template <typename Condition>
bool pumpUntil (Condition condition)
{
    for (int i = 0; i < 200; ++i)
    {
        if (condition())
            return true;
        pumpMessages (10);
    }
    return condition();
}
} // namespace qrvtest
