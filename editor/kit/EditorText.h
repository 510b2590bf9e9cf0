#pragma once

#include <juce_core/juce_core.h>

#include <array>

/** Texts the window's sources share. */
namespace editortext
{
/** The example requests, in the order shown. */
inline const std::array<const char*, 4> kExamples { "Make the drums ring like bells", "Tape wobble delay",
                                                    "Gate the reverb to 1/16 notes", "Glue for the drum bus" };

/** The request box takes at most this many characters. */
constexpr int maxRequestLength = 2000;

/** " · " */
inline juce::String kDot()
{
    return juce::String (juce::CharPointer_UTF8 (" \xc2\xb7 "));
}

/** "…" */
inline juce::String kEllipsis()
{
    return juce::String (juce::CharPointer_UTF8 ("\xe2\x80\xa6"));
}

/** A name inside a message: “name”. */
inline juce::String quoted (const juce::String& text)
{
    return juce::String (juce::CharPointer_UTF8 ("\xe2\x80\x9c")) + text + juce::String (juce::CharPointer_UTF8 ("\xe2\x80\x9d"));
}
} // namespace editortext
