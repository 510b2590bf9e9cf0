// libFuzzer target: the source check and, for what passes it, the whole compile with an
// instance made from the result. Every input must end as a value: a compiled effect or a message.
#include "EffectInstance.h"
#include "FaustCompiler.h"
#include "SourceCheck.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#ifndef TONQUILL_FAUST_LIBRARY_DIR
 #error "TONQUILL_FAUST_LIBRARY_DIR must name the pinned library folder"
#endif

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const std::string source (reinterpret_cast<const char*> (data), size);
    if (! tonquill::checkSource (source).ok)
        return 0;

    // Odd lengths go to the interpreter, so both back ends see mutated sources.
    const auto backend = (size & 1) != 0 ? tonquill::Backend::Interpreter : tonquill::Backend::Compiled;
    const auto compiled = tonquill::CompiledEffect::compile (source, backend, TONQUILL_FAUST_LIBRARY_DIR);
    if (compiled.effect == nullptr)
    {
        if (compiled.error.empty())
            std::abort();
        return 0;
    }

    std::string error;
    const auto instance = compiled.effect->createInstance (48000.0, error);
    if (instance == nullptr && error.empty())
        std::abort();
    return 0;
}
