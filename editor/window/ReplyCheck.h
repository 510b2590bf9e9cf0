#pragma once

#include "window/Clipboard.h"

/** What a reply on the clipboard holds for a build. */
struct ReplyCheck
{
    enum class Result : int
    {
        code = 0,      // effect code to build
        noCode = 1,    // no code, or the plug-in's own prompt
        notWhole = 2,  // the clipboard could not be read whole
        tooLong = 3,   // code beyond the engine's size limit
        noAnswer = 4   // the clipboard's owner did not hand the text over
    };

    Result result = Result::noCode;
    juce::String code;
};

/** The engine refuses sources larger than this many bytes. */
constexpr int maxCodeBytes = 65536;

/** Whether a source is within the engine's size limit. */
bool fitsCodeLimit (const juce::String& source);

/** Takes the code out of a reply; any thread. */
ReplyCheck checkReply (const ClipboardText& text);
