/*
 * Exports one C function that compiles a small effect, processes a single block and checks a
 * sample of the result. Each stage that can fail returns its own code, 2 to 4, apart from the
 * loader's 10 to 13.
 */
#include "EffectInstance.h"
#include "FaustCompiler.h"

#include <string>
#include <vector>

// Compiles an effect whose JIT code calls libm, then runs it. 0 on success.
extern "C" __attribute__ ((visibility ("default"))) int runMathsEffect (const char* libraryDir)
{
    const auto compiled = tonquill::CompiledEffect::compile ("import(\"stdfaust.lib\");\n"
                                                             "process = par(i, 2, *(0.5) : tan : atan : exp : log);",
                                                             tonquill::Backend::Compiled,
                                                             libraryDir);
    if (compiled.effect == nullptr)
        return 2;

    std::string error;
    auto instance = compiled.effect->createInstance (48000.0, error);
    if (instance == nullptr)
        return 3;

    std::vector<float> left (64, 0.25f), right (64, -0.25f), outLeft (64), outRight (64);
    float* inputs[] = { left.data(), right.data() };
    float* outputs[] = { outLeft.data(), outRight.data() };
    instance->process (inputs, outputs, 64);

    // tan and atan cancel, as do exp and log, leaving only the gain: 0.25 * 0.5. A NaN fails both
    // comparisons and so returns 4.
    const float expected = 0.125f;
    return (outLeft[63] > expected - 1.0e-4f && outLeft[63] < expected + 1.0e-4f) ? 0 : 4;
}
