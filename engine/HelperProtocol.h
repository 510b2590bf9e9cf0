#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tonquill
{

// A build the host asks of the compiler helper, and the helper of one of its workers.
struct HelperRequest
{
    enum class Job : int
    {
        Whole = 0,     // the host's request: everything below that the back end needs
        Text = 1,      // C++ text for the memory check only
        Machine = 2,   // LLVM machine code only
        Bytecode = 3   // interpreter bytecode, numbers in full, and the memory check
    };

    std::uint64_t id = 0;
    Job job = Job::Whole;
    bool interpreter = false;
    double limitSeconds = 30.0;
    std::uint64_t memoryLimitBytes = 0;
    std::string libraryDir;
    std::string source;    // pinned to the library folder
};

// What came of it.
struct HelperReply
{
    enum class Outcome : int
    {
        Built = 0,
        SourceFailed = 1,   // the front end or the C++ text failed; message is libfaust's
        BackendFailed = 2,  // the back end's factory failed; message is libfaust's
        TimedOut = 3,
        OutOfMemory = 4,    // went over the memory limit
        Crashed = 5,        // a worker ended without a reply
        Unanswered = 6      // the helper itself could not be started, stopped or hung
    };

    std::uint64_t id = 0;
    Outcome outcome = Outcome::Crashed;
    std::string message;

    // The fixed arrays of the C++ text, and the static tables among them.
    std::uint64_t arrayBytes = 0;
    std::uint64_t staticBytes = 0;

    // Machine code or bytecode, as the host's readers take it.
    std::string code;
};

// Frames on a pipe: an eight-byte little-endian length, then that many bytes.
constexpr std::uint64_t maxFrameBytes = std::uint64_t (1) << 30;

std::string frameOf (const HelperRequest& request);
std::string frameOf (const HelperReply& reply);

// The body of a frame, without its length. False when it is not one.
bool parse (const std::string& body, HelperRequest& request);
bool parse (const std::string& body, HelperReply& reply);

// Appends what the non-blocking descriptor holds now; false once it is at its end or broken.
bool readAvailable (int fd, std::string& into);

// Splits what arrives on a pipe into frame bodies.
class FrameReader
{
public:
    void add (const char* data, size_t size);

    // The next whole frame's body; false when none is complete yet.
    bool next (std::string& body);

    // A length over maxFrameBytes arrived: nothing after it can be read.
    bool broken() const { return isBroken; }

private:
    std::string pending;
    size_t consumed = 0;
    bool isBroken = false;
};

} // namespace tonquill
