#include "JsonText.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace
{
    using juce::CharacterFunctions;

    // The framework's grammar, read with a bound on the recursion it allows.
    class Reader
    {
    public:
        explicit Reader (const juce::String& text) : p (text.getCharPointer()) {}

        bool readDocument (juce::var& result)
        {
            skipWhitespace();

            if (*p == '{' || *p == '[')
                return readValue (result, 0);

            return p.isEmpty();
        }

    private:
        juce::String::CharPointerType p;
        int members = 0;

        void skipWhitespace() { p = p.findEndOfWhitespace(); }

        bool take (juce::juce_wchar c)
        {
            if (*p != c)
                return false;

            ++p;
            return true;
        }

        bool takeWord (const char* rest)
        {
            for (; *rest != 0; ++rest)
                if (! take ((juce::juce_wchar) *rest))
                    return false;

            return true;
        }

        bool readValue (juce::var& result, int depth)
        {
            skipWhitespace();
            const auto c = *p;

            if (c == 0)
                return false;

            ++p;

            switch (c)
            {
                case '{':  return depth < JsonText::maxDepth && readObject (result, depth + 1);
                case '[':  return depth < JsonText::maxDepth && readArray (result, depth + 1);
                case '"':
                case '\'': return readString (c, result);
                case 't':  result = true; return takeWord ("rue");
                case 'f':  result = false; return takeWord ("alse");
                case 'n':  result = juce::var(); return takeWord ("ull");

                case '-':
                    skipWhitespace();
                    return readNumber (true, result);

                default:
                    if (c < '0' || c > '9')
                        return false;

                    --p;
                    return readNumber (false, result);
            }
        }

        bool readString (juce::juce_wchar quote, juce::var& result)
        {
            juce::MemoryOutputStream buffer (256);

            for (;;)
            {
                auto c = *p;

                if (c == 0)
                    return false;

                ++p;

                if (c == quote)
                    break;

                if (c == '\\')
                {
                    c = *p;

                    if (c == 0)
                        return false;

                    ++p;

                    switch (c)
                    {
                        case 'a': c = '\a'; break;
                        case 'b': c = '\b'; break;
                        case 'f': c = '\f'; break;
                        case 'n': c = '\n'; break;
                        case 'r': c = '\r'; break;
                        case 't': c = '\t'; break;

                        case 'u':
                            c = 0;

                            for (int i = 0; i < 4; ++i)
                            {
                                const auto digit = CharacterFunctions::getHexDigitValue (*p);

                                if (digit < 0)
                                    return false;

                                ++p;
                                c = (juce::juce_wchar) ((c << 4) + (juce::juce_wchar) digit);
                            }

                            if (c == 0)
                                return false;

                            break;

                        default: break; // any other character stands for itself
                    }
                }

                buffer.appendUTF8Char (c);
            }

            result = buffer.toUTF8();
            return true;
        }

        bool readNumber (bool negative, juce::var& result)
        {
            const auto start = p;

            if (*p < '0' || *p > '9')
                return false;

            juce::uint64 magnitude = 0;
            bool fraction = false;

            for (;;)
            {
                const auto c = *p;

                if (c >= '0' && c <= '9')
                {
                    const auto digit = (juce::uint64) (c - '0');

                    // Beyond 64 bits the number is read as a fraction is.
                    if (magnitude > ((juce::uint64) std::numeric_limits<juce::int64>::max() - digit) / 10)
                        fraction = true;

                    magnitude = magnitude * 10 + digit;
                    ++p;
                    continue;
                }

                if (c == '.' || c == 'e' || c == 'E')
                    fraction = true;
                else if (! (CharacterFunctions::isWhitespace (c) || c == ',' || c == '}' || c == ']' || c == 0))
                    return false;

                break;
            }

            if (fraction)
            {
                p = start;
                const auto value = readFraction();
                result = negative ? -value : value;
                return true;
            }

            const auto value = negative ? -(juce::int64) magnitude : (juce::int64) magnitude;

            if ((magnitude >> 31) != 0)
                result = value;
            else
                result = (int) value;

            return true;
        }

        // The framework's reading of a number with a fraction or exponent, except that an
        // exponent beyond nine digits (where its reading overflows) gives zero or infinity.
        double readFraction()
        {
            auto q = p;
            bool nonZero = false;

            for (bool point = false; (*q >= '0' && *q <= '9') || (*q == '.' && ! point); ++q)
            {
                point = point || *q == '.';
                nonZero = nonZero || (*q >= '1' && *q <= '9');
            }

            if (*q == 'e' || *q == 'E')
            {
                ++q;
                const bool negativeExponent = *q == '-';

                if (*q == '-' || *q == '+')
                    ++q;

                while (*q == '0')
                    ++q;

                int digits = 0;

                for (; *q >= '0' && *q <= '9'; ++q)
                    ++digits;

                if (digits > 9)
                {
                    p = q;
                    return nonZero && ! negativeExponent ? std::numeric_limits<double>::infinity() : 0.0;
                }
            }

            return CharacterFunctions::readDoubleValue (p);
        }

        bool readArray (juce::var& result, int depth)
        {
            result = juce::Array<juce::var>();
            auto* array = result.getArray();

            for (;;)
            {
                skipWhitespace();

                if (take (']'))
                    return true;

                if (p.isEmpty())
                    return false;

                juce::var element;

                if (! readValue (element, depth))
                    return false;

                array->add (std::move (element));
                skipWhitespace();

                if (take (','))
                    continue;

                return take (']');
            }
        }

        bool readObject (juce::var& result, int depth)
        {
            auto* object = new juce::DynamicObject();
            result = object;

            for (;;)
            {
                skipWhitespace();

                if (take ('}'))
                    return true;

                juce::var name;

                if (! take ('"') || ! readString ('"', name) || name.toString().isEmpty())
                    return false;

                skipWhitespace();
                juce::var value;

                if (! take (':') || ! readValue (value, depth))
                    return false;

                // Each new name is kept by the framework for the life of the process.
                if (++members > JsonText::maxMembers)
                    return false;

                object->setProperty (name.toString(), std::move (value));
                skipWhitespace();

                if (take (','))
                    continue;

                return take ('}');
            }
        }
    };

    //==========================================================================
    const char* const newLine = "\r\n";

    void writeSpaces (juce::MemoryOutputStream& out, int count)
    {
        out.writeRepeatedByte (' ', (size_t) count);
    }

    void writeString (juce::MemoryOutputStream& out, const juce::String& text)
    {
        out << '"';

        for (auto* p = text.toRawUTF8(); *p != 0; ++p)
        {
            const auto c = (unsigned char) *p;

            switch (c)
            {
                case '"':  out << "\\\""; break;
                case '\\': out << "\\\\"; break;
                case '\b': out << "\\b"; break;
                case '\f': out << "\\f"; break;
                case '\n': out << "\\n"; break;
                case '\r': out << "\\r"; break;
                case '\t': out << "\\t"; break;

                default:
                    if (c < 32 || c == 127)
                        out << "\\u" << juce::String::toHexString ((int) c).paddedLeft ('0', 4);
                    else
                        out.writeByte ((char) c);

                    break;
            }
        }

        out << '"';
    }

    juce::String numberText (double value)
    {
        if (! std::isfinite (value))
            return "null";

        char buffer[400];
        const auto result = std::to_chars (buffer, buffer + sizeof (buffer), value, std::chars_format::fixed, 15);

        if (result.ec != std::errc())
            return "null";

        std::string text (buffer, result.ptr);

        while (text.size() > 1 && text.back() == '0' && text[text.size() - 2] != '.')
            text.pop_back();

        if (text == "-0.0")
            text = "0.0";

        return text;
    }

    void writeValue (juce::MemoryOutputStream& out, const juce::var& value, int indent)
    {
        if (value.isString())
        {
            writeString (out, value.toString());
        }
        else if (value.isBool())
        {
            out << ((bool) value ? "true" : "false");
        }
        else if (value.isInt() || value.isInt64())
        {
            out << juce::String ((juce::int64) value);
        }
        else if (value.isDouble())
        {
            out << numberText ((double) value);
        }
        else if (auto* array = value.getArray())
        {
            out << '[';

            if (! array->isEmpty())
            {
                out << newLine;

                for (int i = 0; i < array->size(); ++i)
                {
                    writeSpaces (out, indent + 2);
                    writeValue (out, array->getReference (i), indent + 2);
                    out << (i < array->size() - 1 ? "," : "") << newLine;
                }

                writeSpaces (out, indent);
            }

            out << ']';
        }
        else if (auto* object = value.getDynamicObject())
        {
            out << '{' << newLine;
            const auto& properties = object->getProperties();

            for (int i = 0; i < properties.size(); ++i)
            {
                writeSpaces (out, indent + 2);
                writeString (out, properties.getName (i).toString());
                out << ": ";
                writeValue (out, properties.getValueAt (i), indent + 2);
                out << (i < properties.size() - 1 ? "," : "") << newLine;
            }

            writeSpaces (out, indent);
            out << '}';
        }
        else
        {
            out << "null";
        }
    }
}

namespace JsonText
{
    juce::var read (const juce::String& text)
    {
        juce::var result;

        if (! Reader (text).readDocument (result))
            return {};

        return result;
    }

    juce::String write (const juce::var& value)
    {
        juce::MemoryOutputStream out;
        writeValue (out, value, 0);
        return out.toUTF8();
    }
}
