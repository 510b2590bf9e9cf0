#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace tonquill
{

struct ChildResult
{
    enum class Outcome : int
    {
        Exited = 0,     // ran to its end; see exitCode
        Signalled = 1,  // ended by a signal it did not get from us; see signal
        TimedOut = 2,   // still running at the limit, killed
        NotStarted = 3, // could not be started
        Unknown = 4     // ended, but its status was taken by someone else (SIGCHLD ignored)
    };

    Outcome outcome = Outcome::NotStarted;
    int exitCode = -1;
    int signal = 0;
    std::string errors;    // standard error, at most maxErrorBytes
};

// Runs one program without a shell and without inheriting any file other than its
// three standard streams (standard input is /dev/null), with default signal handling,
// in a process group of its own, in workingDirectory. Standard output is passed to onOutput
// as it arrives. The child is killed once limitSeconds have passed; it is always reaped
// before this returns.
ChildResult runChildProcess (const std::string& program,
                             const std::vector<std::string>& arguments,
                             double limitSeconds,
                             const std::function<void (const char*, size_t)>& onOutput,
                             const std::string& workingDirectory);

constexpr size_t maxErrorBytes = 65536;

// A file in a fresh private folder (0700, the file 0600), removed with its folder on destruction.
class PrivateTextFile
{
public:
    PrivateTextFile (const std::string& fileName, const std::string& text);
    ~PrivateTextFile();

    PrivateTextFile (const PrivateTextFile&) = delete;
    PrivateTextFile& operator= (const PrivateTextFile&) = delete;

    bool ok() const { return ! path.empty(); }

    std::string folder;
    std::string path;    // empty when the file could not be written
};

} // namespace tonquill
