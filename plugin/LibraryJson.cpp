#include "LibraryJson.h"

#include "JsonText.h"
#include "SafeFiles.h"

namespace LibraryJson
{
    bool isObject (const juce::var& value)
    {
        return value.getDynamicObject() != nullptr;
    }

    juce::var readObject (const juce::File& file, juce::int64 maxBytes)
    {
        juce::String text;

        if (! SafeFiles::readText (file, maxBytes, text))
            return {};

        auto parsed = JsonText::read (text);
        return isObject (parsed) ? parsed : juce::var();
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
                if (strings.size() == maxCount)
                    break;

                if (hasText (element))
                    strings.add (element.toString());
            }
        }

        return strings;
    }
}
