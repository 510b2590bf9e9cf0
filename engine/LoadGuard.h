#pragma once

#include <string>

namespace tonquill
{

// Reads a pinned source the way Faust's lexer does and returns why it may not be compiled:
// a load ("import", "library", "component") that is not a load of a library file in
// libraryDir by its full path, or a documentation block. Empty when the text is safe to load.
std::string findForbiddenLoad (const std::string& pinned, const std::string& libraryDir);

} // namespace tonquill
