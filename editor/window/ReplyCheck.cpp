/*
 * Sorts clipboard text into one outcome for a build, testing the read first and then the content.
 * The result starts as noCode, which the early returns for the plug-in's own prompt and for a
 * reply without code rely on.
 */
#include "window/ReplyCheck.h"

#include "PromptBuilder.h"

bool fitsCodeLimit (const juce::String& source)
{
    return source.getNumBytesAsUTF8() <= (size_t) maxCodeBytes;
}

ReplyCheck checkReply (const ClipboardText& text)
{
    ReplyCheck check;

    // Comes before whole, since an unanswered read is marked not whole too and would be reported
    // as that.
    if (! text.answered)
    {
        check.result = ReplyCheck::Result::noAnswer;
        return check;
    }

    if (! text.whole)
    {
        check.result = ReplyCheck::Result::notWhole;
        return check;
    }

    const auto reply = text.text.toStdString();

    if (tonquill::isTonquillRequest (reply))
        return check;

    const auto code = tonquill::extractFaustCode (reply);

    if (code.empty())
        return check;

    check.code = juce::String::fromUTF8 (code.data(), (int) code.size());
    check.result = fitsCodeLimit (check.code) ? ReplyCheck::Result::code : ReplyCheck::Result::tooLong;
    return check;
}
