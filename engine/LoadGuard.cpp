#include "LoadGuard.h"

#include <filesystem>
#include <string_view>
#include <system_error>

namespace tonquill
{
namespace
{
constexpr std::string_view kLoadingWords[] = { "import", "library", "component" };
constexpr std::string_view kDocumentationTag = "<mdoc>";

bool isWordChar (char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool startsWith (const std::string& text, size_t i, std::string_view prefix)
{
    return text.compare (i, prefix.size(), prefix) == 0;
}

// Index of the next token: Faust's white space (space, tab, line feed, carriage return) and
// its comments are skipped. A line comment ends at a carriage return or a line feed.
size_t skipGaps (const std::string& text, size_t i)
{
    const size_t n = text.size();
    while (i < n)
    {
        const char c = text[i];
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r')
        {
            ++i;
        }
        else if (startsWith (text, i, "//"))
        {
            const size_t eol = text.find_first_of ("\r\n", i + 2);
            i = eol == std::string::npos ? n : eol;
        }
        else if (startsWith (text, i, "/*"))
        {
            const size_t close = text.find ("*/", i + 2);
            i = close == std::string::npos ? n : close + 2;
        }
        else
        {
            break;
        }
    }
    return i;
}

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

bool isLibraryFileName (std::string_view name)
{
    constexpr std::string_view suffix = ".lib";
    if (name.size() <= suffix.size() || name.substr (name.size() - suffix.size()) != suffix)
        return false;
    for (size_t k = 0; k < name.size() - suffix.size(); ++k)
        if (! isWordChar (name[k]))
            return false;
    return true;
}

// Examines the load after the keyword; empty when it names a library file of the folder by its full path.
std::string checkLoad (const std::string& text, size_t after, std::string_view keyword, const std::string& folder)
{
    const auto refused = [keyword] { return "'" + std::string (keyword) + "' can only use bundled libraries such as \"stdfaust.lib\"."; };

    size_t i = skipGaps (text, after);
    if (i >= text.size() || text[i] != '(')
        return refused();

    i = skipGaps (text, i + 1);
    if (i >= text.size() || text[i] != '"')
        return refused();

    const size_t close = text.find ('"', i + 1);
    if (close == std::string::npos)
        return refused();
    const std::string_view path (text.data() + i + 1, close - i - 1);

    i = skipGaps (text, close + 1);
    if (i >= text.size() || text[i] != ')')
        return refused();

    if (folder.empty() || ! std::filesystem::path (folder).is_absolute())
        return refused();
    if (path.size() <= folder.size() + 1 || path.compare (0, folder.size(), folder) != 0 || path[folder.size()] != '/')
        return refused();

    const auto name = path.substr (folder.size() + 1);
    if (! isLibraryFileName (name))
        return refused();

    std::error_code ec;
    if (! std::filesystem::is_regular_file (std::filesystem::path (std::string (path)), ec))
        return std::string (name) + " is not one of the libraries bundled with Tonquill.";

    return {};
}
} // namespace

std::string findForbiddenLoad (const std::string& pinned, const std::string& libraryDir)
{
    const std::string folder = normalisedFolder (libraryDir);
    const size_t n = pinned.size();
    size_t i = 0;

    while (i < n)
    {
        const char c = pinned[i];

        if (c == '"')
        {
            const size_t close = pinned.find ('"', i + 1);
            i = close == std::string::npos ? n : close + 1;
        }
        else if (c == '/' && (startsWith (pinned, i, "//") || startsWith (pinned, i, "/*")))
        {
            i = skipGaps (pinned, i);
        }
        else if (isWordChar (c))
        {
            const size_t start = i;
            while (i < n && isWordChar (pinned[i]))
                ++i;
            const std::string_view word (pinned.data() + start, i - start);
            for (const auto keyword : kLoadingWords)
            {
                if (word != keyword)
                    continue;
                auto error = checkLoad (pinned, i, keyword, folder);
                if (! error.empty())
                    return error;
            }
        }
        else if (c == '<' && startsWith (pinned, i, kDocumentationTag))
        {
            return "'" + std::string (kDocumentationTag) + "' is not allowed: generated effects can only process audio.";
        }
        else
        {
            ++i;
        }
    }
    return {};
}

} // namespace tonquill
