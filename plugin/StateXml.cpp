#include "StateXml.h"

namespace
{
    constexpr juce::uint32 magicXmlNumber = 0x21324356;

    // Upper bounds that hold whatever the text's context (comments, CDATA,
    // processing instructions, quoted values): every element the parser opens
    // starts at a '<', and every attribute value follows an '=' and optional
    // whitespace, comments or processing instructions.
    bool withinLimits (const juce::String& text)
    {
        int openings = 0;
        int values = 0;

        for (auto p = text.getCharPointer(); ! p.isEmpty();)
        {
            const auto c = p.getAndAdvance();

            if (c == '<' && ++openings > StateXml::maxElements)
                return false;

            if (c == '=')
            {
                const auto next = *p.findEndOfWhitespace();

                if ((next == '"' || next == '\'' || next == '<') && ++values > StateXml::maxAttributes)
                    return false;
            }
        }

        return ! text.contains ("<!DOCTYPE");
    }
}

namespace StateXml
{
    std::unique_ptr<juce::XmlElement> read (const void* data, size_t size)
    {
        if (data == nullptr || size <= 8 || juce::ByteOrder::littleEndianInt (data) != magicXmlNumber)
            return {};

        const auto* bytes = static_cast<const char*> (data);
        const auto length = (int) juce::ByteOrder::littleEndianInt (bytes + 4);

        if (length <= 0)
            return {};

        const auto text = juce::String::fromUTF8 (bytes + 8, (int) std::min ((size_t) length, size - 8));

        if (! withinLimits (text))
            return {};

        return juce::parseXML (text);
    }
}
