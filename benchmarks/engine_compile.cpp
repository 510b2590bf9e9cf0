// Compile time and compute cost of a mid-size effect on each back end.

#include "EffectInstance.h"
#include "FaustCompiler.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <string>
#include <vector>

using namespace tonquill;

namespace
{
// A stereo compressor into a stereo reverb with a dry/wet mix. The trim differs per call,
// so that libfaust's factory cache cannot answer a compile from memory.
std::string midSizeEffect (int variant)
{
    // std::to_string prints six decimals, so 1e-6 is the smallest step that changes the text:
    // variant 0 gives 1.000000 and variant 1 gives 1.000001.
    return "import(\"stdfaust.lib\");\n"
           "threshold = hslider(\"threshold [unit:dB]\", -18, -60, 0, 0.1);\n"
           "ratio = hslider(\"ratio\", 4, 1, 20, 0.1);\n"
           "decay = hslider(\"decay [unit:s]\", 2.5, 0.5, 10, 0.1);\n"
           "mix = hslider(\"mix\", 0.3, 0, 1, 0.01);\n"
           "trim = " + std::to_string (1.0 + variant * 1e-6) + ";\n"
           "wet = co.compressor_stereo(ratio, threshold, 0.005, 0.1) : re.zita_rev1_stereo(20, 200, 6000, decay, decay * 0.8, 48000);\n"
           "process = par(i, 2, *(trim)) <: wet, _, _ : ro.interleave(2, 2) : par(i, 2, it.interpolate_linear(mix));\n";
}

// Shared by both back ends' compile runs, so that no variant comes up twice in one process. It is
// raised before use and starts at 1, leaving 0 to computeEffect.
std::atomic<int> variants { 0 };

void compileEffect (benchmark::State& state, Backend backend)
{
    double libfaustMs = 0.0;
    for (auto _ : state)
    {
        const auto result = CompiledEffect::compile (midSizeEffect (++variants), backend, TONQUILL_FAUST_LIBRARY_DIR);
        if (result.effect == nullptr)
        {
            state.SkipWithError (result.error.c_str());
            return;
        }
        libfaustMs += result.compileMs;
    }
    // The mean of the times that compile itself reports, shown beside the benchmark's own time for
    // the whole call.
    state.counters["compileMs"] = benchmark::Counter (libfaustMs / static_cast<double> (state.iterations()));
}

// Compiles and creates the instance before timing, so that only process is measured. The one
// instance serves every iteration and its state carries on from block to block.
void computeEffect (benchmark::State& state, Backend backend)
{
    const auto result = CompiledEffect::compile (midSizeEffect (0), backend, TONQUILL_FAUST_LIBRARY_DIR);
    if (result.effect == nullptr)
    {
        state.SkipWithError (result.error.c_str());
        return;
    }

    std::string error;
    auto instance = result.effect->createInstance (48000.0, error);
    if (instance == nullptr)
    {
        state.SkipWithError (error.c_str());
        return;
    }

    const int frames = static_cast<int> (state.range (0));
    std::vector<float> left (static_cast<size_t> (frames)), right (left.size()), outLeft (left.size()), outRight (left.size());
    for (size_t i = 0; i < left.size(); ++i)
    {
        // A square wave with a period of 100 samples, 480 Hz at 48000. Its level of 0.5 is about
        // -6 dB, above the compressor's default threshold of -18 dB. The right channel is the left
        // inverted.
        left[i] = (i % 100 < 50) ? 0.5f : -0.5f;
        right[i] = -left[i];
    }
    float* inputs[2] = { left.data(), right.data() };
    float* outputs[2] = { outLeft.data(), outRight.data() };

    // Timed by hand as well, because the nsPerFrame counter needs the total elapsed time.
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        instance->process (inputs, outputs, frames);
        // Keeps the compiler from dropping output that nothing reads.
        benchmark::DoNotOptimize (outLeft.data());
        benchmark::ClobberMemory();
    }
    const std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;

    // For example, 1000 iterations of 512 frames are 512000 frames; 5.12 ms in total would then
    // show as 10 ns per frame.
    const double processed = static_cast<double> (state.iterations()) * frames;
    state.SetItemsProcessed (static_cast<int64_t> (processed));
    state.counters["nsPerFrame"] = benchmark::Counter (elapsed.count() / processed);
}
} // namespace

// The whole compile: library check, code generation in the child, memory check, factory.
BENCHMARK_CAPTURE (compileEffect, Jit, Backend::Compiled)->Unit (benchmark::kMillisecond)->Iterations (8)->UseRealTime();
// Real time is reported because the process's CPU time leaves out work done in a child process.
BENCHMARK_CAPTURE (compileEffect, Interpreter, Backend::Interpreter)->Unit (benchmark::kMillisecond)->Iterations (8)->UseRealTime();

// One block of frames per iteration.
BENCHMARK_CAPTURE (computeEffect, Jit, Backend::Compiled)->Arg (512)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (computeEffect, Interpreter, Backend::Interpreter)->Arg (512)->Unit (benchmark::kMicrosecond);
