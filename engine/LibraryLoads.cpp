#include "LibraryLoads.h"

#include "FaustText.h"

#include <string_view>

namespace tonquill
{
namespace
{
bool isSpace (char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

struct Load
{
    size_t begin = 0;       // the keyword
    size_t nameBegin = 0;   // after the opening quote and any directory part
    size_t openEnd = 0;     // after the opening quote
    size_t nameEnd = 0;     // the closing quote
    size_t end = 0;         // after the closing parenthesis
};

// Loads are found by hand rather than with std::regex, whose matcher recurses once per
// character and overflows the stack on a long quoted text. The search is the same as
// \b(library|import|component)(\s*\(\s*")([^"]*/)?([A-Za-z0-9_]+\.lib)("\s*\)) finds.
class LoadFinder
{
public:
    explicit LoadFinder (const std::string& t) : text (t) {}

    // The first load that starts at or after 'from'.
    bool next (size_t from, Load& load)
    {
        const size_t n = text.size();
        for (size_t p = from; p < n; ++p)
        {
            if (! isFaustWordChar (text[p]) || (p > 0 && isFaustWordChar (text[p - 1])))
                continue;

            size_t i = p;
            for (const auto keyword : kLoadingWords)
                if (text.compare (p, keyword.size(), keyword) == 0)
                {
                    i = p + keyword.size();
                    break;
                }
            if (i == p)
                continue;

            i = skipSpaces (i);
            if (i >= n || text[i] != '(')
                continue;
            i = skipSpaces (i + 1);
            if (i >= n || text[i] != '"')
                continue;
            const size_t openEnd = i + 1;

            const size_t close = closingQuote (openEnd);
            if (close == std::string::npos)
                return false;    // no later load can close either

            const size_t nameBegin = nameStart (close);
            if (nameBegin == std::string::npos || (nameBegin != openEnd && text[nameBegin - 1] != '/'))
                continue;

            const size_t j = skipSpaces (close + 1);
            if (j >= n || text[j] != ')')
                continue;

            load = { p, nameBegin, openEnd, close, j + 1 };
            return true;
        }
        return false;
    }

private:
    size_t skipSpaces (size_t i) const
    {
        while (i < text.size() && isSpace (text[i]))
            ++i;
        return i;
    }

    // The next double quote at or after i; remembered, since many loads may share it.
    size_t closingQuote (size_t i)
    {
        if (quote == std::string::npos || quote < i)
            quote = text.find ('"', i);
        return quote;
    }

    // Start of a file name "[A-Za-z0-9_]+.lib" that ends at the quote, or npos.
    size_t nameStart (size_t close)
    {
        if (close == runQuote)
            return runStart;
        runQuote = close;
        runStart = std::string::npos;
        constexpr std::string_view suffix = ".lib";
        if (close < suffix.size() || text.compare (close - suffix.size(), suffix.size(), suffix) != 0)
            return runStart;
        size_t k = close - suffix.size();
        while (k > 0 && isFaustWordChar (text[k - 1]))
            --k;
        if (k < close - suffix.size())
            runStart = k;
        return runStart;
    }

    const std::string& text;
    size_t quote = std::string::npos;
    size_t runQuote = std::string::npos;
    size_t runStart = std::string::npos;
};
} // namespace

std::string normalisedFolder (const std::string& dir)
{
    std::string folder = dir;
    for (auto& c : folder)
        if (c == '\\')
            c = '/';
    while (! folder.empty() && folder.back() == '/')
        folder.pop_back();
    return folder;
}

std::string pinLibraryLoads (const std::string& text, const std::string& dir)
{
    const std::string folder = normalisedFolder (dir);
    std::string result;
    result.reserve (text.size() + 1024);

    LoadFinder finder (text);
    Load load;
    size_t last = 0;
    while (finder.next (last, load))
    {
        result.append (text, last, load.openEnd - last);
        result.append (folder);
        result.push_back ('/');
        result.append (text, load.nameBegin, load.end - load.nameBegin);
        last = load.end;
    }
    result.append (text, last, std::string::npos);
    return result;
}

std::vector<std::string> loadedLibraryNames (const std::string& source)
{
    std::vector<std::string> names;
    LoadFinder finder (source);
    Load load;
    size_t last = 0;
    while (finder.next (last, load))
    {
        names.push_back (source.substr (load.nameBegin, load.nameEnd - load.nameBegin));
        last = load.end;
    }
    return names;
}

} // namespace tonquill
