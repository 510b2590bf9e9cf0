/*
 * Scans a pinned source token by token and returns the first reason not to compile it, or an empty
 * string when there is none. Each loading word is followed through its bracket and quoted path,
 * which must be the given folder, a "/" and the name of an existing library file. The source must
 * be pinned beforehand, because a bare "stdfaust.lib" fails the folder comparison.
 */
#include "LoadGuard.h"

#include "FaustText.h"
#include "LibraryLoads.h"

#include <filesystem>
#include <string_view>
#include <system_error>

namespace tonquill
{
namespace
{
bool isLibraryFileName (std::string_view name)
{
    constexpr std::string_view suffix = ".lib";
    // Refuses a bare ".lib" and keeps the subtraction from wrapping on names shorter than the
    // suffix.
    if (name.size() <= suffix.size() || name.substr (name.size() - suffix.size()) != suffix)
        return false;
    for (size_t k = 0; k < name.size() - suffix.size(); ++k)
        if (! isFaustWordChar (name[k]))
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

    const size_t close = closingQuote (text, i);
    if (close == std::string::npos)
        return refused();
    const std::string_view path (text.data() + i + 1, close - i - 1);

    i = skipGaps (text, close + 1);
    if (i >= text.size() || text[i] != ')')
        return refused();

    // With an empty or relative folder every load is refused, since its meaning would depend on
    // the current directory.
    if (folder.empty() || ! std::filesystem::path (folder).is_absolute())
        return refused();
    // The separator is tested by itself so that a sibling folder does not match: with folder
    // "/a/libs", the path "/a/libs2/x.lib" has '2' at index 7. The length test must come first, as
    // it keeps that index in range.
    if (path.size() <= folder.size() + 1 || path.compare (0, folder.size(), folder) != 0 || path[folder.size()] != '/')
        return refused();

    const auto name = path.substr (folder.size() + 1);
    if (! isLibraryFileName (name))
        return refused();

    // With an error code a failed lookup does not throw; it yields false and ends in the refusal
    // below.
    std::error_code ec;
    if (! std::filesystem::is_regular_file (std::filesystem::path (std::string (path)), ec))
        return std::string (name) + " is not one of the libraries bundled with Tonquill.";

    return {};
}
} // namespace

std::string findForbiddenLoad (const std::string& pinned, const std::string& libraryDir)
{
    // checkLoad compares byte for byte, so the folder needs the same spelling that pinned loads
    // use.
    const std::string folder = normalisedFolder (libraryDir);
    FaustLexer lexer (pinned);
    FaustToken token;
    while (lexer.next (token))
    {
        if (token.kind == FaustToken::Kind::documentation)
            return "'" + std::string (kDocumentationTag) + "' is not allowed: generated effects can only process audio.";
        if (token.kind != FaustToken::Kind::word)
            continue;
        for (const auto keyword : kLoadingWords)
        {
            if (token.text != keyword)
                continue;
            auto error = checkLoad (pinned, token.end, keyword, folder);
            if (! error.empty())
                return error;
        }
    }
    return {};
}

} // namespace tonquill
