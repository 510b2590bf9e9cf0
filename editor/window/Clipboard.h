#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

/** The clipboard's text, whether it could be read whole, and if not, whether that is because
    its owner never handed it over (rather than it being too large). */
struct ClipboardText
{
    juce::String text;
    bool whole = true;
    bool answered = true;
};

/** The system clipboard as the window uses it: copying on the message thread, reading from a
    thread of the caller's own, since a read waits for the clipboard's owner to answer. */
class Clipboard
{
public:
    virtual ~Clipboard() = default;

    /** Message thread. */
    virtual void copy (const juce::String& text) = 0;

    /** One thread at a time; gives up, not whole, when stop returns true. */
    virtual ClipboardText read (const std::function<bool()>& stop) = 0;
};

/** The desktop's clipboard: copies through the framework, reads the CLIPBOARD selection over a
    display connection of its own, including owners that send large texts in parts. */
std::unique_ptr<Clipboard> makeSystemClipboard();
