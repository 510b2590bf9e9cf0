#pragma once

#include <string>

namespace tonquill
{

// Outcome of the static source check: the first problem found, as one sentence.
struct CheckResult
{
    bool ok = false;
    std::string message;
};

// Refuses sources that are empty, too large, hold NUL bytes, reach foreign code, sound files
// or anything but a bundled library file, or call functions the bundled libraries lack.
// The source is read the way Faust's own lexer reads it.
CheckResult checkSource (const std::string& source);

} // namespace tonquill
