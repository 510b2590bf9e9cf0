#pragma once

#include "window/ReplyCheck.h"

#include <juce_events/juce_events.h>

#include <functional>
#include <mutex>
#include <optional>
#include <vector>

/** Reads and checks the clipboard on a thread of its own and hands the outcome to the message
    thread, so neither a slow owner nor a large reply holds up the window. */
class ClipboardReader : private juce::Thread, private juce::AsyncUpdater
{
public:
    enum class Purpose : int
    {
        poll = 0,
        paste = 1
    };

    explicit ClipboardReader (Clipboard& clipboard);
    ~ClipboardReader() override;

    /** Message thread. Asks for a read; a request waiting for the same purpose is not repeated. */
    void read (Purpose purpose);

    /** Message thread: the outcome of each read, in the order read. */
    std::function<void (Purpose, const ReplyCheck&)> onRead;

private:
    std::optional<Purpose> takeRequest();
    void run() override;
    void handleAsyncUpdate() override;

    Clipboard& clipboard;
    std::mutex lock;
    bool pollWanted = false;
    bool pasteWanted = false;
    std::vector<std::pair<Purpose, ReplyCheck>> outcomes;
    juce::WaitableEvent wake;
};
