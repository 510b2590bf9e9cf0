#pragma once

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
        Key() = default;
    };

    CompiledEffect (Key, void* factory, Backend backend);
    ~CompiledEffect();

    CompiledEffect (const CompiledEffect&) = delete;
    CompiledEffect& operator= (const CompiledEffect&) = delete;

    static CompileResult compile (const std::string& source, Backend backend, const std::string& libraryDir);

    std::unique_ptr<EffectInstance> createInstance (double sampleRate, std::string& error) const;

    void* const factory;
    const Backend backend;
};

const char* backendName (Backend backend);

// True when code generated at run time may execute in this process.
bool hostAllowsCompiledCode();

// The process-wide recursive lock around libfaust factory and instance creation and deletion.
std::recursive_mutex& faustLock();

} // namespace tonquill
