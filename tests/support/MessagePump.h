#pragma once

// Runs the message loop from a test, as a host's message thread does between its own work:
// parameter changes made off the message thread, timers, repaints and modal windows arrive this
// way.

#include <juce_events/juce_events.h>

namespace juce::detail
{
// JUCE's own per-platform message step (what runDispatchLoop uses; declared in its
// implementation only). The framework's public stepping, runDispatchLoopUntil, exists only with
// modal loops permitted, and the tests link the plug-in's own framework build, where they must
// stay off: with them on, a message box opened without a callback (the preset bar's alerts) would
// run a modal loop inside the host. runDispatchLoop itself runs once per process.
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
