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
        Unknown = 4,    // ended, but its status was taken by someone else (SIGCHLD ignored)
        Abandoned = 5   // killed because another child whose failure ends the others failed
    };

    Outcome outcome = Outcome::NotStarted;
    int exitCode = -1;
    int signal = 0;
    std::string errors;    // standard error, at most maxErrorBytes

    // Ended by itself, with a failure: a non-zero exit, a signal, or it never started.
    bool failed() const;
};

// One program to run, with what to do with its standard output as it arrives.
struct ChildRun
{
    std::string program;
    std::vector<std::string> arguments;
    std::function<void (const char*, size_t)> onOutput;
    bool failureEndsOthers = false;    // once it has failed, the others' work is of no use
};

// Runs the programs at the same time, each without a shell and without inheriting any file
// other than its three standard streams (standard input is /dev/null), with default signal
// handling, in a process group of its own, in workingDirectory. Every child still running
// once limitSeconds have passed is killed; all are reaped before this returns. The results
// are in the order of the runs.
std::vector<ChildResult> runChildProcesses (const std::vector<ChildRun>& runs,
                                            double limitSeconds,
                                            const std::string& workingDirectory);

// The same for one program.
ChildResult runChildProcess (const std::string& program,
                             const std::vector<std::string>& arguments,
                             double limitSeconds,
                             const std::function<void (const char*, size_t)>& onOutput,
                             const std::string& workingDirectory);

constexpr size_t maxErrorBytes = 65536;

// A fresh private folder (0700) holding one text file (0600). The folder is removed with
// everything in it on destruction, files a child wrote there included.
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
