#pragma once

// The message loop run by a test, for windows on the display.

#include <juce_events/juce_events.h>

namespace juce
{
// The framework's own loop step (Linux); modal loops are not compiled into the plug-in.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

/** Runs the message loop until `done` returns true (then true) or the time is up (then false). */
template <typename Predicate>
bool pumpMessagesUntil (Predicate&& done, double timeoutMs = 5000.0)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + timeoutMs;

    for (;;)
    {
        if (done())
            return true;

        if (juce::Time::getMillisecondCounterHiRes() >= end)
            return false;

        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
    }
}

inline void pumpMessagesFor (double ms)
{
    pumpMessagesUntil ([] { return false; }, ms);
}
