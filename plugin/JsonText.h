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
        maxMembers object members in all. A void value when the text is
        refused or holds no object or array. */
    juce::var read (const juce::String& text);

    /** The framework's multi-line layout (two-space indent) with CR LF line
        breaks, numbers with at most 15 decimal places and non-ASCII text as
        plain UTF-8. */
    juce::String write (const juce::var& value);
}
