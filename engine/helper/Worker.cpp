#include "Worker.h"

#include "ArrayMemoryTally.h"

#include <faust/dsp/interpreter-dsp.h>
#include <faust/dsp/libfaust-box.h>
#include <faust/dsp/llvm-dsp.h>

#include <cmath>
#include <cstdio>
#include <csignal>
#include <cstdlib>
#include <locale>
#include <new>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace tonquill::helper
{
namespace
{
const char* const didNotCompile = "The code did not compile.";

std::vector<std::string> optionsFor (const std::string& libraryDir)
{
    return { "-I", libraryDir, "-ct", "1", "-ftz", "2" };
}

struct Argv
{
    explicit Argv (const std::vector<std::string>& options)
    {
        for (const auto& o : options)
            pointers.push_back (o.c_str());
    }
    int count() const { return static_cast<int> (pointers.size()); }
    const char** data() { return pointers.data(); }

    std::vector<const char*> pointers;
};

HelperReply failed (HelperReply::Outcome outcome, std::string message)
{
    HelperReply reply;
    reply.outcome = outcome;
    reply.message = message.empty() ? std::string (didNotCompile) : std::move (message);
    return reply;
}

// Prints every real number with the digits that read it back exactly, whatever the stream's
// precision.
struct FullPrecision : std::num_put<char>
{
    iter_type do_put (iter_type out, std::ios_base&, char, double value) const override
    {
        char text[64];
        const int n = std::snprintf (text, sizeof (text), "%.17g", value);
        for (int i = 0; i < n; ++i)
            *out++ = text[i];
        return out;
    }

    iter_type do_put (iter_type out, std::ios_base& stream, char fill, long double value) const override
    {
        return do_put (out, stream, fill, static_cast<double> (value));
    }
};

// libfaust's box API needs its context around every call.
struct BoxContext
{
    BoxContext() { createLibContext(); }
    ~BoxContext() { destroyLibContext(); }
};

// Front end and C++ text, in the box API's context; the tally is taken from the text.
bool generateText (const HelperRequest& request, ArrayMemoryTally& tally, std::string& error)
{
    BoxContext context;
    auto options = optionsFor (request.libraryDir);
    Argv argv (options);
    int inputs = 0, outputs = 0;
    Box box = DSPToBoxes ("tonquill", request.source, argv.count(), argv.data(), &inputs, &outputs, error);
    if (box == nullptr)
        return false;

    options.insert (options.end(), { "-cn", "tonquill" });
    Argv textArgv (options);
    const auto text = createSourceFromBoxes ("tonquill", box, "cpp", textArgv.count(), textArgv.data(), error);
    if (text.empty())
        return false;

    tally.add (text.data(), text.size());
    tally.finish();
    return true;
}

// The box API leaves some front-end errors unsaid; a compile from source says them. Outside
// the box API's context.
HelperReply sourceFailed (const HelperRequest& request, std::string error)
{
    if (error.empty())
    {
        const auto options = optionsFor (request.libraryDir);
        Argv argv (options);
        if (auto* factory = createInterpreterDSPFactoryFromString ("tonquill", request.source, argv.count(), argv.data(), error))
            deleteInterpreterDSPFactory (factory);
    }
    return failed (HelperReply::Outcome::SourceFailed, error);
}

HelperReply textJob (const HelperRequest& request)
{
    std::string error;
    ArrayMemoryTally tally;
    if (! generateText (request, tally, error))
        return sourceFailed (request, error);

    HelperReply reply;
    reply.outcome = HelperReply::Outcome::Built;
    reply.arrayBytes = tally.bytes();
    reply.staticBytes = tally.staticBytes();
    return reply;
}

HelperReply machineJob (const HelperRequest& request)
{
    const auto options = optionsFor (request.libraryDir);
    Argv argv (options);
    std::string error;
    auto* factory = createDSPFactoryFromString ("tonquill", request.source, argv.count(), argv.data(), "", error, -1);
    if (factory == nullptr)
        return failed (HelperReply::Outcome::BackendFailed, error);

    HelperReply reply;
    reply.outcome = HelperReply::Outcome::Built;
    reply.code = writeDSPFactoryToMachine (factory, "");
    deleteDSPFactory (factory);
    if (reply.code.empty() || reply.code.size() + 256 > maxFrameBytes)
        return failed (HelperReply::Outcome::BackendFailed, {});
    return reply;
}

HelperReply bytecodeJob (const HelperRequest& request)
{
    auto reply = textJob (request);
    if (reply.outcome != HelperReply::Outcome::Built || reply.arrayBytes > ArrayMemoryTally::limitBytes)
        return reply;    // the host refuses it by the tally; no factory needed

    // From the source, not the boxes: built from boxes, inputs the effect discards are lost.
    const auto options = optionsFor (request.libraryDir);
    Argv argv (options);
    std::string error;
    auto* factory = createInterpreterDSPFactoryFromString ("tonquill", request.source, argv.count(), argv.data(), error);
    if (factory == nullptr)
    {
        reply.outcome = HelperReply::Outcome::BackendFailed;
        reply.message = error.empty() ? std::string (didNotCompile) : error;
        return reply;
    }

    // The writer prints numbers through a stream, with seven digits: all of them here.
    {
        const auto previous = std::locale::global (std::locale (std::locale::classic(), new FullPrecision));
        reply.code = writeInterpreterDSPFactoryToBitcode (factory);
        std::locale::global (previous);
    }
    deleteInterpreterDSPFactory (factory);
    return reply;
}

std::uint64_t memoryLimit = 0;

// Address space in use now, from /proc; 0 when it can't be read. Async-signal-safe.
std::uint64_t addressSpaceBytes()
{
    const int fd = ::open ("/proc/self/statm", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    char text[64];
    const auto n = ::read (fd, text, sizeof (text) - 1);
    ::close (fd);
    std::uint64_t pages = 0;
    for (ssize_t i = 0; i < n && text[i] >= '0' && text[i] <= '9'; ++i)
        pages = pages * 10 + static_cast<std::uint64_t> (text[i] - '0');
    const long pageSize = ::sysconf (_SC_PAGESIZE);
    return pages * static_cast<std::uint64_t> (pageSize > 0 ? pageSize : 4096);
}

// A crash with most of the limit in use is the limit's doing: an allocation failed.
void onCrash (int signal)
{
    if (memoryLimit > 0 && addressSpaceBytes() >= memoryLimit / 2)
        ::_exit (outOfMemoryExit);
    ::signal (signal, SIG_DFL);
    ::raise (signal);
}

void onOutOfMemory()
{
    ::_exit (outOfMemoryExit);
}

// The most address space this process has had, from /proc; 0 when it can't be read.
std::uint64_t peakAddressSpaceBytes()
{
    std::FILE* status = std::fopen ("/proc/self/status", "r");
    if (status == nullptr)
        return 0;
    char line[256];
    unsigned long long kilobytes = 0;
    while (std::fgets (line, sizeof (line), status) != nullptr)
        if (std::sscanf (line, "VmPeak: %llu kB", &kilobytes) == 1)
            break;
    std::fclose (status);
    return static_cast<std::uint64_t> (kilobytes) * 1024;
}

HelperReply runJobOnce (const HelperRequest& request)
{
    switch (request.job)
    {
        case HelperRequest::Job::Text: return textJob (request);
        case HelperRequest::Job::Machine: return machineJob (request);
        case HelperRequest::Job::Bytecode: return bytecodeJob (request);
        case HelperRequest::Job::Whole:
        default: return failed (HelperReply::Outcome::Crashed, {});
    }
}
} // namespace

void warmUp (const std::string& libraryDir)
{
    HelperRequest request;
    request.libraryDir = libraryDir;
    request.source = "process = _, _;";
    machineJob (request);
    textJob (request);
    bytecodeJob (request);
}

HelperReply runJob (const HelperRequest& request)
{
    try
    {
        auto reply = runJobOnce (request);

        // libfaust may say an allocation failed in words of its own.
        constexpr std::uint64_t nearTheLimit = 32u << 20;
        if (reply.outcome != HelperReply::Outcome::Built && memoryLimit > 0
            && peakAddressSpaceBytes() + nearTheLimit >= memoryLimit)
            return failed (HelperReply::Outcome::OutOfMemory, {});
        return reply;
    }
    catch (const std::bad_alloc&)
    {
        ::_exit (outOfMemoryExit);
    }
    catch (...)
    {
        return failed (request.job == HelperRequest::Job::Machine ? HelperReply::Outcome::BackendFailed
                                                                  : HelperReply::Outcome::SourceFailed, {});
    }
}

void limitWorker (const HelperRequest& request)
{
    memoryLimit = request.memoryLimitBytes;
    if (memoryLimit > 0)
    {
        const rlimit limit { memoryLimit, memoryLimit };
        ::setrlimit (RLIMIT_AS, &limit);
    }
    std::set_new_handler (onOutOfMemory);

    // The helper kills a worker at the limit; this is the worker's own backstop.
    ::alarm (static_cast<unsigned> (std::ceil (request.limitSeconds)) + 2);

    static char stack[65536];
    stack_t alternate {};
    alternate.ss_sp = stack;
    alternate.ss_size = sizeof (stack);
    ::sigaltstack (&alternate, nullptr);

    struct sigaction action {};
    action.sa_handler = onCrash;
    action.sa_flags = SA_ONSTACK | SA_RESETHAND;
    sigemptyset (&action.sa_mask);
    for (int s : { SIGSEGV, SIGBUS, SIGABRT, SIGILL, SIGFPE })
        ::sigaction (s, &action, nullptr);
}

} // namespace tonquill::helper
