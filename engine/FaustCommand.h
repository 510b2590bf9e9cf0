#pragma once

#include "ChildProcess.h"
#include "FaustCompiler.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tonquill
{

// What the faust command made of a pinned source.
struct GeneratedCode
{
    // Generating the C++ text failed; the memory check did not run.
    std::string sourceError;

    // Fixed arrays declared in that text, and the static tables among them.
    std::uint64_t arrayBytes = 0;
    std::uint64_t staticBytes = 0;

    // Generating the back end's form failed.
    std::string backendError;

    // The back end's form: LLVM bitcode or interpreter bytecode, in the source's folder.
    std::string compiledFile;
    std::uint64_t compiledBytes = 0;

    // For the interpreter: the bytecode with its real numbers at full precision, when every
    // one of them could be restored.
    std::string bytecode;
    bool bytecodeExact = false;
};

// The options every run of the faust command gets, before its own.
std::vector<std::string> baseOptions (const std::string& libraryDir);

// Runs the faust command twice at once on the source, each run killed at the time limit:
// one writes the C++ text that the memory check reads, the other the form the back end
// loads. Both run in the source's private folder, which receives the second one's file.
// Messages name the source "tonquill", as an in-process compile would.
GeneratedCode generateCode (const PrivateTextFile& source,
                            const std::string& libraryDir,
                            Backend backend,
                            const std::string& command,
                            double limitSeconds);

} // namespace tonquill
