#pragma once

#include <juce_core/juce_core.h>

/** JSON text of preset files and settings.json. */
namespace JsonText
{
    // Far above any file we write; a file beyond them is refused as a whole.
    constexpr int maxDepth = 64;
    constexpr int maxMembers = 4096;

    /** Reads the text the way the framework's parser does (single-quoted
        strings, trailing commas, text after the value ignored), without
        recursing past maxDepth levels of nesting or taking more than
        maxMembers object members in all. Unlike the framework's, it takes any
        valid JSON: an empty member name, "\u0000" and lone surrogates (as
        U+FFFD, which text can hold) and surrogate pairs (as the character they
        stand for). A void value when the text is refused or holds no object
        or array. */
    juce::var read (const juce::String& text);

    /** The same, with only the named members of the outer object: the rest of
        the text is checked as read checks it, but not kept. */
    juce::var readMembers (const juce::String& text, const juce::StringArray& names);

    /** The framework's multi-line layout (two-space indent) with CR LF line
        breaks, numbers with at most 15 decimal places and non-ASCII text as
        plain UTF-8. */
    juce::String write (const juce::var& value);
}
