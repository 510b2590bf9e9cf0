/*
 * Adds up the bytes of arrays declared in source text that arrives in pieces of any size. add()
 * gathers a line across calls and has countLine() read it at each line feed; finish() must follow
 * the last piece to count a line that has none. Sums stick at the 64-bit maximum instead of
 * wrapping, so a huge size can't come out small.
 */
#include "ArrayMemoryTally.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <regex>

namespace tonquill
{
namespace
{
// Longest line prefix the memory check reads: a declaration it counts is far shorter,
// and std::regex recurses once per character it consumes.
constexpr size_t maxLineChars = 512;

const std::regex& arrayDeclaration()
{
    static const std::regex buffer (R"re(^\s*(static\s+)?(float|double|int|FAUSTFLOAT)\s+\w+\[(\d+)\];)re",
                                    std::regex::ECMAScript);
    return buffer;
}

std::uint64_t saturatingAdd (std::uint64_t a, std::uint64_t b)
{
    return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

std::uint64_t saturatingMultiply (std::uint64_t a, std::uint64_t b)
{
    return (b != 0 && a > std::numeric_limits<std::uint64_t>::max() / b) ? std::numeric_limits<std::uint64_t>::max() : a * b;
}
} // namespace

void ArrayMemoryTally::add (const char* data, size_t size)
{
    while (size > 0)
    {
        const auto* lineFeed = static_cast<const char*> (std::memchr (data, '\n', size));
        const size_t length = lineFeed != nullptr ? static_cast<size_t> (lineFeed - data) : size;

        // Past the cap the rest of the line is dropped, but its line feed is still looked for, so
        // the next line starts empty.
        if (line.size() < maxLineChars)
            line.append (data, std::min (length, maxLineChars - line.size()));

        // The part stays in line for the next call: float a[1 followed by 0]; is read as 10
        // elements.
        if (lineFeed == nullptr)
            return;

        countLine();
        data += length + 1;
        size -= length + 1;
    }
}

void ArrayMemoryTally::finish()
{
    if (! line.empty())
        countLine();
}

void ArrayMemoryTally::countLine()
{
    // Only a line with a bracket can declare an array.
    if (line.find ('[') != std::string::npos)
    {
        std::smatch match;
        if (std::regex_search (line, match, arrayDeclaration()))
        {
            std::uint64_t count = 0;
            for (const char c : std::string (match[3].first, match[3].second))
                count = saturatingAdd (saturatingMultiply (count, 10), static_cast<std::uint64_t> (c - '0'));

            // A line float a[100]; adds 400 bytes to total, while static double b[100]; adds 800
            // to both total and staticTotal.
            const std::uint64_t elementBytes = match[2] == "double" ? 8 : 4;
            const auto bytes = saturatingMultiply (count, elementBytes);
            total = saturatingAdd (total, bytes);
            if (match[1].matched)
                staticTotal = saturatingAdd (staticTotal, bytes);
        }
    }
    line.clear();
}

} // namespace tonquill
