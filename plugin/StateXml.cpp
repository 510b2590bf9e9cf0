#include "StateXml.h"

#include <vector>

namespace
{
    constexpr juce::uint32 magicXmlNumber = 0x21324356;

    // UTF-8 as the framework writes it: no overlong forms, surrogates or code
    // points beyond U+10FFFF, which its reader and writer step over differently.
    bool isStrictUtf8 (const char* text, int size)
    {
        const auto* bytes = reinterpret_cast<const juce::uint8*> (text);

        for (int i = 0; i < size;)
        {
            const auto lead = bytes[i];

            if (lead < 0x80)
            {
                ++i;
                continue;
            }

            const int extra = lead >= 0xf0 ? 3 : (lead >= 0xe0 ? 2 : 1);
            const juce::uint32 lowest = extra == 3 ? 0x10000 : (extra == 2 ? 0x800 : 0x80);

            if (lead < 0xc0 || lead >= 0xf8 || i + extra >= size)
                return false;

            auto value = (juce::uint32) (lead & (0x3f >> extra));

            for (int k = 1; k <= extra; ++k)
            {
                if ((bytes[i + k] & 0xc0) != 0x80)
                    return false;

                value = (value << 6) | (bytes[i + k] & 0x3fu);
            }

            if (value < lowest || value > 0x10ffff || (value >= 0xd800 && value < 0xe000))
                return false;

            i += extra + 1;
        }

        return true;
    }

    // The tree conversion decodes an attribute named "base64:..." as binary data of
    // the size its value states, which may be negative or gigabytes; states hold none.
    bool holdsBinaryAttribute (const juce::XmlElement& root)
    {
        std::vector<const juce::XmlElement*> pending { &root };

        while (! pending.empty())
        {
            const auto* element = pending.back();
            pending.pop_back();

            for (int i = 0; i < element->getNumAttributes(); ++i)
                if (element->getAttributeName (i).startsWith ("base64:"))
                    return true;

            for (const auto* child : element->getChildIterator())
                pending.push_back (child);
        }

        return false;
    }
}

namespace StateXml
{
    // Upper bounds that hold whatever the text's context (comments, CDATA,
    // processing instructions, quoted values): every element the parser opens
    // starts at a '<', and every attribute value follows an '=' and optional
    // whitespace, comments or processing instructions.
    bool withinLimits (const juce::String& text)
    {
        int openings = 0;
        int values = 0;
        bool leading = true;

        for (auto p = text.getCharPointer(); ! p.isEmpty();)
        {
            const auto c = p.getAndAdvance();

            if (c == '<')
            {
                if (++openings > maxElements)
                    return false;

                // The parser loops for ever on text after a processing instruction
                // inside an element: only the declaration in front is taken.
                if (*p == '?' && ! leading)
                    return false;
            }

            // An entity named from '<' on is parsed as elements from a copy of its name,
            // past whose end a character reference cut short makes the parser read.
            if (c == '&' && *p == '<')
                return false;

            if (! juce::CharacterFunctions::isWhitespace (c))
                leading = false;

            if (c == '=')
            {
                const auto next = *p.findEndOfWhitespace();

                if ((next == '"' || next == '\'' || next == '<') && ++values > maxAttributes)
                    return false;
            }
        }

        return ! text.contains ("<!DOCTYPE");
    }

    std::unique_ptr<juce::XmlElement> read (const void* data, size_t size)
    {
        if (data == nullptr || size <= 8 || juce::ByteOrder::littleEndianInt (data) != magicXmlNumber)
            return {};

        const auto* bytes = static_cast<const char*> (data);
        const auto length = (int) juce::ByteOrder::littleEndianInt (bytes + 4);

        if (length <= 0)
            return {};

        const auto textBytes = (int) std::min ((size_t) length, size - 8);

        // The parser steps over malformed UTF-8 in two ways that disagree, past the text's end.
        if (! isStrictUtf8 (bytes + 8, textBytes))
            return {};

        const auto text = juce::String::fromUTF8 (bytes + 8, textBytes);

        if (! withinLimits (text))
            return {};

        // A character reference at the very end makes the parser step past the
        // terminator; a space after the text, which it never reads otherwise, stops it.
        auto xml = juce::parseXML (text + " ");

        if (xml == nullptr || holdsBinaryAttribute (*xml))
            return {};

        return xml;
    }
}
