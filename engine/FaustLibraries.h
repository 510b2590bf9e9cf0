#pragma once

#include <string>
#include <vector>

namespace tonquill
{

// Brings the "faust-libraries" folder in the product folder up to date with the embedded
// libraries, once per process, and returns its full path. The path comes back also when
// writing failed: a compile then reports the library it cannot find.
std::string ensureFaustLibraries();

// The product folder: "Tonquill" in $XDG_CONFIG_HOME, or in ~/.config when that is unset,
// empty or relative.
std::string productFolder();

// What one installation did.
struct LibraryInstall
{
    std::string folder;                 // full path of "faust-libraries"
    std::vector<std::string> written;   // file names rewritten
    std::vector<std::string> removed;   // names removed from the folder
    std::vector<std::string> failures;  // "Could not create " or "Could not write " + path, and the like
};

// The work of ensureFaustLibraries without the per-process cache, for the given product folder.
LibraryInstall installFaustLibraries (const std::string& productFolder);

} // namespace tonquill
