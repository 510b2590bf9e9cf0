/*
 * Reads JSON text into juce::var values and writes such values back as text. Reading is a
 * recursive descent over one shared position, p: readDocument starts it, readValue picks a reader
 * by the first character, and the array and object readers call readValue again with their own
 * depth. A value reader that returns false makes its callers return false too, up to the entry
 * point, which then hands out a void value instead of the part read so far. Writing is a separate
 * recursion over the value that collects UTF-8 in one memory stream.
 */
#include "JsonText.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace
{
    using juce::CharacterFunctions;

    // The framework's grammar, read with a bound on the recursion it allows. Values go to the
    // var given, or are checked and skipped when there is none.
    class Reader
    {
    public:
        // Borrows the text and the name list, so both must outlive the reader. A null list means
        // that no member is filtered out.
        Reader (const juce::String& text, const juce::StringArray* kept) : p (text.getCharPointer()), keptMembers (kept) {}

        bool readDocument (juce::var& result)
        {
            skipWhitespace();

            if (*p == '{' || *p == '[')
                return readValue (&result, 0);

            // Any other start is refused. Blank text passes, but result stays void, so callers
            // can't tell it from a refusal.
            return p.isEmpty();
        }

    private:
        juce::String::CharPointerType p;
        const juce::StringArray* keptMembers;
        int members = 0;

        // As the framework's findEndOfWhitespace, with the usual characters taken first.
        void skipWhitespace()
        {
            for (;; ++p)
            {
                const auto c = *p;

                if (c == ' ' || c == '\n' || c == '\r' || c == '\t')
                    continue;

                // Printable ASCII ends the run without asking the framework. The terminator isn't
                // whitespace either, so the loop can't run past the end of the text.
                if ((c > ' ' && c < 0x7f) || ! CharacterFunctions::isWhitespace (c))
                    return;
            }
        }

        // Moves on only after a match; on a mismatch p stays where it was, so the caller can try
        // something else.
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

        // depth is the number of arrays and objects already open around this value. The outermost
        // one is entered at depth 0 and the 64th at depth 63; a 65th is refused before its reader
        // is called. With a null result the same checks run, but nothing is stored.
        bool readValue (juce::var* result, int depth)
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
                case 't':
                case 'f':
                case 'n':  break;

                case '-':
                    // Whitespace between the minus sign and the first digit is accepted, so "- 5"
                    // reads as -5.
                    skipWhitespace();
                    return readNumber (true, result);

                default:
                    if (c < '0' || c > '9')
                        return false;

                    // The first digit was already consumed above; readNumber needs it back, since
                    // it is part of the value.
                    --p;
                    return readNumber (false, result);
            }

            // The first letter is gone by now, so just the rest of the word is compared. What
            // follows the word is left to the enclosing array or object, which wants a comma or
            // its closing bracket.
            if (! takeWord (c == 't' ? "rue" : (c == 'f' ? "alse" : "ull")))
                return false;

            if (result != nullptr)
                *result = c == 'n' ? juce::var() : juce::var (c == 't');

            return true;
        }

        // Takes exactly four hex digits, high digit first: "00e9" gives 0xe9. On failure p is left
        // at the offending character, so a caller that wants to go on must restore it.
        bool readHexUnit (juce::juce_wchar& unit)
        {
            unit = 0;

            for (int i = 0; i < 4; ++i)
            {
                const auto digit = CharacterFunctions::getHexDigitValue (*p);

                if (digit < 0)
                    return false;

                ++p;
                unit = (juce::juce_wchar) ((unit << 4) + (juce::juce_wchar) digit);
            }

            return true;
        }

        // After "\u": a character, a surrogate pair as the one character it stands for, and the
        // replacement character for what text can't hold (a lone surrogate, U+0000).
        bool readEscapedCharacter (juce::juce_wchar& c)
        {
            if (! readHexUnit (c))
                return false;

            if (c >= 0xd800 && c < 0xdc00 && p[0] == '\\' && p[1] == 'u')
            {
                const auto afterHigh = p;
                p += 2;
                juce::juce_wchar low = 0;

                if (readHexUnit (low) && low >= 0xdc00 && low < 0xe000)
                {
                    c = 0x10000 + ((c - 0xd800) << 10) + (low - 0xdc00);
                    return true;
                }

                p = afterHigh;
            }

            if (c == 0 || (c >= 0xd800 && c < 0xe000))
                c = 0xfffd;

            return true;
        }

        // Starts just after the opening quote and ends after the matching one, so the other kind
        // of quote is ordinary text inside. A skipped string gets no buffer contents but passes
        // through the same checks.
        bool readString (juce::juce_wchar quote, juce::var* result)
        {
            juce::MemoryOutputStream buffer (result != nullptr ? 256 : 0);

            for (;;)
            {
                // A run of plain ASCII as it is. Other characters are read one by one and written
                // out anew: the text may hold overlong forms, which read as the character they
                // stand for.
                const auto* run = p.getAddress();
                auto* end = run;

                while (*end > 0 && *end != (char) quote && *end != '\\')
                    ++end;

                if (result != nullptr)
                    buffer.write (run, (size_t) (end - run));

                p = juce::String::CharPointerType (end);
                // The run stopped at a quote, a backslash, the terminator or a character that has
                // to be decoded. A zero here means the string was never closed.
                auto c = p.getAndAdvance();

                if (c == 0)
                    return false;

                if (c == quote)
                    break;

                if (c != '\\')
                {
                    if (result != nullptr)
                        buffer.appendUTF8Char (c);

                    continue;
                }

                // Looked at before moving on, so that a backslash as the last character of the
                // text doesn't carry p past the terminator.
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
                        if (! readEscapedCharacter (c))
                            return false;

                        break;

                    default: break; // any other character stands for itself
                }

                if (result != nullptr)
                    buffer.appendUTF8Char (c);
            }

            if (result != nullptr)
                *result = buffer.toUTF8();

            return true;
        }

        // Adds up the digits as an integer and falls back to readFraction when that can't hold the
        // number. The sign was consumed by readValue and comes in as a flag, so start points at
        // the first digit.
        bool readNumber (bool negative, juce::var* result)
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
                    // The test below asks, without overflowing itself, whether magnitude * 10 +
                    // digit would exceed 9223372036854775807. With magnitude 922337203685477580 a
                    // next digit of 7 still fits, while 8 turns the number into a double.
                    const auto digit = (juce::uint64) (c - '0');

                    // Beyond 64 bits the number is read as a fraction is.
                    if (magnitude > ((juce::uint64) std::numeric_limits<juce::int64>::max() - digit) / 10)
                        fraction = true;

                    // May wrap once fraction is set. That does no harm: the arithmetic is unsigned
                    // and the digits are then read again from start.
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
                // Back to the first digit, because readFraction reads the whole number anew,
                // including the integer part scanned above.
                p = start;
                const auto value = readFraction();

                if (result != nullptr)
                    *result = negative ? -value : value;

                return true;
            }

            if (result == nullptr)
                return true;

            const auto value = negative ? -(juce::int64) magnitude : (juce::int64) magnitude;

            // Decided on the magnitude, not the signed value: 2147483647 is stored as an int,
            // 2147483648 as a 64-bit integer, and so is -2147483648.
            if ((magnitude >> 31) != 0)
                *result = value;
            else
                *result = (int) value;

            return true;
        }

        // The framework's reading of a number with a fraction or exponent, except that an
        // exponent beyond nine digits (where its reading overflows) gives zero or infinity.
        double readFraction()
        {
            // q only looks ahead. p stays at the start of the number, where readDoubleValue needs
            // it, unless the exponent turns out too long.
            auto q = p;
            bool nonZero = false;

            for (bool point = false; (*q >= '0' && *q <= '9') || (*q == '.' && ! point); ++q)
            {
                point = point || *q == '.';
                // Remembers whether any digit differs from zero, since 0e9999999999 is zero while
                // 1e9999999999 is infinite.
                nonZero = nonZero || (*q >= '1' && *q <= '9');
            }

            if (*q == 'e' || *q == 'E')
            {
                ++q;
                const bool negativeExponent = *q == '-';

                if (*q == '-' || *q == '+')
                    ++q;

                // Leading zeros don't count towards the nine digits, so 1e0000000005 is still read
                // as 100000.
                while (*q == '0')
                    ++q;

                int digits = 0;

                for (; *q >= '0' && *q <= '9'; ++q)
                    ++digits;

                if (digits > 9)
                {
                    // Skips the whole number, as the framework's reader isn't called to do it.
                    p = q;
                    return nonZero && ! negativeExponent ? std::numeric_limits<double>::infinity() : 0.0;
                }
            }

            return CharacterFunctions::readDoubleValue (p);
        }

        bool readArray (juce::var* result, int depth)
        {
            juce::Array<juce::var>* array = nullptr;

            if (result != nullptr)
            {
                *result = juce::Array<juce::var>();
                // Points into the var just assigned, so elements land directly in the result. A
                // null array tells the loop to check elements without storing them.
                array = result->getArray();
            }

            for (;;)
            {
                skipWhitespace();

                // Tested at the start of each round, which accepts both "[]" and a trailing comma
                // as in "[1,]". A lone comma, as in "[,]", still fails in readValue.
                if (take (']'))
                    return true;

                if (p.isEmpty())
                    return false;

                if (array == nullptr)
                {
                    if (! readValue (nullptr, depth))
                        return false;
                }
                else
                {
                    juce::var element;

                    if (! readValue (&element, depth))
                        return false;

                    // Added only once it has been read completely; moving it avoids copying a
                    // nested value.
                    array->add (std::move (element));
                }

                skipWhitespace();

                if (take (','))
                    continue;

                return take (']');
            }
        }

        bool readObject (juce::var* result, int depth)
        {
            juce::DynamicObject* object = nullptr;

            if (result != nullptr)
            {
                // The var takes a reference straight away, so a false return further down leaves
                // the object owned by the caller's var and not leaked.
                object = new juce::DynamicObject();
                *result = object;
            }

            // Only the document's own members are ever left out.
            const auto* kept = depth == 1 ? keptMembers : nullptr;

            for (;;)
            {
                skipWhitespace();

                if (take ('}'))
                    return true;

                juce::var name;

                // Unlike string values, names must be in double quotes. When the whole object is
                // being skipped, the name is checked but not stored.
                if (! take ('"') || ! readString ('"', object != nullptr ? &name : nullptr))
                    return false;

                // The filter applies to the outer object alone, so a member that is kept brings
                // everything nested in it. A member that isn't kept still has its value parsed,
                // and an error in there refuses the text.
                const bool keep = object != nullptr && (kept == nullptr || kept->contains (name.toString()));
                skipWhitespace();
                juce::var value;

                if (! take (':') || ! readValue (keep ? &value : nullptr, depth))
                    return false;

                // Counts across the whole document, with skipped and repeated names included: the
                // 4096th member passes and the next one fails. Standing before setProperty, it
                // also bounds how many names can be registered.
                if (++members > JsonText::maxMembers)
                    return false;

                // Each new name is kept by the framework for the life of the process; an empty
                // one is the null identifier.
                if (keep)
                    object->setProperty (name.toString().isEmpty() ? juce::Identifier() : juce::Identifier (name.toString()),
                                         std::move (value));

                // A repeated name has replaced the earlier value by now, so the last one wins.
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
            // Unsigned, so that the bytes of a multi-byte UTF-8 character count as 128 and up and
            // are copied unchanged, not taken for control characters below 32.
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

    // Writes plain decimal notation, without an exponent. JSON has no notation for infinity or
    // NaN, so they become null.
    juce::String numberText (double value)
    {
        if (! std::isfinite (value))
            return "null";

        // Large enough for the longest case: a sign, 309 digits, the point and 15 decimals make
        // 326 characters.
        char buffer[400];
        const auto result = std::to_chars (buffer, buffer + sizeof (buffer), value, std::chars_format::fixed, 15);

        if (result.ec != std::errc())
            return "null";

        std::string text (buffer, result.ptr);

        // Drops trailing zeros but leaves one after the point: 0.500000000000000 becomes 0.5 and
        // 2.000000000000000 becomes 2.0. The point that remains makes the reader return a double
        // again, not an integer.
        while (text.size() > 1 && text.back() == '0' && text[text.size() - 2] != '.')
            text.pop_back();

        // Negative values that round to zero at 15 decimals end up here too, for example -1e-20.
        if (text == "-0.0")
            text = "0.0";

        return text;
    }

    // indent is that of the line the value starts on; the caller has already written those spaces.
    // It is used again for the closing bracket, and members go two further in.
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

            // An empty array stays on one line as "[]", whereas an empty object below puts its
            // closing brace on a line of its own.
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
            // Void values and any other kind not handled above end up as null, which keeps the
            // text valid JSON.
            out << "null";
        }
    }
}

namespace JsonText
{
    juce::var read (const juce::String& text)
    {
        juce::var result;

        // On failure result may hold the members read before the error, so it is dropped for a
        // void value.
        if (! Reader (text, nullptr).readDocument (result))
            return {};

        return result;
    }

    juce::var readMembers (const juce::String& text, const juce::StringArray& names)
    {
        juce::var result;

        if (! Reader (text, &names).readDocument (result))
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
