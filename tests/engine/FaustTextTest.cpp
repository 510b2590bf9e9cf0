#include "FaustText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using tonquill::FaustLexer;
using tonquill::FaustToken;

namespace
{
// The tokens as "kind:text", white space left out.
std::vector<std::string> tokens (const std::string& source)
{
    std::vector<std::string> out;
    FaustLexer lexer (source);
    FaustToken token;
    while (lexer.next (token))
    {
        EXPECT_EQ (token.end, static_cast<size_t> (token.text.data() - source.data()) + token.text.size());
        const char* kind = "";
        switch (token.kind)
        {
            case FaustToken::Kind::word: kind = "word"; break;
            case FaustToken::Kind::string: kind = "string"; break;
            case FaustToken::Kind::comment: kind = "comment"; break;
            case FaustToken::Kind::documentation: kind = "doc"; break;
            case FaustToken::Kind::other: kind = "other"; break;
        }
        if (token.kind != FaustToken::Kind::other || ! tonquill::isFaustSpace (token.text[0]))
            out.push_back (std::string (kind) + ":" + std::string (token.text));
    }
    return out;
}

using Tokens = std::vector<std::string>;
} // namespace

TEST (FaustText, TokensAsFaustReadsThem)
{
    // No escapes in strings; a line comment stops before its carriage return or line feed.
    EXPECT_EQ (tokens ("x = \"a\\\"; // c\rimport(\"/*\");"),
               (Tokens { "word:x", "other:=", "string:\"a\\\"", "other:;", "comment:// c", "word:import", "other:(",
                         "string:\"/*\"", "other:)", "other:;" }));
    EXPECT_EQ (tokens ("a/*/ b */c/ /d"), (Tokens { "word:a", "comment:/*/ b */", "word:c", "other:/", "other:/", "word:d" }));

    // Unclosed strings and comments run to the end of the text.
    EXPECT_EQ (tokens ("a \"b /* c"), (Tokens { "word:a", "string:\"b /* c" }));
    EXPECT_EQ (tokens ("a /* \"b"), (Tokens { "word:a", "comment:/* \"b" }));

    // Reading ends at a documentation tag; one in a string or a comment is no tag.
    EXPECT_EQ (tokens ("\"<mdoc>\" // <mdoc>\n<mdoc> x </mdoc> y"), (Tokens { "string:\"<mdoc>\"", "comment:// <mdoc>", "doc:<mdoc>" }));
    EXPECT_EQ (tokens ("<mdo"), (Tokens { "other:<", "word:mdo" }));
}

TEST (FaustText, GapsAreWhiteSpaceAndComments)
{
    const std::string text = "import /* a */ \t// b\r\n(\v";
    EXPECT_EQ (tonquill::skipGaps (text, 6), text.find ('('));
    EXPECT_EQ (tonquill::skipGaps (text, text.size() - 1), text.size() - 1);
    EXPECT_EQ (tonquill::skipGaps ("a //", 1), 4u);
    EXPECT_EQ (tonquill::commentEnd ("/", 0), 0u);
    EXPECT_EQ (tonquill::closingQuote ("\"ab", 0), std::string::npos);
}
