#pragma once

// The two steps in which the compiler worked before, for figures side by side with the
// present path: the faust command writing C++ text for the memory check, then libfaust
// compiling the same pinned source in-process.

#include "ArrayMemoryTally.h"
#include "ChildProcess.h"
#include "FaustCompiler.h"

#include <faust/dsp/interpreter-dsp.h>
#include <faust/dsp/llvm-dsp.h>

#include <mutex>
#include <string>
#include <vector>

namespace tonquill::bench
{

// The options every compile got before.
inline std::vector<std::string> baseOptions (const std::string& libraryDir)
{
    return { "-I", libraryDir, "-ct", "1", "-ftz", "2", "-t", "30" };
}

// The memory check's child on the pinned source; false when it failed.
inline bool memoryCheckChild (const std::string& pinned)
{
    PrivateTextFile file ("tonquill.dsp", pinned);
    auto arguments = baseOptions (TONQUILL_FAUST_LIBRARY_DIR);
    for (const char* option : { "-lang", "cpp", "-cn", "tonquill" })
        arguments.push_back (option);
    arguments.push_back (file.path);

    // In the source's private folder, as the compiler runs it.
    ArrayMemoryTally tally;
    const auto child = runChildProcess (TONQUILL_FAUST_COMMAND, arguments, 30.0,
                                        [&tally] (const char* data, size_t size) { tally.add (data, size); }, file.folder);
    tally.finish();
    return child.outcome == ChildResult::Outcome::Exited && child.exitCode == 0;
}

// libfaust's factory from the pinned source under the compile lock, then its deletion.
inline bool libfaustCompile (const std::string& pinned, Backend backend, std::string& error)
{
    const auto options = baseOptions (TONQUILL_FAUST_LIBRARY_DIR);
    std::vector<const char*> argv;
    for (const auto& o : options)
        argv.push_back (o.c_str());

    std::lock_guard<std::recursive_mutex> lock (faustLock());
    if (backend == Backend::Compiled)
    {
        auto* factory = createDSPFactoryFromString ("tonquill", pinned, static_cast<int> (argv.size()), argv.data(), "", error, -1);
        if (factory == nullptr)
            return false;
        deleteDSPFactory (factory);
        return true;
    }
    auto* factory = createInterpreterDSPFactoryFromString ("tonquill", pinned, static_cast<int> (argv.size()), argv.data(), error);
    if (factory == nullptr)
        return false;
    deleteInterpreterDSPFactory (factory);
    return true;
}

} // namespace tonquill::bench
