#include "LibraryLoads.h"

#include <regex>

namespace tonquill
{
namespace
{
const std::regex& loadPattern()
{
    static const std::regex pattern (R"re(\b(library|import|component)(\s*\(\s*")([^"]*/)?([A-Za-z0-9_]+\.lib)("\s*\)))re",
                                     std::regex::ECMAScript);
    return pattern;
}
} // namespace

std::string pinLibraryLoads (const std::string& text, const std::string& dir)
{
    std::string folder = dir;
    for (auto& c : folder)
        if (c == '\\')
            c = '/';
    while (! folder.empty() && folder.back() == '/')
        folder.pop_back();

    std::string result;
    result.reserve (text.size() + 1024);

    auto last = text.cbegin();
    for (std::sregex_iterator it (text.cbegin(), text.cend(), loadPattern()), end; it != end; ++it)
    {
        const auto& m = *it;
        result.append (last, m[0].first);
        result.append (m[1].first, m[1].second);
        result.append (m[2].first, m[2].second);
        result.append (folder);
        result.push_back ('/');
        result.append (m[4].first, m[4].second);
        result.append (m[5].first, m[5].second);
        last = m[0].second;
    }
    result.append (last, text.cend());
    return result;
}

std::vector<std::string> loadedLibraryNames (const std::string& source)
{
    std::vector<std::string> names;
    for (std::sregex_iterator it (source.cbegin(), source.cend(), loadPattern()), end; it != end; ++it)
        names.push_back ((*it)[4].str());
    return names;
}

} // namespace tonquill
