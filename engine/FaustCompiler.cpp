/*
 * Turns Faust source into a shared CompiledEffect and starts playable instances from it. A compile
 * checks and pins the library loads, settles the back end, then tries the cache; on a miss the
 * helper builds the code and libfaust loads the result into this process. Each CompiledEffect owns
 * one libfaust reference to its factory, so the caller's effect and the cached one can be released
 * independently. Calls that touch libfaust's factories run under faustLock, while the slow helper
 * build runs outside it. Failures come back as a message for the user, not as an exception.
 */
#include "FaustCompiler.h"

#include "ArrayMemoryTally.h"
#include "EffectCache.h"
#include "EffectInstance.h"
#include "CompilerHelper.h"
#include "LibraryLoads.h"
#include "LoadGuard.h"

#include <faust/dsp/interpreter-dsp.h>
#include <faust/dsp/llvm-dsp.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <vector>

#include <dlfcn.h>
#include <sys/mman.h>
#include <unistd.h>

namespace tonquill
{
namespace
{
const char* const didNotCompile = "The code did not compile.";
const char* const compilerNotStarted = "The Faust compiler could not be started.";
const char* const compilerTimedOut = "The code took longer than 30 seconds to compile.";
const char* const compilerCrashed = "The Faust compiler stopped unexpectedly while compiling the code.";
const char* const outOfMemory = "The code needed more than 2 GB of memory to compile.";

constexpr double defaultTimeLimitSeconds = 30.0;

// Written by the test hooks and read by compiles, possibly on other threads, hence atomic. Each
// compile reads the limits once, when it fills its request.
std::atomic<bool> interpreterForced { false };
std::atomic<double> timeLimitSeconds { defaultTimeLimitSeconds };

std::atomic<std::uint64_t> memoryLimitBytes { 0 };

double millisecondsSince (std::chrono::steady_clock::time_point start)
{
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds> (std::chrono::steady_clock::now() - start).count();
    return static_cast<double> (ns) / 1000000.0;
}

::dsp_factory* asFactory (void* factory, Backend backend)
{
    // The void pointer must be cast to the concrete type it was loaded as before it converts to
    // the base class; casting straight to dsp_factory would skip any pointer adjustment. The back
    // end must therefore be the one the factory was loaded with.
    if (backend == Backend::Compiled)
        return static_cast<llvm_dsp_factory*> (factory);
    return static_cast<interpreter_dsp_factory*> (factory);
}

// Gives back one reference; libfaust frees the factory when the last one goes.
void deleteFactory (void* factory, Backend backend)
{
    if (factory == nullptr)
        return;
    if (backend == Backend::Compiled)
        deleteDSPFactory (static_cast<llvm_dsp_factory*> (factory));
    else
        deleteInterpreterDSPFactory (static_cast<interpreter_dsp_factory*> (factory));
}

// Under faustLock(). Loading finished machine code or bytecode starts no process and takes
// milliseconds whatever the source.
void* loadFactory (const std::string& code, Backend backend, std::string& error)
{
    if (backend == Backend::Compiled)
        return readDSPFactoryFromMachine (code, "", error);
    return readInterpreterDSPFactoryFromBitcode (code, error);
}

// One more of libfaust's references to a factory, found by its key. Under faustLock().
void* referenceFactory (void* factory, Backend backend)
{
    if (backend == Backend::Compiled)
        return getDSPFactoryFromSHAKey (static_cast<llvm_dsp_factory*> (factory)->getSHAKey());
    return getInterpreterDSPFactoryFromSHAKey (static_cast<interpreter_dsp_factory*> (factory)->getSHAKey());
}

// Roughly what a factory takes while kept: the JIT's loaded object and its tables grow with
// the machine code, the interpreter's with its bytecode; static tables come on top.
std::uint64_t keptBytes (const HelperReply& reply, Backend backend)
{
    const std::uint64_t size = reply.code.size();
    // For 1000000 bytes of code this gives 4524288 for the JIT and 4000000 for the interpreter,
    // before static tables.
    const std::uint64_t made = backend == Backend::Compiled ? 524288 + 4 * size : 4 * size;
    return made + reply.staticBytes;
}

// What the helper's outcome means to the user; empty when it built.
std::string failureOf (const HelperReply& reply)
{
    using Outcome = HelperReply::Outcome;
    // Source and back end failures pass on the compiler's own message when there is one; a
    // timeout, lack of memory or a crash gets a fixed text.
    switch (reply.outcome)
    {
        case Outcome::Built: return {};
        case Outcome::SourceFailed:
        case Outcome::BackendFailed: return reply.message.empty() ? std::string (didNotCompile) : reply.message;
        case Outcome::TimedOut: return compilerTimedOut;
        case Outcome::OutOfMemory: return outOfMemory;
        case Outcome::Unanswered: return reply.message.empty() ? std::string (compilerNotStarted) : reply.message;
        case Outcome::Crashed:
        default: return compilerCrashed;
    }
}

// Whether the library folder holds every library the source loads; the error names the first it lacks.
bool librariesPresent (const std::string& source, const std::string& libraryDir, std::string& error)
{
    for (const auto& name : loadedLibraryNames (source))
    {
        std::error_code ec;
        // With the error_code overload a missing file doesn't throw; it yields a status that is
        // not a regular file and so ends in the message below. Links are followed.
        const auto status = std::filesystem::status (std::filesystem::path (libraryDir) / name, ec);
        if (! std::filesystem::is_regular_file (status))
        {
            error = name + " is not one of the libraries bundled with Tonquill.";
            return false;
        }
    }
    return true;
}
} // namespace

// Recursive because ~CompiledEffect takes this lock itself: a thread that drops the last reference
// while already holding it would deadlock on a plain mutex. The local static is built on first
// use, so the order of static initialisation doesn't matter.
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

// Finds out by trying: maps one writable page and asks to make it executable, as a JIT must. A
// system policy that forbids this makes mprotect fail, and Auto then falls back to the
// interpreter.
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

// Takes over one libfaust reference that the caller already holds; the destructor gives it back.
// If construction fails before this runs, the reference is still the caller's to release.
CompiledEffect::CompiledEffect (Key, void* factory_, Backend backend_)
    : factory (factory_), backend (backend_)
{
}

CompiledEffect::~CompiledEffect()
{
    std::lock_guard<std::recursive_mutex> lock (faustLock());
    deleteFactory (factory, backend);
}

// Returns either an effect or an error. The compile time is left untouched when the source is
// refused or does not compile.
CompileResult CompiledEffect::compile (const std::string& source, Backend backend, const std::string& libraryDir)
{
    CompileResult result;
    const auto start = std::chrono::steady_clock::now();

    try
    {
        if (! librariesPresent (source, libraryDir, result.error))
            return result;

        const auto pinned = pinLibraryLoads (source, libraryDir);
        if (auto forbidden = findForbiddenLoad (pinned, libraryDir); ! forbidden.empty())
        {
            result.error = std::move (forbidden);
            return result;
        }

        // Auto is settled before the key is made, so a request for Auto and one naming the same
        // back end share a cache entry.
        if (backend == Backend::Auto)
            backend = hostAllowsCompiledCode() ? Backend::Compiled : Backend::Interpreter;
        const Backend resolved = backend == Backend::Compiled ? Backend::Compiled : Backend::Interpreter;

        auto& cache = EffectCache::shared();
        const auto key = EffectCache::keyOf (pinned, libraryDir, resolved);
        if (const auto kept = cache.find (key))
        {
            std::lock_guard<std::recursive_mutex> lock (faustLock());
            // A hit gets a new CompiledEffect with its own reference, so it stays valid after the
            // cache lets go of the kept one. If libfaust no longer knows the key, the code falls
            // through to a full build.
            if (void* factory = referenceFactory (kept->factory, resolved))
            {
                result.effect = std::make_shared<const CompiledEffect> (Key(), factory, resolved);
                result.compileMs = millisecondsSince (start);
                return result;
            }
        }

        HelperRequest request;
        request.interpreter = resolved == Backend::Interpreter;
        request.limitSeconds = timeLimitSeconds.load();
        request.memoryLimitBytes = memoryLimitBytes.load();
        request.libraryDir = libraryDir;
        request.source = pinned;
        // Called without faustLock, so a build that takes seconds doesn't hold up createInstance
        // or the release of other effects.
        const auto reply = CompilerHelper::shared().build (std::move (request));

        // The memory check's verdict comes before the back end's.
        const bool overMemory = reply.arrayBytes > ArrayMemoryTally::limitBytes
                             && (reply.outcome == HelperReply::Outcome::Built || reply.outcome == HelperReply::Outcome::BackendFailed);
        if (overMemory)
        {
            // The division rounds down: 314572800 bytes are reported as 300 MB.
            result.error = "The effect needs " + std::to_string (reply.arrayBytes / 1048576)
                         + " MB of memory, over the 256 MB limit. Use shorter delays or smaller tables.";
            return result;
        }
        if (auto failure = failureOf (reply); ! failure.empty())
        {
            // A source that doesn't compile took no compile time; one that failed later did.
            if (reply.outcome != HelperReply::Outcome::SourceFailed)
                result.compileMs = millisecondsSince (start);
            result.error = std::move (failure);
            return result;
        }

        // Held until the end of the try block, so loading, taking the second reference and caching
        // happen as one step for other threads.
        std::lock_guard<std::recursive_mutex> lock (faustLock());

        // Switches libfaust to its multi-thread mode once per process, before the first factory is
        // loaded.
        static const bool multiThreadReady = startMTDSPFactories();
        (void) multiThreadReady;

        // JIT code finds its maths functions in the global symbol scope, which lacks libm
        // when a host that doesn't link it loads us privately. The handle is kept for good.
        static const bool mathVisible = ::dlopen ("libm.so.6", RTLD_NOW | RTLD_GLOBAL | RTLD_NOLOAD) != nullptr;
        (void) mathVisible;

        std::string error;
        void* factory = loadFactory (reply.code, resolved, error);
        result.compileMs = millisecondsSince (start);

        if (factory == nullptr)
        {
            result.error = error.empty() ? didNotCompile : error;
            return result;
        }

        // Nothing owns the factory until the CompiledEffect exists, so a failed allocation must
        // release it by hand before the exception moves on.
        try
        {
            result.effect = std::make_shared<const CompiledEffect> (Key(), factory, resolved);
        }
        catch (...)
        {
            deleteFactory (factory, resolved);
            throw;
        }

        // The kept effect holds a reference of its own to the factory.
        if (void* kept = referenceFactory (factory, resolved))
        {
            std::shared_ptr<const CompiledEffect> keeper;
            try
            {
                keeper = std::make_shared<const CompiledEffect> (Key(), kept, resolved);
            }
            catch (...)
            {
                deleteFactory (kept, resolved);
                throw;
            }
            // If no second reference was found, the effect is still returned and merely isn't
            // cached.
            cache.keep (key, std::move (keeper), keptBytes (reply, resolved));
        }
    }
    catch (...)
    {
        // The effect may already be set when making the kept one throws, so it is dropped to keep
        // effect and error from being returned together.
        result.effect.reset();
        result.error = didNotCompile;
    }

    return result;
}

// Returns null with the error set on failure. The effect must be owned by a shared_ptr, since the
// instance receives one through shared_from_this and so keeps the factory alive as long as its
// dsp.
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
    // A process of *(0.5) has 1 input and 1 output and is refused; wrapped in par(i, 2, ...) it
    // has 2 of each and passes.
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
        // A constructor that throws never has its destructor run, so the dsp must be deleted here.
        delete dsp;
        error = "The compiled effect could not be started.";
        return {};
    }

    // A sound file would be read through a pointer nothing ever sets.
    if (instance->needsSoundfile)
    {
        // Refused before prepare, so the init of such a dsp never runs.
        error = "The effect uses a sound file, which Tonquill does not support.";
        return {};
    }

    // An init that divides by zero at this rate leaves nothing to start; the dsp is deleted.
    instance->prepare (sampleRate);
    // The result depends on the sample rate, so the same effect may start at another one.
    if (instance->broken)
    {
        error = startTrapMessage (sampleRate);
        return {};
    }
    return instance;
}

// Affects only requests for Auto; an explicit Compiled still uses the JIT. The cache can stay, as
// its key includes the resolved back end.
void CompilerTestHooks::forceInterpreter (bool force)
{
    interpreterForced.store (force);
}

void CompilerTestHooks::setTimeLimit (double seconds)
{
    // Zero, negative and NaN values all fail the comparison and restore the default of 30 seconds.
    timeLimitSeconds.store (seconds > 0.0 ? seconds : defaultTimeLimitSeconds);
}

void CompilerTestHooks::setHelperCommand (const std::string& path)
{
    CompilerHelper::shared().setCommand (path);
    // Without this, a source built earlier would be answered from the cache and never reach the
    // new command.
    EffectCache::shared().clear();
}

void CompilerTestHooks::setMemoryLimit (std::uint64_t bytes)
{
    memoryLimitBytes.store (bytes);
    // The limit isn't part of the cache key, so effects built under the old one have to go.
    EffectCache::shared().clear();
}

void startCompilerEarly()
{
    CompilerHelper::shared().startEarly();
}

} // namespace tonquill
