#pragma once

// The desktop's clipboard driven from outside the process, with xclip, while the test runs the
// message loop (this process answers readers from it when it owns the clipboard).

#include "WindowHarness.h"

#include <future>

namespace window
{
/** xclip owning the clipboard with a text, in the foreground, until it loses the clipboard or
    this object goes. */
class ClipboardOwner
{
public:
    explicit ClipboardOwner (const juce::String& text)
    {
        file.getFile().replaceWithText (text, false, false, nullptr);
        process.start (juce::StringArray { "xclip", "-quiet", "-selection", "clipboard", "-i", file.getFile().getFullPathName() },
                       0);
        // Owned once xclip has read the file and taken the selection.
        pumpMessagesFor (300);
    }

    ~ClipboardOwner()
    {
        if (process.isRunning())
            process.kill();
    }

    bool isOwning() { return process.isRunning(); }

private:
    juce::TemporaryFile file;
    juce::ChildProcess process;
};

/** What another program reads from the clipboard (empty after the time limit). */
inline juce::String readClipboardOutside (double timeoutMs = 5000.0)
{
    auto reading = std::async (std::launch::async, []
    {
        juce::ChildProcess xclip;

        if (! xclip.start (juce::StringArray { "timeout", "5", "xclip", "-selection", "clipboard", "-o" },
                           juce::ChildProcess::wantStdOut))
            return juce::String();

        return xclip.readAllProcessOutput();
    });

    pumpMessagesUntil ([&] { return reading.wait_for (std::chrono::seconds (0)) == std::future_status::ready; }, timeoutMs);
    return reading.wait_for (std::chrono::seconds (0)) == std::future_status::ready ? reading.get() : juce::String();
}
} // namespace window
