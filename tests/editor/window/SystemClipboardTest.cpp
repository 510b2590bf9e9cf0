#include "IncrementalOwner.h"
#include "Xclip.h"

#include <gtest/gtest.h>

using namespace window;

namespace
{
// Reads on a thread of its own while the message loop runs, as the window does.
ClipboardText readWhilePumping (Clipboard& clipboard)
{
    auto reading = std::async (std::launch::async, [&clipboard] { return clipboard.read ([] { return false; }); });
    pumpMessagesUntil ([&] { return reading.wait_for (std::chrono::seconds (0)) == std::future_status::ready; }, 10000.0);
    return reading.get();
}

juce::String letters (int count)
{
    std::string text ((size_t) count, 'a');

    for (size_t i = 0; i < text.size(); ++i)
        text[i] = (char) ('a' + i % 26);

    return juce::String (text);
}
} // namespace

TEST (SystemClipboardTest, ReadsWhatAnotherProgramCopiedWholeAndLargeRepliesInParts)
{
    const auto clipboard = makeSystemClipboard();

    // Beyond what the framework's own read takes (about 400 KB).
    const auto large = letters (600000) + juce::String (juce::CharPointer_UTF8 (" \xe2\x80\x9cok\xe2\x80\x9d"));
    {
        ClipboardOwner other (large);
        const auto read = readWhilePumping (*clipboard);
        EXPECT_TRUE (read.whole);
        EXPECT_EQ (read.text, large);
    }

    // Sent in parts, as large selections travel.
    {
        IncrementalOwner owner (large, 65536);
        const auto read = readWhilePumping (*clipboard);
        EXPECT_TRUE (read.whole);
        EXPECT_EQ (read.text, large);
        EXPECT_GE (owner.partsSent(), 10);
    }

    // Too large to take at all: nothing, and said so.
    {
        IncrementalOwner owner (letters (5 * 1024 * 1024), 262144);
        const auto read = readWhilePumping (*clipboard);
        EXPECT_FALSE (read.whole);
        EXPECT_TRUE (read.answered);
        EXPECT_TRUE (read.text.isEmpty());
    }

    // An owner that never answers is told apart from a text too large.
    {
        SilentOwner owner;
        const auto read = readWhilePumping (*clipboard);
        EXPECT_FALSE (read.whole);
        EXPECT_FALSE (read.answered);
    }

    // The next owner is read as usual after it.
    {
        ClipboardOwner other ("after the silence");
        const auto read = readWhilePumping (*clipboard);
        EXPECT_TRUE (read.whole);
        EXPECT_EQ (read.text, "after the silence");
    }
}

TEST (SystemClipboardTest, CopiesAreServedFromTheMessageLoopAndReadBack)
{
    const auto clipboard = makeSystemClipboard();
    const juce::String prompt (juce::CharPointer_UTF8 ("Write one effect \xe2\x80\x94 \xe2\x80\x9ctape\xe2\x80\x9d"));
    clipboard->copy (prompt);

    EXPECT_EQ (readClipboardOutside(), prompt);
    const auto read = readWhilePumping (*clipboard);
    EXPECT_TRUE (read.whole);
    EXPECT_EQ (read.text, prompt);
}
