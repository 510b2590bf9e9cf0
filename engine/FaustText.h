#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tonquill
{

// Source text read the way Faust's lexer reads it: a string ends at the next double quote
// (there are no escapes), a line comment ends at a carriage return or a line feed, a block
// comment at the next "*/", and "<mdoc>" opens a documentation block read by other rules.

constexpr std::string_view kDocumentationTag = "<mdoc>";

// The words that load another file.
constexpr std::string_view kLoadingWords[] = { "import", "library", "component" };

// Letters, digits and '_' of the C locale, whatever the process locale is.
bool isFaustWordChar (char c);

// Faust's white space: space, tab, line feed and carriage return.
bool isFaustSpace (char c);

// The closing quote of the string whose opening quote is at 'open', or npos.
size_t closingQuote (const std::string& text, size_t open);

// The end of the comment that starts at i: after its "*/", at the carriage return or line
// feed that ends it, or the end of the text. i itself when no comment starts there.
size_t commentEnd (const std::string& text, size_t i);

// The index of the next token at or after i: white space and comments skipped.
size_t skipGaps (const std::string& text, size_t i);

struct FaustToken
{
    enum class Kind
    {
        word,          // a run of word characters
        string,        // quotes included; an unclosed one runs to the end of the text
        comment,
        documentation, // the tag that opens a documentation block
        other          // any other single character
    };

    Kind kind = Kind::other;
    std::string_view text;
    size_t end = 0;    // index just after the token
};

// Reads a text token by token. Reading ends after a documentation tag: what follows is not code.
class FaustLexer
{
public:
    explicit FaustLexer (const std::string& source) : text (source) {}

    // The next token; false at the end.
    bool next (FaustToken& token);

private:
    const std::string& text;
    size_t position = 0;
};

} // namespace tonquill
