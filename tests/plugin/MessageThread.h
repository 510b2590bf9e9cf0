/*
 * Runs JUCE's dispatch loop on a separate thread: construction waits until that thread is the
 * message thread, and destruction stops the loop before joining.
 */
#pragma once

#include <juce_events/juce_events.h>

#include <atomic>

namespace processortest
{

// JUCE's message loop on a thread of its own.
class MessageThread : private juce::Thread
{
public:
    MessageThread() : juce::Thread ("test message thread")
    {
        startThread();

        while (! ready)
            juce::Thread::sleep (1);
    }

    ~MessageThread() override
    {
        juce::MessageManager::getInstance()->stopDispatchLoop();
        // A negative timeout waits as long as the thread needs.
        stopThread (-1);
    }

private:
    void run() override
    {
        juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
        ready = true;
        juce::MessageManager::getInstance()->runDispatchLoop();
    }

    std::atomic<bool> ready { false };
};

} // namespace processortest
