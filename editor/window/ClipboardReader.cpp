/*
 * Runs clipboard reads one at a time on a background thread. read sets a flag and wakes run, which
 * takes the request, reads and checks the text, and queues the outcome for handleAsyncUpdate to
 * pass to onRead. The lock guards the flags and the queue, and is not held during a clipboard read
 * or a callback.
 */
#include "window/ClipboardReader.h"

ClipboardReader::ClipboardReader (Clipboard& c)
    : juce::Thread ("Tonquill clipboard"), clipboard (c)
{
    startThread();
}

ClipboardReader::~ClipboardReader()
{
    signalThreadShouldExit();
    // Ends the endless wait in run; the exit flag must be set first, or the thread could go back
    // to waiting.
    wake.signal();
    stopThread (-1); // a read gives up as soon as it sees the exit signal
    cancelPendingUpdate();
}

void ClipboardReader::read (Purpose purpose)
{
    {
        const std::lock_guard<std::mutex> hold (lock);
        (purpose == Purpose::paste ? pasteWanted : pollWanted) = true;
    }
    wake.signal();
}

std::optional<ClipboardReader::Purpose> ClipboardReader::takeRequest()
{
    const std::lock_guard<std::mutex> hold (lock);

    if (pasteWanted)
    {
        // The paste's read answers a waiting poll too.
        pasteWanted = pollWanted = false;
        return Purpose::paste;
    }

    if (pollWanted)
    {
        pollWanted = false;
        return Purpose::poll;
    }

    return std::nullopt;
}

void ClipboardReader::run()
{
    while (! threadShouldExit())
    {
        const auto purpose = takeRequest();

        if (! purpose.has_value())
        {
            // The event keeps a signal until a wait uses it, so a request made just after
            // takeRequest looked is not missed.
            wake.wait (-1);
            continue;
        }

        const auto text = clipboard.read ([this] { return threadShouldExit(); });

        if (threadShouldExit())
            return;

        const auto check = checkReply (text);
        {
            const std::lock_guard<std::mutex> hold (lock);
            outcomes.emplace_back (*purpose, check);
        }
        triggerAsyncUpdate();
    }
}

void ClipboardReader::handleAsyncUpdate()
{
    std::vector<std::pair<Purpose, ReplyCheck>> taken;
    {
        const std::lock_guard<std::mutex> hold (lock);
        // Emptying the queue by swap lets onRead run without the lock, so it may call read, which
        // takes the same lock.
        taken.swap (outcomes);
    }

    for (const auto& [purpose, check] : taken)
        if (onRead)
            onRead (purpose, check);
}
