/*
 * Checks what may be built from the clipboard: checkReply sorts a clipboard text into code or a
 * reason for refusal, and fitsCodeLimit holds the size limit.
 */
#include "PromptBuilder.h"
#include "window/ReplyCheck.h"

#include <gtest/gtest.h>

namespace
{
const juce::String code = "import(\"stdfaust.lib\");\nprocess = _, _ : par(i, 2, *(0.5));";

juce::String reply (const juce::String& body)
{
    return "Here it is:\n\n```faust\n" + body + "\n```\nEnjoy.";
}
} // namespace

TEST (ReplyCheckTest, OnlyAWholeReplyWithCodeWithinTheLimitIsBuilt)
{
    const auto prompt = juce::String (tonquill::buildEffectPrompt ("tape wobble", "- DAW: Test\n"));
    // The first lines come on top of maxCodeBytes characters, so this is over the limit by their
    // length.
    const auto big = "process = _, _;\n// " + juce::String::repeatedString ("x", maxCodeBytes);

    struct Case
    {
        const char* what;
        ClipboardText text;
        ReplyCheck::Result result;
    };
    // The second value says whether the text was read whole, the third whether the owner answered;
    // rows that omit the third use its default. The prompt must count as no code, or a clipboard
    // still holding it would be built.
    const Case cases[] = {
        { "reply with code", { reply (code), true }, ReplyCheck::Result::code },
        { "the plug-in's own prompt", { prompt, true }, ReplyCheck::Result::noCode },
        { "prose only", { "Sorry, I can't help with that.", true }, ReplyCheck::Result::noCode },
        { "empty clipboard", { {}, true }, ReplyCheck::Result::noCode },
        { "read in part", { reply (code), false }, ReplyCheck::Result::notWhole },
        { "owner never answered", { {}, false, false }, ReplyCheck::Result::noAnswer },
        { "code beyond the limit", { reply (big), true }, ReplyCheck::Result::tooLong },
    };

    for (const auto& c : cases)
        EXPECT_EQ (checkReply (c.text).result, c.result) << c.what;

    // Trimmed, so line breaks left around the extracted code don't matter.
    EXPECT_EQ (checkReply ({ reply (code), true }).code.trim(), code);
}

TEST (ReplyCheckTest, TheLimitCountsBytesNotCharacters)
{
    const auto ascii = juce::String::repeatedString ("a", maxCodeBytes);
    EXPECT_TRUE (fitsCodeLimit (ascii));
    EXPECT_FALSE (fitsCodeLimit (ascii + "a"));

    // 32768 two-byte characters are 64 KB; one more ASCII character is too many.
    const auto accented = juce::String::repeatedString (juce::String (juce::CharPointer_UTF8 ("\xc3\xa9")), maxCodeBytes / 2);
    EXPECT_TRUE (fitsCodeLimit (accented));
    // 65537 bytes but just 32769 characters: a limit that counted characters would let this
    // through.
    EXPECT_FALSE (fitsCodeLimit (accented + "a"));
}
