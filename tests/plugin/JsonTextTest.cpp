#include "JsonText.h"
#include "SameValue.h"
#include "ScopedEnvironment.h"

#include <gtest/gtest.h>

namespace
{
    juce::var frameworkRead (const juce::String& text)
    {
        juce::var result;
        return juce::JSON::parse (text, result).wasOk() ? result : juce::var();
    }

    juce::String nested (int levels, const juce::String& inner = {})
    {
        return juce::String::repeatedString ("[", levels) + inner + juce::String::repeatedString ("]", levels);
    }
}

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
            EXPECT_TRUE (sameValue (JsonText::read (JsonText::write (ours)), ours)) << text;
        }
    }

    const auto quoted = JsonText::read ("{\"a\": 'it\\'s \"here\"'}");
    EXPECT_EQ (quoted["a"].toString(), "it's \"here\"");
}

TEST (JsonText, RefusesMalformedText)
{
    const juce::String texts[] = {
        "{\"a\": 1",
        "{\"a\" 1}",
        "{'a': 1}",
        "{\"\": 1}",
        "{,}",
        "[1 2]",
        "[,]",
        "{\"a\": \"\\u0000\"}",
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
    EXPECT_TRUE (JsonText::read ("{\"a\": '\\'', \"b\": " + nested (100000) + "}").isVoid());
    EXPECT_TRUE (JsonText::read (juce::String::repeatedString ("{\"a\":", 100000)).isVoid());

    EXPECT_FALSE (JsonText::read (nested (JsonText::maxDepth)).isVoid());
    EXPECT_TRUE (JsonText::read (nested (JsonText::maxDepth + 1)).isVoid());
    EXPECT_FALSE (JsonText::read ("{\"a\": " + nested (JsonText::maxDepth - 1) + "}").isVoid());

    const auto members = [] (int count)
    {
        juce::StringArray entries;

        for (int i = 0; i < count; ++i)
            entries.add ("\"k" + juce::String (i) + "\": [{\"x\": 0}]");

        return "{" + entries.joinIntoString (",") + "}";
    };

    // Half of them in the inner objects.
    EXPECT_FALSE (JsonText::read (members (JsonText::maxMembers / 2)).isVoid());
    EXPECT_TRUE (JsonText::read (members (JsonText::maxMembers / 2 + 1)).isVoid());
}

TEST (JsonText, NumbersBeyondSixtyFourBitsReadAsFractions)
{
    const auto value = JsonText::read ("[92233720368547758070, -18446744073709551617]");
    ASSERT_EQ (value.size(), 2);
    EXPECT_TRUE (value[0].isDouble());
    EXPECT_DOUBLE_EQ ((double) value[0], 9.223372036854775807e19);
    EXPECT_DOUBLE_EQ ((double) value[1], -1.8446744073709551617e19);
}
