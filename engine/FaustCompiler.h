#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace tonquill
{

class EffectInstance;
class CompiledEffect;

enum class Backend : int
{
    Auto = 0,
    Compiled = 1,    // LLVM just-in-time
    Interpreter = 2
};

struct CompileResult
{
    std::shared_ptr<const CompiledEffect> effect;
    std::string error;
    double compileMs = 0.0;
};

// A libfaust factory of either back end. Made only by compile(); immutable.
class CompiledEffect : public std::enable_shared_from_this<CompiledEffect>
{
public:
    class Key
    {
        friend class CompiledEffect;
        Key() {}    // user-provided, so Key{} cannot be written outside CompiledEffect
    };

    CompiledEffect (Key, void* factory, Backend backend);
    ~CompiledEffect();

    CompiledEffect (const CompiledEffect&) = delete;
    CompiledEffect& operator= (const CompiledEffect&) = delete;

    // Library check, pinning, memory check and factory creation. The compiler helper's workers
    // do all of the compiling, each under the time and memory limits, without faustLock(); the
    // lock is held only while libfaust loads their machine code or bytecode. A source compiled
    // before in this process for the same back end reuses that factory.
    static CompileResult compile (const std::string& source, Backend backend, const std::string& libraryDir);

    std::unique_ptr<EffectInstance> createInstance (double sampleRate, std::string& error) const;

    void* const factory;
    const Backend backend;
};

const char* backendName (Backend backend);

// Starts the compiler helper now, so that it is warm by the first build.
void startCompilerEarly();

// True when code generated at run time may execute in this process.
bool hostAllowsCompiledCode();

// The process-wide recursive lock around libfaust factory and instance creation and deletion.
std::recursive_mutex& faustLock();

// Settings that only tests change.
struct CompilerTestHooks
{
    // While set, hostAllowsCompiledCode() answers false, so Auto picks the interpreter.
    static void forceInterpreter (bool force);

    // Wall-clock limit for the compile workers; 0 restores the default of 30 seconds.
    static void setTimeLimit (double seconds);

    // Program started as the compiler helper; empty restores the one shipped beside the engine.
    // Stops the running helper and forgets every kept effect, so the next compiles use it.
    static void setHelperCommand (const std::string& path);

    // Address-space limit of each compile worker; 0 restores the default of 2 GiB. Forgets
    // every kept effect.
    static void setMemoryLimit (std::uint64_t bytes);
};

} // namespace tonquill
