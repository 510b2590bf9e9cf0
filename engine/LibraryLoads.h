#pragma once

#include <string>
#include <vector>

namespace tonquill
{

// The folder as pinned loads name it: backslashes as "/", no trailing "/".
std::string normalisedFolder (const std::string& dir);

// Rewrites every library load ("library", "import", "component" of a .lib file) to dir/name.
std::string pinLibraryLoads (const std::string& text, const std::string& dir);

// File names of all library loads in the text, in order, duplicates kept.
std::vector<std::string> loadedLibraryNames (const std::string& source);

} // namespace tonquill
