#pragma once

// Helpers shared by the engine tests.

#include "EffectInstance.h"
#include "FaustCompiler.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <stdlib.h>

#ifndef TONQUILL_FAUST_LIBRARY_DIR
 #error "TONQUILL_FAUST_LIBRARY_DIR must name the folder of the plug-in's Faust library set"
#endif

namespace tonquill
{
// Back ends by name in test messages.
inline void PrintTo (Backend backend, std::ostream* out)
{
    *out << backendName (backend);
}
} // namespace tonquill

namespace tonquill::test
{

// A fresh folder removed with everything in it.
struct TempFolder
{
    std::filesystem::path path;

    TempFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "tonquill-test-XXXXXX").string();
        if (::mkdtemp (pattern.data()) != nullptr)
            path = pattern;
    }

    ~TempFolder()
    {
        std::error_code ec;
        std::filesystem::remove_all (path, ec);
    }

    std::filesystem::path write (const std::string& name, const std::string& text, bool executable = false) const
    {
        const auto file = path / name;
        std::ofstream (file) << text;
        if (executable)
            std::filesystem::permissions (file, std::filesystem::perms::owner_all);
        return file;
    }
};


inline double secondsSince (std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
}

// The library folder the tests compile against: the plug-in's set, pinned to this folder.
inline std::string libraryDir()
{
    return TONQUILL_FAUST_LIBRARY_DIR;
}

// The two real back ends, for tests that must hold on each.
inline const std::vector<Backend>& bothBackends()
{
    static const std::vector<Backend> backends { Backend::Compiled, Backend::Interpreter };
    return backends;
}

// A compile and, when it succeeded, one instance made from it.
struct Built
{
    CompileResult compiled;
    std::unique_ptr<EffectInstance> instance;
    std::string error;    // the compile's error, else the instance's; empty when both worked

    explicit operator bool() const { return instance != nullptr; }
};

// Compiles a source against libraryDir() on one back end and makes an instance at sampleRate.
inline Built build (const std::string& source, Backend backend = Backend::Compiled, double sampleRate = 48000.0)
{
    Built b;
    b.compiled = CompiledEffect::compile (source, backend, libraryDir());
    if (b.compiled.effect == nullptr)
    {
        b.error = b.compiled.error;
        return b;
    }
    b.instance = b.compiled.effect->createInstance (sampleRate, b.error);
    return b;
}

// A source that imports the standard libraries before the given lines.
inline std::string withStdfaust (const std::string& lines)
{
    return "import(\"stdfaust.lib\");\n" + lines + "\n";
}

// Runs an instance over two input channels in blocks; returns the two output channels.
inline std::pair<std::vector<float>, std::vector<float>> render (EffectInstance& instance,
                                                                 std::vector<float> left,
                                                                 std::vector<float> right,
                                                                 int blockSize = 64)
{
    const size_t length = std::min (left.size(), right.size());
    std::vector<float> outLeft (length), outRight (length);
    for (size_t start = 0; start < length; start += static_cast<size_t> (blockSize))
    {
        const int n = static_cast<int> (std::min (length - start, static_cast<size_t> (blockSize)));
        float* inputs[2] = { left.data() + start, right.data() + start };
        float* outputs[2] = { outLeft.data() + start, outRight.data() + start };
        instance.process (inputs, outputs, n);
    }
    return { std::move (outLeft), std::move (outRight) };
}

// The same constant on both input channels.
inline std::pair<std::vector<float>, std::vector<float>> renderConstant (EffectInstance& instance, float value, size_t length = 256)
{
    return render (instance, std::vector<float> (length, value), std::vector<float> (length, value));
}

// While alive, hostAllowsCompiledCode() is false, so Auto picks the interpreter.
struct ForcedInterpreter
{
    ForcedInterpreter() { CompilerTestHooks::forceInterpreter (true); }
    ~ForcedInterpreter() { CompilerTestHooks::forceInterpreter (false); }
};

// While alive, the compile workers are killed after the given time.
struct ShortTimeLimit
{
    explicit ShortTimeLimit (double seconds) { CompilerTestHooks::setTimeLimit (seconds); }
    ~ShortTimeLimit() { CompilerTestHooks::setTimeLimit (0.0); }
};

// While alive, another program stands in for the compiler helper.
struct StandInHelper
{
    explicit StandInHelper (const std::string& path) { CompilerTestHooks::setHelperCommand (path); }
    ~StandInHelper() { CompilerTestHooks::setHelperCommand ({}); }
};

// While alive, each compile worker may use this much address space.
struct MemoryLimit
{
    explicit MemoryLimit (std::uint64_t bytes) { CompilerTestHooks::setMemoryLimit (bytes); }
    ~MemoryLimit() { CompilerTestHooks::setMemoryLimit (0); }
};

} // namespace tonquill::test
