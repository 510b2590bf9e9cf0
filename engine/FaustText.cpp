/*
 * Cuts Faust source into words, strings, comments and single characters. Each successful
 * FaustLexer::next moves on by at least one character, and white space comes out as 'other'
 * tokens. The lexer and skipGaps both rely on commentEnd, so they agree on where a comment stops.
 * Tokens are views into the caller's text, which must outlive them unchanged.
 */
#include "FaustText.h"

namespace tonquill
{

bool isFaustWordChar (char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool isFaustSpace (char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

size_t closingQuote (const std::string& text, size_t open)
{
    return text.find ('"', open + 1);
}

size_t commentEnd (const std::string& text, size_t i)
{
    if (i + 1 >= text.size() || text[i] != '/')
        return i;
    if (text[i + 1] == '/')
    {
        const size_t eol = text.find_first_of ("\r\n", i + 2);
        // The line end is not part of the comment; it is left to be read as white space.
        return eol == std::string::npos ? text.size() : eol;
    }
    if (text[i + 1] == '*')
    {
        const size_t close = text.find ("*/", i + 2);
        return close == std::string::npos ? text.size() : close + 2;
    }
    return i;
}

size_t skipGaps (const std::string& text, size_t i)
{
    while (i < text.size())
    {
        if (isFaustSpace (text[i]))
        {
            ++i;
            continue;
        }
        const size_t end = commentEnd (text, i);
        if (end == i)
            break;
        i = end;
    }
    return i;
}

bool FaustLexer::next (FaustToken& token)
{
    const size_t n = text.size();
    const size_t start = position;
    if (start >= n)
        return false;

    const char c = text[start];
    auto kind = FaustToken::Kind::other;
    size_t end = start + 1;

    // A string is taken whole before comments are considered, so the "//" in "a//b" starts no
    // comment.
    if (c == '"')
    {
        kind = FaustToken::Kind::string;
        const size_t close = closingQuote (text, start);
        end = close == std::string::npos ? n : close + 1;
    }
    else if (const size_t afterComment = commentEnd (text, start); afterComment != start)
    {
        kind = FaustToken::Kind::comment;
        end = afterComment;
    }
    else if (isFaustWordChar (c))
    {
        kind = FaustToken::Kind::word;
        while (end < n && isFaustWordChar (text[end]))
            ++end;
    }
    else if (c == '<' && text.compare (start, kDocumentationTag.size(), kDocumentationTag) == 0)
    {
        kind = FaustToken::Kind::documentation;
        end = start + kDocumentationTag.size();
    }

    // Jumping to the end of the text makes the next call return false, while token.end still
    // points just after the tag.
    position = kind == FaustToken::Kind::documentation ? n : end;
    token = { kind, std::string_view (text.data() + start, end - start), end };
    return true;
}

} // namespace tonquill
