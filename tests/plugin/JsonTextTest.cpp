/*
 * Compares the project's JSON reader with JUCE's own parser, then checks where it has to be
 * stricter, and that written text reads back the same. Refused text shows up as a void var, so
 * most tests need only isVoid or sameValue. The limits on nesting and member count are tested at
 * the last accepted value and just past it. The later tests cover input that is hard to hold as
 * text: empty names, lone surrogates and overlong UTF-8.
 */
#include "JsonText.h"
#include "SameValue.h"
#include "ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
    // A failed parse returns a void var instead of whatever is left in the result, so a refusal
    // compares equal to one from JsonText::read.
    juce::var frameworkRead (const juce::String& text)
    {
        juce::var result;
        return juce::JSON::parse (text, result).wasOk() ? result : juce::var();
    }

    // Gives brackets of exactly the requested depth around the inner text: two levels give "[[]]",
    // or "[[0]]" with "0" inside.
    juce::String nested (int levels, const juce::String& inner = {})
    {
        return juce::String::repeatedString ("[", levels) + inner + juce::String::repeatedString ("]", levels);
    }
}

// Only agreement is checked, so a sample may be accepted or refused as long as both readers do the
// same. The samples include single-quoted values, trailing commas, repeated names and text after
// the closing bracket.
TEST (JsonText, ReadsWellFormedTextAsTheFrameworksParserDoes)
{
    const juce::String texts[] = {
        "{\"schemaVersion\": 2, \"name\": \"Tape\", \"knobs\": [0.5, 0, 1, 0.123456001281738, -0.25, 1e-3, 2E2, 7]}",
        "{\"a\": 'single \"quoted\" [ { ', \"b\": \"double 'quoted' ] }\"}",
        "{\"escapes\": \"\\\" \\' \\\\ \\/ \\a \\b \\f \\n \\r \\t \\u00e9 \\u20AC \\q\"}",
        "{\"utf8\": \"caf\xc3\xa9 \xf0\x9f\x98\x80\"}",
        "{\"ints\": [2147483647, 2147483648, -2147483648, -2147483649, 9223372036854775807, 0123, - 5]}",
        "{\"literals\": [true, false, null], \"empty\": {}, \"none\": []}",
        "{\"trailing\": [1, 2,], \"commas\": {\"x\": 1,},}",
        "{\"twice\": 1, \"other\": 2, \"twice\": 3}",
        " \r\n\t[{\"a\": [[{}]]}] and anything after",
        "{\"number\": 1.}",
        "",
        "   ",
    };

    for (const auto& text : texts)
    {
        const auto ours = JsonText::read (text);
        EXPECT_TRUE (sameValue (ours, frameworkRead (text))) << text;

        // What is written reads back the same.
        if (ours.getDynamicObject() != nullptr)
        {
            // Only values with an object at the root take the round trip; the array sample and
            // void results stop at the comparison above.
            EXPECT_TRUE (sameValue (JsonText::read (JsonText::write (ours)), ours)) << text;
        }
    }

    const auto quoted = JsonText::read ("{\"a\": 'it\\'s \"here\"'}");
    EXPECT_EQ (quoted["a"].toString(), "it's \"here\"");
}

// A bare number or string is refused too, because the root has to be an object or an array. Single
// quotes work for values but not for names, and a comma needs an element before it.
TEST (JsonText, RefusesMalformedText)
{
    const juce::String texts[] = {
        "{\"a\": 1",
        "{\"a\" 1}",
        "{'a': 1}",
        "{,}",
        "[1 2]",
        "[,]",
        "{\"a\": \"\\u12\"}",
        "{\"a\": \"open}",
        "{\"a\": tru}",
        "{\"a\": 1x}",
        "{\"a\": NaN}",
        "{\"a\": -}",
        "{\"a\": -x}",
        "5",
        "\"text\"",
    };

    for (const auto& text : texts)
        EXPECT_TRUE (JsonText::read (text).isVoid()) << text;
}

TEST (JsonText, BoundsNestingAndMembersWhateverTheQuoting)
{
    // Nesting hidden behind a quote the framework reads inside a single-quoted string.
    const auto hidden = "['\"', " + nested (50000) + "]";
    EXPECT_TRUE (JsonText::read (hidden).isVoid());
    // The string is one escaped quote. A scan that ignored the backslash would end it early, take
    // the next quote as an opening one and miss the brackets that follow.
    EXPECT_TRUE (JsonText::read ("{\"a\": '\\'', \"b\": " + nested (100000) + "}").isVoid());
    // Objects count as nesting too. Unbounded recursion could exhaust the stack long before
    // reaching the missing end of this text.
    EXPECT_TRUE (JsonText::read (juce::String::repeatedString ("{\"a\":", 100000)).isVoid());

    EXPECT_FALSE (JsonText::read (nested (JsonText::maxDepth)).isVoid());
    EXPECT_TRUE (JsonText::read (nested (JsonText::maxDepth + 1)).isVoid());
    // The object is a level itself: 1 + (maxDepth - 1) is exactly the limit.
    EXPECT_FALSE (JsonText::read ("{\"a\": " + nested (JsonText::maxDepth - 1) + "}").isVoid());

    // Each entry adds two members, its own name and the inner "x", so a count of 3 gives 6
    // members.
    const auto members = [] (int count)
    {
        juce::StringArray entries;

        for (int i = 0; i < count; ++i)
            entries.add ("\"k" + juce::String (i) + "\": [{\"x\": 0}]");

        return "{" + entries.joinIntoString (",") + "}";
    };

    // Half of them in the inner objects.
    EXPECT_FALSE (JsonText::read (members (JsonText::maxMembers / 2)).isVoid());
    // One more entry goes past the limit whether maxMembers is even or odd, which shows that inner
    // members count towards the same total.
    EXPECT_TRUE (JsonText::read (members (JsonText::maxMembers / 2 + 1)).isVoid());
}

TEST (JsonText, NumbersBeyondSixtyFourBitsReadAsFractions)
{
    // The first number is ten times the largest signed 64-bit value and the second is one below
    // -2^64, so neither fits an integer.
    const auto value = JsonText::read ("[92233720368547758070, -18446744073709551617]");
    ASSERT_EQ (value.size(), 2);
    EXPECT_TRUE (value[0].isDouble());
    EXPECT_DOUBLE_EQ ((double) value[0], 9.223372036854775807e19);
    EXPECT_DOUBLE_EQ ((double) value[1], -1.8446744073709551617e19);
}

TEST (JsonText, TakesAnyValidJson)
{
    // Empty names, and characters text can't hold as the replacement character.
    const auto read = JsonText::read ("{\"\": 1, \"a\": {\"\": [\"\"]}, \"nul\": \"x\\u0000y\", \"pair\": \"\\ud83d\\ude00\","
                                      " \"high\": \"\\ud83d.\", \"low\": \"\\ude00\", \"reversed\": \"\\ude00\\ud83d\","
                                      " \"\\u0000\": true}");
    ASSERT_NE (read.getDynamicObject(), nullptr);
    const auto& properties = read.getDynamicObject()->getProperties();
    ASSERT_EQ (properties.size(), 8);
    // Members with an empty name are reached by position, because making a juce::Identifier from
    // an empty string trips a debug assertion in JUCE.
    EXPECT_EQ (properties.getName (0).toString(), "");
    EXPECT_EQ ((int) properties.getValueAt (0), 1);
    EXPECT_EQ (read["a"].getDynamicObject()->getProperties().getValueAt (0)[0].toString(), "");

    const auto replacement = juce::String::charToString (0xfffd);
    EXPECT_EQ (read["nul"].toString(), "x" + replacement + "y");
    EXPECT_EQ (read["pair"].toString(), juce::String::fromUTF8 ("\xf0\x9f\x98\x80"));
    // A high half with no low half after it becomes one replacement character, and the full stop
    // that follows is kept.
    EXPECT_EQ (read["high"].toString(), replacement + ".");
    EXPECT_EQ (read["low"].toString(), replacement);
    EXPECT_EQ (read["reversed"].toString(), replacement + replacement);
    EXPECT_EQ (properties.getName (7).toString(), replacement);

    // Written as valid UTF-8 and read back the same.
    const auto written = JsonText::write (read);
    EXPECT_TRUE (juce::CharPointer_UTF8::isValidString (written.toRawUTF8(), (int) written.getNumBytesAsUTF8()));
    EXPECT_TRUE (sameValue (JsonText::read (written), read));
}

// Reading chosen members must equal reading everything and dropping the other top-level members,
// and must refuse the same texts even when the fault is in a member nobody asked for.
TEST (JsonText, ReadsChosenMembersAlikeAndChecksTheRest)
{
    const juce::StringArray names { "name", "uses", "" };
    const juce::String texts[] = {
        "{\"name\": \"Tape\", \"source\": \"x\", \"uses\": [\"Drums\", {\"name\": 1}], \"knobs\": [1, 2], \"\": 0}",
        "{\"other\": {\"name\": \"inner\"}, \"name\": 'single'}",
        "[{\"name\": 1}]",
        "{\"name\": 1, \"source\": [1 2]}",
        "{\"name\": 1, \"source\": \"\\u12\"}",
        "{\"name\": 1, \"deep\": " + nested (JsonText::maxDepth) + "}",
    };

    for (const auto& text : texts)
    {
        const auto all = JsonText::read (text);
        const auto chosen = JsonText::readMembers (text, names);
        EXPECT_EQ (chosen.isVoid(), all.isVoid()) << text;

        if (auto* object = all.getDynamicObject())
        {
            // Copying a var shares its object, so a deep clone is needed: removing from the
            // original would change the set being looped over.
            auto expected = all.clone();

            for (const auto& property : object->getProperties())
                if (! names.contains (property.name.toString()))
                    expected.getDynamicObject()->removeProperty (property.name);

            EXPECT_TRUE (sameValue (chosen, expected)) << text;
        }
    }
}

TEST (JsonText, OverlongFormsReadAsTheirCharactersAndAreWrittenOutAnew)
{
    // A file's text as the framework reads it keeps "#" and the quote written in two bytes each.
    const char bytes[] = "{\"a\": \"x\xc0\xa3y\", \"b\": \"q\xc0\xa2, \"c\": 1}";
    const auto text = juce::String::fromUTF8 (bytes, (int) sizeof (bytes) - 1);
    const auto read = JsonText::read (text);

    EXPECT_TRUE (sameValue (read, frameworkRead (text)));
    // The bytes C0 A3 carry the value 0x23, which is "#".
    EXPECT_EQ (read["a"].toString(), "x#y");
    EXPECT_EQ (read["b"].toString(), "q") << "the overlong quote ends it";

    // Written out anew: its bytes are as many as the framework counts, so writing it loses none.
    const auto a = read["a"].toString();
    // Were the two-byte "#" kept, the string would hold 4 bytes while counting by characters gives
    // 3.
    EXPECT_EQ (a.getNumBytesAsUTF8(), std::strlen (a.toRawUTF8()));
}
