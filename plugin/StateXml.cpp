/*
 * Turns a saved block, made of a four-byte number, a four-byte length and XML text, back into an
 * element tree, within fixed limits on size, elements and attributes. read checks the header and
 * the encoding, then hands the text to a Parser, which moves one cursor forward through it.
 * element and content call each other down the tree, and a failure at any depth returns null
 * through all of them, so the caller gets a whole tree or none. The counts run over the whole
 * document, so a Parser serves for one.
 */
#include "StateXml.h"

#include "StrictUtf8.h"

#include <cstring>
#include <string>

namespace
{
    // Stored with its lowest byte first; read refuses a block that starts with anything else.
    constexpr juce::uint32 magicXmlNumber = 0x21324356;

    bool isNameByte (char c)
    {
        // All bytes from 0x80 up count, so a multi-byte character stays in one piece. The cast is
        // needed where char is signed and such bytes are negative.
        return juce::CharacterFunctions::isLetterOrDigit (c) || c == '_' || c == '-' || c == ':' || c == '.'
            || (unsigned char) c >= 0x80;
    }

    bool isSpace (char c)
    {
        return c == ' ' || c == '\t' || c == '\r' || c == '\n';
    }

    void appendUtf8 (std::string& out, juce::uint32 c)
    {
        // Four bytes hold the longest form, that of 0x10ffff, the highest code that reference lets
        // through. No terminating zero is written.
        char bytes[4];
        const auto length = juce::CharPointer_UTF8::getBytesRequiredFor ((juce::juce_wchar) c);
        juce::CharPointer_UTF8 (bytes).write ((juce::juce_wchar) c);
        out.append (bytes, length);
    }

    // One pass over the text: elements with their attributes, no recursion beyond the
    // element limit, no text kept (the state's tree has none).
    class Parser
    {
    public:
        // The text is borrowed and need not end in a zero byte, so every look at p must be
        // preceded by a test against end.
        Parser (const char* text, size_t size) : p (text), end (text + size) {}

        std::unique_ptr<juce::XmlElement> document()
        {
            // A byte order mark may come before the XML declaration.
            if (remaining() >= 3 && std::memcmp (p, "\xef\xbb\xbf", 3) == 0)
                p += 3;

            skipSpace();

            if (startsWith ("<?xml") && ! skipPast ("?>"))
                return {};

            for (;;)
            {
                skipSpace();

                if (startsWith ("<!--"))
                {
                    if (! skipPast ("-->"))
                        return {};
                }
                else if (startsWith ("<") && remaining() > 1 && isNameByte (p[1]))
                {
                    // What follows the element is not read.
                    return element();
                }
                else
                {
                    // Empty input, loose text and a document type declaration end here, so a
                    // document cannot define entities of its own.
                    return {};
                }
            }
        }

    private:
        // The next unread byte, shared by all methods. After a failure it stays where parsing
        // stopped, and the parse is given up.
        const char* p;
        const char* const end;
        // Totals for the document, not for one element.
        int elements = 0;
        int attributes = 0;
        // Kept between attributes to reuse its memory; one is enough, as values do not nest.
        std::string value;

        size_t remaining() const { return (size_t) (end - p); }

        bool startsWith (const char* text) const
        {
            const auto length = std::strlen (text);
            // The length is tested first, so that memcmp cannot run past the end.
            return remaining() >= length && std::memcmp (p, text, length) == 0;
        }

        void skipSpace()
        {
            while (p < end && isSpace (*p))
                ++p;
        }

        bool skipPast (const char* terminator)
        {
            const auto length = std::strlen (terminator);

            for (; remaining() >= length; ++p)
            {
                if (std::memcmp (p, terminator, length) == 0)
                {
                    p += length;
                    return true;
                }
            }

            return false;
        }

        juce::String name()
        {
            const auto* start = p;

            while (p < end && isNameByte (*p))
                ++p;

            // The framework's constructor reads the first byte even of an empty range.
            if (p == start)
                return {};

            return juce::String (juce::CharPointer_UTF8 (start), juce::CharPointer_UTF8 (p));
        }

        // After the '&': one of the five entities (in any case, as the framework reads them) or
        // a character reference, appended.
        bool entity (std::string* out)
        {
            // Past the end this gives a zero, which matches no letter or semicolon, so a cut-off
            // entity fails without further tests.
            const auto at = [this] (size_t i) { return i < remaining() ? p[i] : '\0'; };
            // Capitals lie 32 below small letters in ASCII, so "&LT;" reads like "&lt;".
            const auto letter = [&] (size_t i, char c) { return at (i) == c || at (i) == c - ('a' - 'A'); };
            char c = 0;
            size_t length = 0;

            if (letter (0, 'l') && letter (1, 't') && at (2) == ';')
                c = '<', length = 3;
            else if (letter (0, 'g') && letter (1, 't') && at (2) == ';')
                c = '>', length = 3;
            else if (letter (0, 'a') && letter (1, 'm') && letter (2, 'p') && at (3) == ';')
                c = '&', length = 4;
            else if (letter (0, 'q') && letter (1, 'u') && letter (2, 'o') && letter (3, 't') && at (4) == ';')
                c = '"', length = 5;
            else if (letter (0, 'a') && letter (1, 'p') && letter (2, 'o') && letter (3, 's') && at (4) == ';')
                c = '\'', length = 5;
            else
                return reference (out);

            // The length includes the semicolon but not the '&', which the caller has passed:
            // "lt;" is 3.
            p += length;

            // A null out checks and skips the entity without keeping it, as content does for text
            // between tags.
            if (out != nullptr)
                out->push_back (c);

            return true;
        }

        // Reads "#233;" or "#xE9;", both the same character, and leaves p after the semicolon.
        bool reference (std::string* out)
        {
            if (p == end || *p != '#')
                return false;

            ++p;
            const bool hex = p < end && (*p == 'x' || *p == 'X');
            p += hex ? 1 : 0;
            juce::uint32 code = 0;
            int digits = 0;

            for (; p < end && *p != ';'; ++p, ++digits)
            {
                const auto digit = hex ? juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) *p)
                                       : (*p >= '0' && *p <= '9' ? *p - '0' : -1);

                // Seven digits at most keep the sum from overflowing: even 0xfffffff fits in 32
                // bits. Leading zeros count towards the seven.
                if (digit < 0 || digits >= 7)
                    return false;

                code = code * (hex ? 16u : 10u) + (juce::uint32) digit;
            }

            // No semicolon, no digits, or a code beyond Unicode. Zero is refused because it would
            // end the string early.
            if (p == end || digits == 0 || code == 0 || code > 0x10ffff)
                return false;

            ++p;

            if (out != nullptr)
                appendUtf8 (*out, code);

            return true;
        }

        bool attributeValue (juce::String& result)
        {
            if (p == end || (*p != '"' && *p != '\''))
                return false;

            const auto quote = *p++;
            value.clear();

            for (;;)
            {
                // Plain text is copied in runs, and only an '&' breaks a run.
                const auto* run = p;

                while (p < end && *p != quote && *p != '&')
                    ++p;

                if (p != run)
                    value.append (run, (size_t) (p - run));

                // The closing quote is missing.
                if (p == end)
                    return false;

                // This steps past the quote or the '&'; entity expects p to be just after the '&'.
                if (*p++ == quote)
                    break;

                if (! entity (&value))
                    return false;
            }

            // The limit applies to the decoded bytes, so "&amp;" counts as one.
            if (value.size() > StateXml::maxAttributeBytes)
                return false;

            // For an empty value the string's own terminating zero is there to be read.
            result = juce::String (juce::CharPointer_UTF8 (value.data()), juce::CharPointer_UTF8 (value.data() + value.size()));
            return true;
        }

        // At a '<' followed by a name.
        std::unique_ptr<juce::XmlElement> element()
        {
            ++p;

            // Each level of nesting passes through here, so this limit also bounds the depth of
            // the recursion.
            if (++elements > StateXml::maxElements)
                return {};

            auto node = std::make_unique<juce::XmlElement> (name());

            for (;;)
            {
                skipSpace();

                if (startsWith ("/>"))
                {
                    p += 2;
                    return node;
                }

                if (startsWith (">"))
                {
                    ++p;
                    break;
                }

                const auto attributeName = name();

                // The framework's value tree decodes attributes with this prefix into binary data,
                // so they are refused. An empty name means that something other than an attribute
                // stands here.
                if (attributeName.isEmpty() || attributeName.startsWith ("base64:") || ++attributes > StateXml::maxAttributes)
                    return {};

                skipSpace();

                if (! startsWith ("="))
                    return {};

                ++p;
                skipSpace();
                juce::String text;

                if (! attributeValue (text))
                    return {};

                // A repeated name overwrites the earlier value, so the last one wins.
                node->setAttribute (attributeName, text);
            }

            return content (std::move (node));
        }

        // Children up to the closing tag, whose name is not compared (neither does the framework).
        std::unique_ptr<juce::XmlElement> content (std::unique_ptr<juce::XmlElement> node)
        {
            for (;;)
            {
                while (p < end && *p != '<')
                {
                    // Text between tags is dropped, but a malformed entity in it still fails the
                    // document.
                    if (*p++ == '&' && ! entity (nullptr))
                        return {};
                }

                // The text ended before the closing tag, so a truncated state is refused, not read
                // in part.
                if (p == end)
                    return {};

                if (startsWith ("</"))
                    return skipPast (">") ? std::move (node) : nullptr;

                if (startsWith ("<!--"))
                {
                    if (! skipPast ("-->"))
                        return {};
                }
                else if (startsWith ("<![CDATA["))
                {
                    if (! skipPast ("]]>"))
                        return {};
                }
                else if (remaining() > 1 && isNameByte (p[1]))
                {
                    auto child = element();

                    if (child == nullptr)
                        return {};

                    // The parent takes ownership. Until this point a failure frees the child and
                    // the node through their pointers.
                    node->addChildElement (child.release());
                }
                else
                {
                    // Other markup, such as a processing instruction, is not accepted inside an
                    // element.
                    return {};
                }
            }
        }
    };
}

namespace StateXml
{
    std::unique_ptr<juce::XmlElement> read (const void* data, size_t size)
    {
        // The size is tested before the number is read. A block of 8 bytes is a header without
        // text.
        if (data == nullptr || size <= 8 || size > maxBytes || juce::ByteOrder::littleEndianInt (data) != magicXmlNumber)
            return {};

        const auto* bytes = static_cast<const char*> (data);
        const auto length = (int) juce::ByteOrder::littleEndianInt (bytes + 4);

        // The field is taken as signed, so a length with its top bit set is negative and refused.
        if (length <= 0)
            return {};

        // A length beyond the block reads what is there; the text ends at a zero byte, as
        // the framework's does.
        auto textBytes = std::min ((size_t) length, size - 8);

        // In a block of 108 bytes, a length of 200 is cut to 100; a zero as the last of these
        // leaves 99 bytes of text.
        if (const auto* zero = static_cast<const char*> (std::memchr (bytes + 8, 0, textBytes)))
            textBytes = (size_t) (zero - (bytes + 8));

        // Checking the whole text here lets the Parser build strings from its bytes without
        // checking each one.
        if (textBytes == 0 || ! StrictUtf8::isValid (bytes + 8, textBytes))
            return {};

        // The tree holds its own copies of names and values, so the block may be freed afterwards.
        return Parser (bytes + 8, textBytes).document();
    }
}
