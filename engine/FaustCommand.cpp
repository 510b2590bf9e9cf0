/*
 * Runs the faust command on one source as two child processes and turns their results into a
 * GeneratedCode. The first child's C++ text is streamed through counters rather than kept, giving
 * the array sizes and, for the interpreter, the number literals; the second writes the loadable
 * form to a file in the source's folder. Once both have ended, the first is judged before the
 * second, and an empty error string means that step succeeded. For the interpreter, the literals
 * gathered from the text are then used to restore precision in the bytecode read back from the
 * file.
 */
#include "FaustCommand.h"

#include "ArrayMemoryTally.h"
#include "BytecodePrecision.h"

#include <csignal>
#include <fstream>
#include <iterator>
#include <system_error>

#include <sys/stat.h>

namespace tonquill
{
namespace
{
const char* const didNotCompile = "The code did not compile.";
const char* const compilerNotStarted = "The Faust compiler could not be started.";
const char* const compilerTimedOut = "The code took longer than 30 seconds to compile.";
const char* const compilerCrashed = "The Faust compiler stopped unexpectedly while compiling the code.";

// The search resumes after the inserted text, so a replacement that contains the searched text is
// not replaced again. An empty search text would match at every position, hence the early return.
std::string replaceAll (std::string text, const std::string& what, const std::string& with)
{
    if (what.empty())
        return text;
    for (size_t at = text.find (what); at != std::string::npos; at = text.find (what, at + with.size()))
        text.replace (at, what.size(), with);
    return text;
}

// Why a run did not give what was asked of it; empty when it did.
std::string failureOf (const ChildResult& child, bool producedOutput, const std::string& sourcePath)
{
    const auto message = replaceAll (child.errors, sourcePath, "tonquill");
    const auto failed = [&message] { return message.empty() ? std::string (didNotCompile) : message; };

    switch (child.outcome)
    {
        case ChildResult::Outcome::NotStarted:
            return compilerNotStarted;

        case ChildResult::Outcome::TimedOut:
            return compilerTimedOut;

        case ChildResult::Outcome::Signalled:
            // SIGALRM is the faust command's own "-t" limit.
            return child.signal == SIGALRM ? compilerTimedOut : compilerCrashed;

        case ChildResult::Outcome::Exited:
            // A clean exit without output still counts as a failure, and the fixed message stands
            // in when the child printed no errors.
            return child.exitCode != 0 || ! producedOutput ? failed() : std::string();

        case ChildResult::Outcome::Unknown:
            // Someone else reaped the child: judge by what it wrote.
            return ! child.errors.empty() || ! producedOutput ? failed() : std::string();

        case ChildResult::Outcome::Abandoned:
        default:
            return didNotCompile;
    }
}

// Gives 0 for a missing path or anything but a regular file, which generateCode takes as no
// output.
std::uint64_t fileSize (const std::string& path)
{
    struct stat info {};
    if (::stat (path.c_str(), &info) != 0 || ! S_ISREG (info.st_mode))
        return 0;
    return static_cast<std::uint64_t> (info.st_size);
}
} // namespace

std::vector<std::string> baseOptions (const std::string& libraryDir)
{
    return { "-I", libraryDir, "-ct", "1", "-ftz", "2", "-t", "30" };
}

GeneratedCode generateCode (const PrivateTextFile& source,
                            const std::string& libraryDir,
                            Backend backend,
                            const std::string& command,
                            double limitSeconds)
{
    GeneratedCode code;

    ChildRun text { command, baseOptions (libraryDir), {}, true };
    for (const char* option : { "-lang", "cpp", "-cn", "tonquill" })
        text.arguments.push_back (option);
    text.arguments.push_back (source.path);

    const bool jit = backend == Backend::Compiled;
    ArrayMemoryTally tally;
    FloatLiterals literals;
    std::uint64_t textBytes = 0;
    // The lambda captures the counters by reference, so the copy of the run handed to
    // runChildProcesses still fills these locals.
    text.onOutput = [&] (const char* data, size_t size)
    {
        tally.add (data, size);
        if (! jit)
            literals.add (data, size);
        textBytes += size;
    };

    // libfaust's readers expect the LLVM module under faust's default class name.
    code.compiledFile = source.folder + (jit ? "/tonquill.bc" : "/tonquill.fbc");
    ChildRun compiled { command, baseOptions (libraryDir), {}, false };
    for (const char* option : { "-lang", jit ? "llvm" : "interp", "-o" })
        compiled.arguments.push_back (option);
    compiled.arguments.push_back (code.compiledFile);
    compiled.arguments.push_back (source.path);

    // In the private folder: faust looks in its working directory before -I for a load
    // that is not pinned.
    const auto children = runChildProcesses ({ text, compiled }, limitSeconds, source.folder);
    tally.finish();

    // Returning here leaves the sizes at 0 and backendError empty, so sourceError must be read
    // first.
    code.sourceError = failureOf (children[0], textBytes > 0, source.path);
    if (! code.sourceError.empty())
        return code;

    code.arrayBytes = tally.bytes();
    code.staticBytes = tally.staticBytes();
    code.compiledBytes = fileSize (code.compiledFile);
    // The array sizes are already set, so a back end failure still leaves the caller able to
    // report excessive memory.
    code.backendError = failureOf (children[1], code.compiledBytes > 0, source.path);

    if (! jit && code.backendError.empty())
    {
        literals.finish();
        std::ifstream file (code.compiledFile, std::ios::binary);
        code.bytecode.assign (std::istreambuf_iterator<char> (file), std::istreambuf_iterator<char>());
        // False when reading went bad or a number could not be restored; the exit code alone
        // doesn't vouch for the bytecode's precision.
        code.bytecodeExact = ! file.bad() && literals.restorePrecision (code.bytecode);
    }
    return code;
}

} // namespace tonquill
