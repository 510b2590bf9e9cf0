/*
 * Applies the preset library's rules on top of JsonText and SafeFiles: a file counts only if it
 * can be read within its size limit and holds an object at the top. The same reader also checks
 * text before it is handed out.
 */
#include "LibraryJson.h"

#include "JsonText.h"
#include "SafeFiles.h"

namespace LibraryJson
{
    bool isObject (const juce::var& value)
    {
        return value.getDynamicObject() != nullptr;
    }

    juce::var readObject (const juce::File& file, juce::int64 maxBytes, const juce::StringArray* names)
    {
        juce::String text;

        if (! SafeFiles::readText (file, maxBytes, text))
            return {};

        auto parsed = names != nullptr ? JsonText::readMembers (text, *names) : JsonText::read (text);
        return isObject (parsed) ? parsed : juce::var();
    }

    std::optional<juce::String> readableText (const juce::var& object, juce::int64 maxBytes)
    {
        const auto text = JsonText::write (object);
        const auto bytes = text.getNumBytesAsUTF8();

        // Reading the text back applies the reader's limits on nesting and members, which writing
        // doesn't check.
        if ((juce::int64) bytes > maxBytes || ! juce::CharPointer_UTF8::isValidString (text.toRawUTF8(), (int) bytes)
            || ! isObject (JsonText::read (text)))
            return std::nullopt;

        return text;
    }

    bool hasText (const juce::var& value)
    {
        return value.getDynamicObject() == nullptr && ! value.isArray();
    }

    juce::StringArray stringsOf (const juce::var& value, int maxCount)
    {
        juce::StringArray strings;

        if (auto* array = value.getArray())
        {
            for (const auto& element : *array)
            {
                // The limit counts strings taken, not elements seen, so skipped objects and arrays
                // don't use it up. A null element does count, as an empty string.
                if (strings.size() == maxCount)
                    break;

                if (hasText (element))
                    strings.add (element.toString());
            }
        }

        return strings;
    }
}
