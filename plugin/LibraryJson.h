#pragma once

#include <juce_core/juce_core.h>

#include <limits>
#include <optional>

/** The JSON files the preset library reads: user presets and settings.json. */
namespace LibraryJson
{
    const char* const presetExtension = ".tonquill";

    // Far above any real preset (the source alone is limited to 64 KB), low
    // enough that a stray huge file cannot stall the listing.
    constexpr juce::int64 maxPresetFileBytes = 4 * 1024 * 1024;
    constexpr juce::int64 maxSettingsFileBytes = 1024 * 1024;

    /** An object, not an array (the framework counts arrays as objects too). */
    bool isObject (const juce::var& value);

    /** The object a file holds, or a void value; with names, only those members of it (the
        rest is checked, not kept). */
    juce::var readObject (const juce::File& file, juce::int64 maxBytes, const juce::StringArray* names = nullptr);

    /** The text a file of the object holds, when reading that file takes the object back: within
        maxBytes, UTF-8, and within the limits of the JSON reader. */
    std::optional<juce::String> readableText (const juce::var& object, juce::int64 maxBytes);

    /** Whether a value has a text of its own: objects and arrays have none (the framework
        would print an address). */
    bool hasText (const juce::var& value);

    /** The elements of an array that have a text, at most maxCount of them. */
    juce::StringArray stringsOf (const juce::var& value, int maxCount = std::numeric_limits<int>::max());
}
