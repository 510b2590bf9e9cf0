#include "FaustCompiler.h"

#include "ChildProcess.h"
#include "EffectInstance.h"
#include "LibraryLoads.h"
#include "LoadGuard.h"

#include <faust/dsp/interpreter-dsp.h>
#include <faust/dsp/llvm-dsp.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <limits>
#include <regex>
#include <vector>

#include <dlfcn.h>
#include <sys/mman.h>
#include <unistd.h>

#ifndef TONQUILL_FAUST_COMMAND
 #define TONQUILL_FAUST_COMMAND "/usr/bin/faust"
#endif

namespace tonquill
{
namespace
{
const char* const dspName = "tonquill";
const char* const didNotCompile = "The code did not compile.";
const char* const compilerNotStarted = "The Faust compiler could not be started.";
const char* const compilerTimedOut = "The code took longer than 30 seconds to compile.";
const char* const compilerCrashed = "The Faust compiler stopped unexpectedly while compiling the code.";

constexpr double defaultTimeLimitSeconds = 30.0;

// Longest line prefix the memory check reads: a declaration it counts is far shorter,
// and std::regex recurses once per character it consumes.
constexpr size_t maxLineChars = 512;

std::atomic<bool> interpreterForced { false };
std::atomic<double> timeLimitSeconds { defaultTimeLimitSeconds };

// Guarded by faustLock().
std::string& faustCommandOverride()
{
    static std::string path;
    return path;
}

std::vector<std::string> baseOptions (const std::string& libraryDir)
{
    return { "-I", libraryDir, "-ct", "1", "-ftz", "2", "-t", "30" };
}

const std::regex& arrayDeclaration()
{
    static const std::regex buffer (R"re(^\s*(?:static\s+)?(float|double|int|FAUSTFLOAT)\s+\w+\[(\d+)\];)re",
                                    std::regex::ECMAScript);
    return buffer;
}

std::uint64_t saturatingAdd (std::uint64_t a, std::uint64_t b)
{
    return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

std::uint64_t saturatingMultiply (std::uint64_t a, std::uint64_t b)
{
    return (b != 0 && a > std::numeric_limits<std::uint64_t>::max() / b) ? std::numeric_limits<std::uint64_t>::max() : a * b;
}

std::string replaceAll (std::string text, const std::string& what, const std::string& with)
{
    if (what.empty())
        return text;
    for (size_t at = text.find (what); at != std::string::npos; at = text.find (what, at + with.size()))
        text.replace (at, what.size(), with);
    return text;
}

struct Generation
{
    bool ok = false;
    std::string error;
    std::uint64_t arrayBytes = 0;
};

// Generates the C++ text with the faust command in a child process and measures its arrays.
Generation measureEffectMemory (const std::string& pinned, const std::string& libraryDir)
{
    Generation g;

    PrivateTextFile file (std::string (dspName) + ".dsp", pinned);
    if (! file.ok())
    {
        g.error = compilerNotStarted;
        return g;
    }

    auto arguments = baseOptions (libraryDir);
    for (const char* option : { "-lang", "cpp", "-cn", dspName })
        arguments.push_back (option);
    arguments.push_back (file.path);

    const auto& overridden = faustCommandOverride();
    const std::string command = overridden.empty() ? std::string (TONQUILL_FAUST_COMMAND) : overridden;

    // Run in the private folder: faust looks in its working directory before -I for a load
    // that is not pinned.
    ArrayMemoryTally tally;
    std::uint64_t outputBytes = 0;
    const auto child = runChildProcess (command, arguments, timeLimitSeconds.load(), [&] (const char* data, size_t size)
    {
        tally.add (data, size);
        outputBytes += size;
    }, file.folder);
    tally.finish();

    // Messages name the source as an in-process compile would.
    const auto message = replaceAll (child.errors, file.path, dspName);
    const auto failed = [&g, &message]
    {
        g.error = message.empty() ? didNotCompile : message;
        return g;
    };

    switch (child.outcome)
    {
        case ChildResult::Outcome::NotStarted:
            g.error = compilerNotStarted;
            return g;

        case ChildResult::Outcome::TimedOut:
            g.error = compilerTimedOut;
            return g;

        case ChildResult::Outcome::Signalled:
            // SIGALRM is the faust command's own "-t" limit.
            g.error = child.signal == SIGALRM ? compilerTimedOut : compilerCrashed;
            return g;

        case ChildResult::Outcome::Exited:
            if (child.exitCode != 0 || outputBytes == 0)
                return failed();
            break;

        case ChildResult::Outcome::Unknown:
            // Someone else reaped the child: judge by what it wrote.
            if (! child.errors.empty() || outputBytes == 0)
                return failed();
            break;
    }

    g.ok = true;
    g.arrayBytes = tally.bytes();
    return g;
}

double millisecondsSince (std::chrono::steady_clock::time_point start)
{
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds> (std::chrono::steady_clock::now() - start).count();
    return static_cast<double> (ns) / 1000000.0;
}

::dsp_factory* asFactory (void* factory, Backend backend)
{
    if (backend == Backend::Compiled)
        return static_cast<llvm_dsp_factory*> (factory);
    return static_cast<interpreter_dsp_factory*> (factory);
}

void deleteFactory (void* factory, Backend backend)
{
    if (factory == nullptr)
        return;
    if (backend == Backend::Compiled)
        deleteDSPFactory (static_cast<llvm_dsp_factory*> (factory));
    else
        deleteInterpreterDSPFactory (static_cast<interpreter_dsp_factory*> (factory));
}
} // namespace

std::recursive_mutex& faustLock()
{
    static std::recursive_mutex lock;
    return lock;
}

const char* backendName (Backend backend)
{
    switch (static_cast<int> (backend))
    {
        case 1: return "Compiled";
        case 2: return "Interpreter";
        default: return "Auto";
    }
}

bool hostAllowsCompiledCode()
{
    if (interpreterForced.load())
        return false;

    const long pageSize = ::sysconf (_SC_PAGESIZE);
    const size_t size = pageSize > 0 ? static_cast<size_t> (pageSize) : 4096;

    void* page = ::mmap (nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (page == MAP_FAILED)
        return false;

    const bool executable = ::mprotect (page, size, PROT_READ | PROT_EXEC) == 0;
    ::munmap (page, size);
    return executable;
}

CompiledEffect::CompiledEffect (Key, void* factory_, Backend backend_)
    : factory (factory_), backend (backend_)
{
}

CompiledEffect::~CompiledEffect()
{
    std::lock_guard<std::recursive_mutex> lock (faustLock());
    deleteFactory (factory, backend);
}

CompileResult CompiledEffect::compile (const std::string& source, Backend backend, const std::string& libraryDir)
{
    CompileResult result;
    const auto start = std::chrono::steady_clock::now();

    std::lock_guard<std::recursive_mutex> lock (faustLock());

    try
    {
        for (const auto& name : loadedLibraryNames (source))
        {
            std::error_code ec;
            const auto status = std::filesystem::status (std::filesystem::path (libraryDir) / name, ec);
            if (! std::filesystem::is_regular_file (status))
            {
                result.error = name + " is not one of the libraries bundled with Tonquill.";
                return result;
            }
        }

        const auto pinned = pinLibraryLoads (source, libraryDir);
        if (auto forbidden = findForbiddenLoad (pinned, libraryDir); ! forbidden.empty())
        {
            result.error = std::move (forbidden);
            return result;
        }

        static const bool multiThreadReady = startMTDSPFactories();
        (void) multiThreadReady;

        // JIT code finds its maths functions in the global symbol scope, which lacks libm
        // when a host that doesn't link it loads us privately. The handle is kept for good.
        static const bool mathVisible = ::dlopen ("libm.so.6", RTLD_NOW | RTLD_GLOBAL | RTLD_NOLOAD) != nullptr;
        (void) mathVisible;

        if (backend == Backend::Auto)
            backend = hostAllowsCompiledCode() ? Backend::Compiled : Backend::Interpreter;
        const Backend resolved = backend == Backend::Compiled ? Backend::Compiled : Backend::Interpreter;

        const auto generation = measureEffectMemory (pinned, libraryDir);
        if (! generation.ok)
        {
            result.error = generation.error;
            return result;
        }
        if (generation.arrayBytes > ArrayMemoryTally::limitBytes)
        {
            result.error = "The effect needs " + std::to_string (generation.arrayBytes / 1048576)
                         + " MB of memory, over the 256 MB limit. Use shorter delays or smaller tables.";
            return result;
        }

        const auto options = baseOptions (libraryDir);
        std::vector<const char*> argv;
        for (const auto& o : options)
            argv.push_back (o.c_str());

        std::string error;
        void* factory = nullptr;
        if (resolved == Backend::Compiled)
            factory = createDSPFactoryFromString (dspName, pinned, static_cast<int> (argv.size()), argv.data(), "", error, -1);
        else
            factory = createInterpreterDSPFactoryFromString (dspName, pinned, static_cast<int> (argv.size()), argv.data(), error);

        result.compileMs = millisecondsSince (start);

        if (factory == nullptr)
        {
            result.error = error.empty() ? didNotCompile : error;
            return result;
        }

        try
        {
            result.effect = std::make_shared<const CompiledEffect> (Key(), factory, resolved);
        }
        catch (...)
        {
            deleteFactory (factory, resolved);
            throw;
        }
    }
    catch (...)
    {
        result.effect.reset();
        result.error = didNotCompile;
    }

    return result;
}

std::unique_ptr<EffectInstance> CompiledEffect::createInstance (double sampleRate, std::string& error) const
{
    std::lock_guard<std::recursive_mutex> lock (faustLock());

    ::dsp* dsp = nullptr;
    try
    {
        dsp = asFactory (factory, backend)->createDSPInstance();
    }
    catch (...)
    {
        dsp = nullptr;
    }

    if (dsp == nullptr)
    {
        error = "The compiled effect could not be started.";
        return {};
    }

    const int inputs = dsp->getNumInputs();
    const int outputs = dsp->getNumOutputs();
    if (inputs != 2 || outputs != 2)
    {
        error = "The effect must have exactly 2 inputs and 2 outputs, but it has " + std::to_string (inputs) + " in and "
              + std::to_string (outputs) + " out. For a mono effect, use: process = par(i, 2, fx);";
        delete dsp;
        return {};
    }

    std::unique_ptr<EffectInstance> instance;
    try
    {
        instance = std::make_unique<EffectInstance> (shared_from_this(), dsp);
    }
    catch (...)
    {
        delete dsp;
        error = "The compiled effect could not be started.";
        return {};
    }

    // A sound file would be read through a pointer nothing ever sets.
    if (instance->needsSoundfile)
    {
        error = "The effect uses a sound file, which Tonquill does not support.";
        return {};
    }

    // An init that divides by zero at this rate leaves nothing to start; the dsp is deleted.
    instance->prepare (sampleRate);
    if (instance->broken)
    {
        error = startTrapMessage (sampleRate);
        return {};
    }
    return instance;
}

void ArrayMemoryTally::add (const char* data, size_t size)
{
    while (size > 0)
    {
        const auto* lineFeed = static_cast<const char*> (std::memchr (data, '\n', size));
        const size_t length = lineFeed != nullptr ? static_cast<size_t> (lineFeed - data) : size;

        if (line.size() < maxLineChars)
            line.append (data, std::min (length, maxLineChars - line.size()));

        if (lineFeed == nullptr)
            return;

        countLine();
        data += length + 1;
        size -= length + 1;
    }
}

void ArrayMemoryTally::finish()
{
    if (! line.empty())
        countLine();
}

void ArrayMemoryTally::countLine()
{
    // Only a line with a bracket can declare an array.
    if (line.find ('[') != std::string::npos)
    {
        std::smatch match;
        if (std::regex_search (line, match, arrayDeclaration()))
        {
            std::uint64_t count = 0;
            for (const char c : std::string (match[2].first, match[2].second))
                count = saturatingAdd (saturatingMultiply (count, 10), static_cast<std::uint64_t> (c - '0'));

            const std::uint64_t elementBytes = match[1] == "double" ? 8 : 4;
            total = saturatingAdd (total, saturatingMultiply (count, elementBytes));
        }
    }
    line.clear();
}

void CompilerTestHooks::forceInterpreter (bool force)
{
    interpreterForced.store (force);
}

void CompilerTestHooks::setTimeLimit (double seconds)
{
    timeLimitSeconds.store (seconds > 0.0 ? seconds : defaultTimeLimitSeconds);
}

void CompilerTestHooks::setFaustCommand (const std::string& path)
{
    std::lock_guard<std::recursive_mutex> lock (faustLock());
    faustCommandOverride() = path;
}

} // namespace tonquill
